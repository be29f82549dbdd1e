// The command context of one request, and the computations that share a
// run's cells (mapInputT, withRunInBase, a catch inside the run).
#include <System/Console/Pelorin/InputT.hpp>

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>

#include "FakeBackend.hpp"
#include "HistoryHelpers.hpp"
#include "LineHelpers.hpp"

#include <Control/Monad/Catch/IO.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace InputtCmdTest {

namespace {

namespace I = System::Console::Pelorin::InputT;
namespace H = System::Console::Pelorin::History;
namespace CH = System::Console::Pelorin::Command::History;
namespace Cmd = System::Console::Pelorin::Command;
namespace KR = System::Console::Pelorin::Command::KillRing;
namespace U = System::Console::Pelorin::Command::Undo;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace M = System::Console::Pelorin::Monads;
namespace P = System::Console::Pelorin::Prefs;
namespace T = System::Console::Pelorin::Term;
namespace C = System::Console::Pelorin::Completion;
using IM = LS::InsertMode;
using Line = std::optional<Kiln::Text>;
using HistoryHelpers::hist;
using LineHelpers::gs;

// The variant is expected to hold TermOps: with a file-style back end std::get would throw
// std::bad_variant_access. The result is a reference, so it is used only inside the run that in
// belongs to.
const T::TermOps &opsOf(const I::InputT &in) {
  return std::get<T::TermOps>(I::runTermOf(in).termOps);
}

TEST(InputCmdT, EachRequestStartsFreshAndTheKillRingOutlivesIt) {
  PelorinTest::FakeBackend fake;
  // Two different sizes are queued, one for each request below, so a request that kept the size of
  // the one before would be noticed.
  fake.term.layouts = {T::Layout{80, 24}, T::Layout{40, 10}};
  I::runInputTBehaviorWithPrefs(
      fake.behavior(), P::defaultPrefs, I::Settings{}, [&](I::InputT &in) {
        I::putHistory(in, hist({U"new", U"old"}));
        // The first request checks its starting states and then changes each of them, so that
        // anything carried over would show up in the second request.
        I::runInputCmdT(in, opsOf(in), [](M::Ctx c) {
          EXPECT_EQ(M::get<T::Layout>(c), (T::Layout{80, 24}));
          EXPECT_EQ(M::ask<T::Layout>(c), (T::Layout{80, 24}));
          EXPECT_EQ(M::get<U::Undo>(c).pastUndo, U::initialUndo.pastUndo);
          EXPECT_TRUE(M::get<U::Undo>(c).futureRedo.empty());
          EXPECT_EQ(HistoryHelpers::describe(M::get<CH::HistLog>(c)), "new,old | ");
          EXPECT_EQ(M::get<KR::KillRing>(c).front.size(), 0u);
          // Every state changed, and one kill.
          M::put(c, T::Layout{1, 1});
          M::put(c, U::saveToUndo(LineHelpers::im(U"x"), M::get<U::Undo>(c)));
          // The result is dereferenced without a check, which holds because the log still has
          // older lines to step back to. Its second part is the log after the step, and that is
          // what gets stored.
          M::put(c, CH::prevHistoryM(gs(U""), M::get<CH::HistLog>(c))->second);
          M::put(c, KR::push(gs(U"killed"), M::get<KR::KillRing>(c)));
        });
        // The run's history is replaced between the requests. The second log must be built from
        // this value, and not from the first request's log, which had already moved back one line.
        I::putHistory(in, hist({U"put"}));
        I::runInputCmdT(in, opsOf(in), [](M::Ctx c) {
          EXPECT_EQ(M::get<T::Layout>(c), (T::Layout{40, 10}));
          EXPECT_EQ(M::get<U::Undo>(c).pastUndo, U::initialUndo.pastUndo);
          EXPECT_EQ(HistoryHelpers::describe(M::get<CH::HistLog>(c)), "put | ");
          // Only the kill is expected to come through from the first request; the layout, undo and
          // history log above were all set up anew.
          EXPECT_EQ(LineHelpers::text(*KR::peek(M::get<KR::KillRing>(c))), "killed");
        });
      });
  // Each request read the layout several times or changed it, yet the terminal was asked just once
  // per request.
  EXPECT_EQ(*fake.term.layoutQueries, 2u);
}

TEST(InputCmdT, ARequestRunsTheCommandLoopOverTheHistoryAsItIsNow) {
  PelorinTest::FakeBackend fake;
  const auto up = K::simpleKey(K::UpKey), enter = K::simpleChar(U'\n');
  // Each KeyInput holds the keys for one request, and each group ends with enter, which finishes
  // the loop before the next group is needed.
  fake.term.events({T::KeyInput{{up, up, enter}}, T::KeyInput{{up, enter}}});
  // The key map refers to itself through self: after up has stepped back in the history, the same
  // map handles the next key, so up can be pressed repeatedly. Enter ends the loop and gives the
  // line as it stands.
  const auto editor = Cmd::fixKeyMap<Cmd::Command<IM, Line>>([up, enter](const auto &self) {
    return Cmd::choiceCmd<Cmd::Command<IM, Line>>(
        {Cmd::bindKey(enter, Cmd::finish<IM>),
         Cmd::andThen(Cmd::bindKey(up, CH::historyBack<IM>), Cmd::keyCommand(self))});
  });
  // Every call opens a new command context on the same run, with the same prompt and an empty
  // line, so the second call starts again at the newest line of the history.
  const auto request = [&](const I::InputT &in) {
    return I::runInputCmdT(in, opsOf(in), [&](M::Ctx c) {
      return System::Console::Pelorin::RunCommand::runCommandLoop(opsOf(in), gs(U"> "), editor,
                                                                  LS::emptyIM, c);
    });
  };
  const auto [first, second] = I::runInputTBehaviorWithPrefs(
      fake.behavior(), P::defaultPrefs, I::Settings{}, [&](I::InputT &in) {
        I::putHistory(in, hist({U"c", U"b", U"a"}));
        const Line l1 = request(in);
        // The line is added after the first request has ended. With c, b, a, two ups reach b; with
        // d now in front, a single up reaches d.
        I::modifyHistory(in, [](const H::History &h) { return H::addHistory(U"d", h); });
        return std::pair{l1, request(in)};
      });
  EXPECT_EQ(first, Line(U"b"));
  EXPECT_EQ(second, Line(U"d"));
}

TEST(InputCmdT, RunCompletionCallsTheSettingsFunctionAndLeavesTheStates) {
  PelorinTest::FakeBackend fake;
  std::vector<std::pair<Kiln::Text, Kiln::Text>> calls;
  I::Settings s;
  s.complete = [&](Kiln::TextView left, Kiln::TextView right) {
    // The arguments are views, so each call is recorded as owned text that can be compared after
    // the run is over.
    calls.emplace_back(left, right);
    return C::CompletionResult{U"rest", {C::simpleCompletion(U"done")}};
  };
  I::runInputTBehaviorWithPrefs(fake.behavior(), P::defaultPrefs, s, [&](I::InputT &in) {
    I::putHistory(in, hist({U"h"}));
    I::runInputCmdT(in, opsOf(in), [&](M::Ctx c) {
      M::put(c, U::saveToUndo(LineHelpers::im(U"ab"), M::get<U::Undo>(c)));
      // A copy of the undo state taken after the change and before the completion, so the check
      // below compares against a state that is not the initial one.
      const U::Undo undo = M::get<U::Undo>(c);
      // Both strings must reach the settings function as they are and in this order, as the
      // recorded calls confirm at the end.
      const auto [rest, candidates] = T::runCompletion(c, U"ba", U"cd");
      EXPECT_EQ(rest, U"rest");
      // An ASSERT, because the next check indexes the first candidate and must not run on an empty
      // list.
      ASSERT_EQ(candidates.size(), 1u);
      EXPECT_EQ(candidates[0].replacement, U"done");
      EXPECT_EQ(M::get<T::Layout>(c), (T::Layout{80, 24}));
      EXPECT_EQ(M::get<U::Undo>(c).pastUndo, undo.pastUndo);
      EXPECT_EQ(HistoryHelpers::describe(M::get<CH::HistLog>(c)), "h | ");
      EXPECT_EQ(M::ask<I::Settings>(c).autoAddHistory, true);
    });
  });
  EXPECT_EQ(calls, (std::vector<std::pair<Kiln::Text, Kiln::Text>>{{U"ba", U"cd"}}));
}

// Three ways of running a computation inside a run are used in turn, and the history size at the
// end tells whether all of them worked on the same state. With no history file in the settings,
// the run starts with no lines.
TEST(InputT, WrappedCaughtAndRunInBaseComputationsShareTheCells) {
  PelorinTest::FakeBackend fake;
  std::vector<std::string> trace;
  // A wrapper for every result type.
  const auto traced = [&](auto body) {
    trace.push_back("enter");
    auto r = body();
    trace.push_back("leave");
    return r;
  };
  const auto count = [](I::InputT &in) { return H::historyLines(I::getHistory(in)).size(); };
  const std::size_t n = I::runInputTBehaviorWithPrefs(
      fake.behavior(), P::defaultPrefs, I::Settings{}, [&](I::InputT &in) {
        // The runner hands its computation an InputT of its own. The line added through inner must
        // be visible through in once the runner has returned.
        I::withRunInBase(in, [&](const I::RunInBase &run) {
          run([](I::InputT &inner) {
            I::putHistory(inner, H::addHistory(U"from the runner", I::getHistory(inner)));
          });
          return 0;
        });
        Control::Monad::Catch::IO::catch_<Kiln::ErrorCall>(
            [&] {
              // The change is made before the throw and must survive it: catching the exception
              // does not roll the history back.
              I::modifyHistory(in, [](const H::History &h) { return H::addHistory(U"x", h); });
              throw Kiln::ErrorCall("after the change");
            },
            [](const Kiln::ErrorCall &) {});
        // mapInputT gives back a function that still needs the context, hence the second call.
        // Counting happens inside traced, between enter and leave.
        return I::mapInputT(traced, count)(in);
      });
  // One line came from the runner and one, x, from before the exception. If either had worked on a
  // copy of the history, the count would be 1 or 0.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(trace, (std::vector<std::string>{"enter", "leave"}));
}

} // namespace

} // namespace InputtCmdTest
