// The completion command in a request run by the command loop over a
// scripted terminal: the bell for keys that the question and the pager do
// not take, which then keep waiting.
#include <System/Console/Pelorin/Command/Completion.hpp>

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "LineHelpers.hpp"
#include "ScriptedTermOps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace CompletionLoopTest {

namespace {

namespace Cmd = System::Console::Pelorin::Command;
namespace C = System::Console::Pelorin::Completion;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace M = System::Console::Pelorin::Monads;
namespace P = System::Console::Pelorin::Prefs;
namespace T = System::Console::Pelorin::Term;
using IM = LS::InsertMode;
using Line = std::optional<Kiln::Text>;

const K::Key tab = K::simpleChar(U'\t');
const K::Key enter = K::simpleChar(U'\n');

// Tab completes, Enter finishes, other printable keys are inserted.
Cmd::KeyCommand<IM, Line> editor() {
  // These keys turn a line into another line and do not end the request. The completion command is
  // one of them, so its result goes back to the loop like that of any letter.
  const Cmd::KeyCommand<IM, IM> edits = Cmd::choiceCmd<Cmd::Command<IM, IM>>(
      {System::Console::Pelorin::Command::Completion::completionCmd(tab),
       Cmd::changeFromChar<IM>([](char32_t c, const IM &l) { return LS::insertChar(c, l); })});
  const Cmd::KeyCommand<IM, Line> done = Cmd::bindKey(enter, Cmd::finish<IM>);
  // Enter leads to finish and yields the request's result, while any other bound key goes through
  // edits and then waits again with the same key map. Both maps are captured by value because the
  // result outlives this function.
  return Cmd::fixKeyMap<Cmd::Command<IM, Line>>([edits, done](const auto &self) {
    return Cmd::choiceCmd<Cmd::Command<IM, Line>>(
        {done, Cmd::andThen(edits, Cmd::keyCommand(self))});
  });
}

struct Request {
  Line line;
  PelorinTest::Log log;
};

// One request: each key its own block of input.
Request request(const P::Prefs &prefs, T::Layout layout, const C::CompletionFunction &complete,
                const std::vector<K::Key> &keys) {
  PelorinTest::ScriptedTerm t;
  t.layouts = {layout};
  // Giving each key its own block makes the loop read them one by one, so a key the question
  // refuses does not arrive together with its answer.
  for (const K::Key &k : keys)
    t.events({T::KeyInput{{k}}});
  const Line line = M::runReaderT_(prefs, M::Ctx{}, [&](M::Ctx r) {
    return M::runReaderT_(T::RunCompletion{complete}, r, [&](M::Ctx rc) {
      // The layout is held as state here, not as a fixed value, and sits inside the preferences
      // and the completion function but around the undo state.
      return M::evalStateT_(layout, rc, [&](M::Ctx l) {
        return Cmd::Undo::runUndoT(l, [&](M::Ctx c) {
          return System::Console::Pelorin::RunCommand::runCommandLoop(
              t.ops(), LS::stringToGraphemes(U"> "), editor(), IM{}, c);
        });
      });
    });
  });
  // The log is copied out because the scripted terminal ends with this function.
  return {line, *t.log};
}

C::CompletionFunction offering(std::vector<std::u32string> names) {
  std::vector<C::Completion> cs;
  for (const auto &n : names)
    cs.push_back(C::simpleCompletion(n));
  return C::completeWord(std::nullopt, U" ", [cs](Kiln::TextView) { return cs; });
}

// The position of the first entry of log from `from` on that contains text.
std::size_t find(const PelorinTest::Log &log, const std::string &text, std::size_t from = 0) {
  // A miss returns log.size(), and a search starting there misses too. Searches can therefore be
  // chained, each starting at the last hit, and an earlier miss carries through to the later
  // positions.
  for (std::size_t i = from; i < log.size(); ++i)
    if (log[i].find(text) != std::string::npos)
      return i;
  return log.size();
}

TEST(CompletionLoop, QuestionRingsForOtherKeysAndKeepsWaiting) {
  P::Prefs prefs;
  // Three candidates are one more than this limit, so Tab asks first. The typed "a" is already
  // their common prefix, which leaves nothing to insert.
  prefs.completionPromptLimit = 2;
  const auto keys = std::vector<K::Key>{K::simpleChar(U'a'), tab, K::simpleChar(U'Y'),
                                        K::simpleChar(U'y'), enter};
  const Request r = request(prefs, T::Layout{80, 24}, offering({U"ab", U"ac", U"ad"}), keys);
  EXPECT_EQ(r.line, Line(U"a"));
  const std::size_t asked = find(r.log, "Display all 3 possibilities? (y or n)|");
  // Starting at the question's position proves the order: the question, the bell for Y, then the
  // listing for y. Had Y ended the question, the y would have been typed into the line.
  const std::size_t bell = find(r.log, "ringBell True", asked);
  const std::size_t listed = find(r.log, "printLines [\"ab  ac  ad\"]", bell);
  ASSERT_LT(asked, r.log.size());
  ASSERT_LT(bell, r.log.size());
  ASSERT_LT(listed, r.log.size());
  // The line comes back after the listing.
  EXPECT_LT(find(r.log, "> a|", listed), r.log.size());
}

TEST(CompletionLoop, PagerRingsForOtherKeysAndKeepsWaiting) {
  P::Prefs prefs;
  const auto keys = std::vector<K::Key>{tab, K::simpleChar(U'x'), K::simpleKey(K::DownKey),
                                        K::simpleChar(U'q'), enter};
  // Width 3 has no room for two names side by side, and height 2 leaves one line above the prompt.
  // Tab therefore shows "ab", x rings the bell, Down shows "cd" and q ends the pager before Enter
  // finishes the request.
  const Request r = request(prefs, T::Layout{3, 2}, offering({U"ab", U"cd", U"ef"}), keys);
  EXPECT_EQ(r.line, Line(U""));
  const std::size_t more = find(r.log, "----More----|");
  const std::size_t bell = find(r.log, "ringBell True", more);
  // Finding "cd" after the bell shows that the pager was still waiting and took the Down key.
  const std::size_t line = find(r.log, "printLines [\"cd\"]", bell);
  ASSERT_LT(more, r.log.size());
  ASSERT_LT(bell, r.log.size());
  ASSERT_LT(line, r.log.size());
  // q stopped the pager: "ef" was never printed.
  EXPECT_EQ(find(r.log, "\"ef\""), r.log.size());
}

TEST(CompletionLoop, NoCandidateRingsTheBellAndTheLineStays) {
  // The y comes after the failed completion and is added to the same line, so the result "xy"
  // shows that the loop went on with "x" unchanged.
  const Request r = request(P::Prefs{}, T::Layout{80, 24}, C::noCompletion,
                            {K::simpleChar(U'x'), tab, K::simpleChar(U'y'), enter});
  EXPECT_EQ(r.line, Line(U"xy"));
  EXPECT_LT(find(r.log, "ringBell True"), r.log.size());
}

} // namespace

} // namespace CompletionLoopTest
