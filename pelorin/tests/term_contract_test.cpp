// The terminal contract: text forms, the interrupt exception, the derived
// drawing operations, the bridge conversions and the wrappers.
#include "RecordingTerm.hpp"

#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TermContractTest {

namespace {

using namespace System::Console::Pelorin::Term;
using PelorinTest::DrawingLayer;
using System::Console::Pelorin::Key::ctrlChar;
using System::Console::Pelorin::Key::simpleChar;
using System::Console::Pelorin::Monads::ask;
using System::Console::Pelorin::Monads::runReaderT_;

TEST(TermContract, LayoutTextForm) {
  EXPECT_EQ(Kiln::show(Layout{80, 24}), "Layout {width = 80, height = 24}");
  // Precedence 11 is that of a constructor's argument, where a record needs parentheses; at the
  // top level it has none.
  EXPECT_EQ(Kiln::showsPrec(11, Layout{80, 24}), "(Layout {width = 80, height = 24})");
  // A negative field stays bare, since a record field is shown at the lowest precedence.
  EXPECT_EQ(Kiln::show(Layout{-3, 0}), "Layout {width = -3, height = 0}");
  EXPECT_EQ(Layout(Layout{1, 2}), (Layout{1, 2}));
  EXPECT_NE((Layout{1, 2}), (Layout{2, 1}));
}

TEST(TermContract, EventTextForms) {
  struct Row {
    Event event;
    int precedence;
    std::string shown;
  };
  // WindowResize has no argument and so never gets parentheses. In the long ExternalPrint row,
  // U+04D2 is 1234 in decimal and is followed by the digit 5, so the text form puts \& between
  // them; otherwise it would read as character 12345.
  const Row rows[] = {
      {WindowResize{}, 0, "WindowResize"},
      {WindowResize{}, 11, "WindowResize"},
      {KeyInput{}, 0, "KeyInput []"},
      {KeyInput{}, 11, "(KeyInput [])"},
      {KeyInput{{simpleChar(U'a'), ctrlChar(U'x')}}, 0, "KeyInput [a,ctrl-x]"},
      {ErrorEvent{Kiln::toException(Kiln::ErrorCall("boom"))}, 0, "ErrorEvent boom"},
      {ErrorEvent{Kiln::toException(Kiln::ErrorCall("boom"))}, 11, "(ErrorEvent boom)"},
      {ExternalPrint{U"a\"b\n\u04d25"}, 0, "ExternalPrint \"a\\\"b\\n\\1234\\&5\""},
      {ExternalPrint{U""}, 11, "(ExternalPrint \"\")"},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Kiln::showsPrec(r.precedence, r.event), r.shown);
}

TEST(TermContract, InterruptIsAnOrdinaryException) {
  EXPECT_EQ(Interrupt(), Interrupt());
  EXPECT_EQ(Kiln::show(Interrupt()), "Interrupt");
  EXPECT_EQ(Kiln::showsPrec(11, Interrupt()), "Interrupt");
  namespace C = Control::Monad::Catch;
  // The exception can be caught by its own type, or as SomeException below and then recovered with
  // fromException, so a general handler can still tell an interrupt from other errors.
  const auto byType = C::IO::try_<Interrupt>([]() -> int { throw Interrupt(); });
  EXPECT_TRUE(byType.isLeft());
  const auto any = C::IO::try_<Kiln::SomeException>([]() -> int { throw Interrupt(); });
  ASSERT_TRUE(any.isLeft());
  EXPECT_TRUE(Kiln::fromException<Interrupt>(any.left()));
}

TEST(TermContract, TerminalStyleIsTheTermOpsAlternative) {
  // The two values differ only in their second member, FileOps or TermOps, so that member alone
  // decides the style.
  const RunTerm file{[](const Kiln::Text &) {}, FileOps{}, {}, [] {}};
  const RunTerm term{[](const Kiln::Text &) {}, TermOps{}, {}, [] {}};
  EXPECT_FALSE(isTerminalStyle(file));
  EXPECT_TRUE(isTerminalStyle(term));
}

TEST(TermContract, DrawAndClearLineAreDiffsFromAndToNothing) {
  auto log = std::make_shared<PelorinTest::Log>();
  const PelorinTest::RecordingTerm t(log);
  drawLine(t, {}, {});
  clearLine(t, {}, {});
  // A line is a pair, the part before the cursor and the part after it; the log writes the split
  // as a bar, here "> a|b".
  const LineChars ab{LineHelpers::gs(U"> a"), LineHelpers::gs(U"b")};
  drawLine(t, {}, ab);
  clearLine(t, {}, ab);
  // The first two entries show that an empty line is still passed on as a diff and not skipped.
  // The last two have the same line on opposite sides of the arrow.
  EXPECT_EQ(*log, (PelorinTest::Log{"drawLineDiff | -> |", "drawLineDiff | -> |",
                                    "drawLineDiff | -> > a|b", "drawLineDiff > a|b -> |"}));
}

// A conversion that records its name around the body it runs.
Hoist tracing(std::string name, std::vector<std::string> &trace) {
  // The name is recorded before the body runs, so the trace lists the conversions from the
  // outermost to the innermost. The trace is held by reference and must outlive the Hoist.
  return [name, &trace](Ctx from, const std::function<void(Ctx)> &body) {
    trace.push_back(name);
    body(from);
  };
}

TEST(TermContract, MapEvalTermComposesTheConversions) {
  std::vector<std::string> trace;
  const EvalTerm base{
      std::make_shared<PelorinTest::RecordingTerm>(std::make_shared<PelorinTest::Log>()),
      tracing("eval", trace), tracing("liftE", trace)};
  const EvalTerm once = mapEvalTerm(tracing("out1", trace), tracing("in1", trace), base);
  const EvalTerm twice = mapEvalTerm(tracing("out2", trace), tracing("in2", trace), once);
  // Mapping changes the conversions only; the terminal object itself is shared, not wrapped or
  // copied.
  EXPECT_EQ(twice.term, base.term);

  evalIn(twice, {}, [&](Ctx) { trace.push_back("body"); });
  // eval' = out2 . out1 . eval: the outermost conversion is applied last, so
  // its step encloses the others.
  EXPECT_EQ(trace, (std::vector<std::string>{"out2", "out1", "eval", "body"}));

  // Emptied so that the second expectation sees the steps of liftEIn alone.
  trace.clear();
  liftEIn(twice, {}, [&](Ctx) { trace.push_back("body"); });
  // liftE' = liftE . in1 . in2: the outermost conversion is applied first, so
  // its step is the innermost.
  EXPECT_EQ(trace, (std::vector<std::string>{"liftE", "in1", "in2", "body"}));
}

TEST(TermContract, EvalAndLiftEMoveBetweenContexts) {
  const EvalTerm et = PelorinTest::recordingEvalTerm(std::make_shared<PelorinTest::Log>());
  // The context gains and loses a layer: evalIn adds the DrawingLayer above the caller's int 7,
  // and liftEIn goes back to a context where asking for that layer throws while the int still
  // answers. The 7 is returned through all three levels.
  const int seen = runReaderT_(7, Ctx{}, [&](Ctx m) {
    return evalIn(et, m, [&](Ctx n) {
      EXPECT_EQ(ask<DrawingLayer>(n).id, 1);
      EXPECT_EQ(ask<int>(n), 7); // the caller's layers answer through n
      return liftEIn(et, n, [](Ctx back) {
        EXPECT_THROW(ask<DrawingLayer>(back), Kiln::ErrorCall);
        return ask<int>(back);
      });
    });
  });
  EXPECT_EQ(seen, 7);
}

TEST(TermContract, WrappersGiveTheBodysResult) {
  int depth = 0;
  const Wrapper around = [&](const std::function<void()> &body) {
    ++depth;
    body();
    --depth;
  };
  // The body sees depth 1, so the result 10 shows both that it ran inside the wrapper and that its
  // value came out through a wrapper that itself returns nothing.
  EXPECT_EQ(runWrapped(around, [&] { return depth * 10; }), 10);
  runWrapped(around, [&] { EXPECT_EQ(depth, 1); });
  // A wrapper that never runs its body leaves no value to return, and runWrapped reports that with
  // an ErrorCall instead of making one up.
  const Wrapper skips = [](const std::function<void()> &) {};
  EXPECT_THROW(runWrapped(skips, [] { return 1; }), Kiln::ErrorCall);
}

TEST(TermContract, RunCompletionCallsTheContextsFunction) {
  namespace PC = System::Console::Pelorin::Completion;
  // A completion function as the completion module writes them serves as is.
  const PC::CompletionFunction complete = [](Kiln::TextView left, Kiln::TextView right) {
    // The text left of the cursor arrives reversed, nearest character first. Reading it backwards
    // turns "ba" into "ab", the value expected as `rest` below.
    return PC::CompletionResult(Kiln::Text(left.rbegin(), left.rend()),
                                {PC::Completion{Kiln::Text(right), U"shown", true}});
  };
  // The function is a layer of the context, and runCompletion finds it there; the caller passes
  // only the two halves of the line.
  runReaderT_(RunCompletion{complete}, Ctx{}, [](Ctx c) {
    const auto [rest, candidates] = runCompletion(c, U"ba", U"cd");
    EXPECT_EQ(rest, U"ab");
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].replacement, U"cd");
    EXPECT_TRUE(candidates[0].isFinished);
  });
}

} // namespace

} // namespace TermContractTest
