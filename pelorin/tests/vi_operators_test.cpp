// The counted commands of vi command mode run through the test interpreter:
// the count prefix, the repeatable changes, the operators d, y and c, and
// the recording and replay of commands by '.'.
#include "ViSession.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ViOperatorsTest {

namespace {

namespace KR = System::Console::Pelorin::Command::KillRing;
using PelorinTest::End;
using ViSession::checkCases;
using ViSession::runVi;
using ViSession::ViRun;
using ViSession::ViSetup;

// The line changes drawn after the first n effects.
std::vector<std::string> drawsAfter(const ViRun &r, std::size_t n) {
  return {r.run.effects.begin() + static_cast<std::ptrdiff_t>(n), r.run.effects.end()};
}

TEST(ViCounts, CountDisplayStopsGrowingAt1234) {
  const std::size_t before = runVi(U"abc<esc>").run.effects.size();
  const ViRun r = runVi(U"abc<esc>12345");
  EXPECT_EQ(drawsAfter(r, before),
            (std::vector<std::string>{"LineChange (arg: 1) ab|c", "LineChange (arg: 12) ab|c",
                                      "LineChange (arg: 123) ab|c", "LineChange (arg: 1234) ab|c",
                                      "LineChange (arg: 1234) ab|c"}));
}

TEST(ViCounts, CountsAndOperatorCounts) {
  checkCases({
      {U"abcd", U"<esc>h3x", "> |a", "a"},
      {U"abc", U"<esc>0", "> |abc", "abc"},
      {U"abcdefghijkl", U"<esc>10h", "> a|bcdefghijkl", nullptr},
      {U"abcdefghijkl", U"<esc>0100l", "> abcdefghijk|l", nullptr},
      // A count after the operator replaces the one before it.
      {U"a b c d e f", U"<esc>02d3w", "> |d e f", "d e f"},
      {U"a b c d e f", U"<esc>0d2w", "> |c d e f", "c d e f"},
      {U"a b c d e f", U"<esc>03y2wP", "> a b| a b c d e f", "a b a b c d e f"},
      {U"abc", U"<esc>2dd", "> |", ""},
      {U"abc", U"<esc>d2d", "> |", ""},
      // A count before a key without one is dropped.
      {U"abc", U"<esc>3rx", "> ab|x", "abx"},
  });
}

TEST(ViOperators, DeleteChangeAndYank) {
  checkCases({
      {U"foo bar", U"<esc>0dw", "> |bar", "bar"},
      {U"foo bar", U"<esc>0dW", "> |bar", "bar"},
      {U"foo bar", U"<esc>0cwX", "> X| bar", "X bar"},
      {U"foo.x bar", U"<esc>0cWX", "> X| bar", "X bar"},
      {U"a b c d", U"<esc>0c2wX", "> X| c d", "X c d"},
      {U"abc", U"<esc>0d$", "> |", ""},
      {U"abcabc", U"<esc>0dfc", "> |abc", "abc"},
      {U"abcabc", U"<esc>0dtc", "> |cabc", "cabc"},
      {U"(a)b", U"<esc>0d%", "> |b", "b"},
      {U"(a)b", U"<esc>0c%X", "> X|b", "Xb"},
      {U"", U"<esc>ccX", "> X|", "X"},
      {U"abc", U"<esc>hccX", "> X|", "X"},
      // Cancelled operators: the key acts in plain command mode.
      {U"abc", U"<esc>dix", "> abx|c", "abxc"},
      {U"abc", U"<esc>d<esc>x", "> a|b", "ab"},
      {U"abc", U"<esc>0df<esc>x", "> |bc", "bc"},
      {U"abc", U"<esc>0cf<esc>x", "> |bc", "bc"},
      {U"abc", U"<esc>0c<esc>x", "> |bc", "bc"},
      // y copies and leaves the line and the cursor; p pastes after the
      // cursor grapheme, P before it.
      {U"ab", U"<esc>yyp", "> aba|b", "abab"},
      {U"abc", U"<esc>0y$", "> |abc", "abc"},
      {U"abc", U"<esc>0ylP", "> |aabc", "aabc"},
      {U"abc", U"<esc>0dlp", "> b|ac", "bac"},
      // X at the start of the line and on an empty line changes nothing.
      {U"abc", U"<esc>0X", "> |abc", "abc"},
      {U"abc", U"<esc>2X", "> |c", "c"},
      {U"", U"<esc>X", "> |", ""},
  });
}

TEST(ViOperators, KillRingAndUndo) {
  EXPECT_EQ(runVi(U"abc<esc>0y$").killed(), "abc");
  EXPECT_EQ(runVi(U"abc<esc>2dd").killed(), "abc");
  EXPECT_EQ(runVi(U"foo bar<esc>0dw").killed(), "foo ");
  EXPECT_EQ(runVi(U"foo bar<esc>0cw").killed(), "foo");
  EXPECT_EQ(runVi(U"abc<esc>hdd.").killed(), ",abc");
  // x, X and ~ leave the kill ring alone.
  EXPECT_EQ(runVi(U"abc<esc>0x~X").killed(), "");
  checkCases({
      {U"abc", U"<esc>hddu", "> a|bc", "abc"},
      // yy saves nothing: undo goes back past it to the state before the x.
      {U"abc", U"<esc>hxyyu", "> a|bc", "abc"},
      {U"abc", U"<esc>0cwX<esc>u", "> |abc", "abc"},
  });
}

TEST(ViOperators, PasteCountAndEmptyRing) {
  const ViSetup ring{LineHelpers::im(U"X"), {}, KR::push(LineHelpers::gs(U"ab"), {})};
  EXPECT_EQ(runVi(U"<esc>3p", ring).screen(), "> Xababa|b");
  EXPECT_EQ(runVi(U"<esc>3P", ring).screen(), "> aaa|bbbX");

  // With an empty ring 'p' draws nothing and saves nothing, but is recorded:
  // the '.' after it repeats the paste, not the earlier 'x'.
  const ViRun plain = runVi(U"abc<esc>");
  const ViRun pasted = runVi(U"abc<esc>p");
  EXPECT_EQ(pasted.run.effects, plain.run.effects);
  EXPECT_EQ(pasted.undo.pastUndo.size(), plain.undo.pastUndo.size());
  EXPECT_EQ(runVi(U"abc<esc>hxp.").screen(), "> a|c");
}

TEST(ViRepeat, ReplaysTheLastChangeWithTheNewCount) {
  checkCases({
      {U"abcde", U"<esc>0xx.", "> |de", "de"},
      {U"abcde", U"<esc>03x.", "> |e", "e"},
      {U"abcdef", U"<esc>0x3.", "> |ef", "ef"},
      {U"a b c d", U"<esc>0dw.", "> |c d", "c d"},
      {U"a b c d", U"<esc>0d2w.", "> |d", "d"},
      {U"ab", U"<esc>yyp.", "> ababa|b", "ababab"},
      {U"abcd", U"<esc>0~.", "> AB|cd", "ABcd"},
      {U"abc", U"<esc>0D.", "> |", ""},
      // A recorded S ends in insert mode when replayed.
      {U"ab", U"<esc>S<esc>u.X", "> X|", "X"},
      // Motions, mode switches, undo and searches record nothing.
      {U"abcd", U"<esc>0xlhu0i<esc>.", "> |bcd", "bcd"},
  });
}

TEST(ViRepeat, TypedRunsAreRecorded) {
  checkCases({
      {U"", U"abc<esc>.", "> ababc|c", "ababcc"},
      {U"", U"a<backspace>b<esc>.", "> b|b", "bb"},
      {U"foo bar", U"<esc>0cwxy<esc>.", "> xxy|y bar", "xxyy bar"},
      {U"abc", U"<esc>hSxy<esc>0.", "> xy|xy", "xyxy"},
      // Count n on an empty line: the first copy fills it, each further one
      // goes before the grapheme under the cursor, the last one.
      {U"", U"ab<esc>u2.", "> aab|b", "aabb"},
      {U"", U"ab<esc>u3.", "> aabab|b", "aababb"},
      // A combining mark typed first is dropped from the replayed text.
      {U"x", U"<esc>a\u0301b<esc>0.", "> b|x\u0301b", "bx\u0301b"},
  });
}

TEST(ViRepeat, NothingRecordedOnlySavesAnUndoPoint) {
  const ViRun before = runVi(U"<esc>", U"abc");
  const ViRun r = runVi(U"<esc>.", U"abc");
  EXPECT_EQ(r.run.end, End::WaitingForKey);
  EXPECT_FALSE(r.rang());
  // '.' redraws the plain line (dropping a count display), nothing else.
  EXPECT_EQ(drawsAfter(r, before.run.effects.size()),
            std::vector<std::string>{"LineChange > ab|c"});
  ASSERT_EQ(r.undo.pastUndo.size(), 2u);
  EXPECT_EQ(LineHelpers::describe(r.undo.pastUndo.head()), "ab|c");
  EXPECT_EQ(runVi(U"<esc>3.", U"abc").screen(), "> ab|c");
}

TEST(ViOperators, CancelledChangeRedrawsWithoutTheCount) {
  const std::size_t before = runVi(U"abc<esc>").run.effects.size();
  for (const char32_t *script : {U"abc<esc>3cz", U"abc<esc>3dz", U"abc<esc>3yz"}) {
    SCOPED_TRACE(Kiln::toUtf8(script));
    const ViRun r = runVi(script);
    EXPECT_EQ(r.run.end, End::UnboundKey);
    EXPECT_EQ(drawsAfter(r, before),
              (std::vector<std::string>{"LineChange (arg: 3) ab|c", "LineChange > ab|c"}));
  }
}

} // namespace

} // namespace ViOperatorsTest
