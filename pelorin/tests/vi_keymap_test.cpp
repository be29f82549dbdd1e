// The vi key maps run whole lines through the test interpreter: insert mode,
// the switch to command mode, the command-mode keys that take no count,
// unbound keys, and 'r', '~', 'R' and ctrl-D.
#include "ViSession.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ViKeymapTest {

namespace {

namespace LS = System::Console::Pelorin::LineState;
using PelorinTest::End;
using ViSession::checkCases;
using ViSession::runVi;
using ViSession::ViRun;
using ViSession::ViSetup;

TEST(ViKeyMaps, InsertModeAndEscape) {
  checkCases({
      // ESC lands on the grapheme left of the insertion point, or on the
      // first one at the start of the line.
      {U"", U"abc<esc>", "> ab|c", "abc"},
      {U"", U"abc<home><esc>", "> |abc", "abc"},
      {U"", U"abc<left><esc>", "> a|bc", "abc"},
      // A typed character after ESC is a command: x deletes, i inserts.
      {U"", U"abc<esc>x", "> a|b", "ab"},
      {U"", U"abc<esc>iX", "> abX|c", "abXc"},
      // CEmpty: x changes nothing and the line stays empty.
      {U"", U"<esc>x", "> |", ""},
      // The insert-mode editing keys.
      {U"", U"abc<left><left><backspace>", "> |bc", "bc"},
      {U"", U"abc<home><delete><end>X", "> bcX|", "bcX"},
      {U"", U"ab<killline>", "> |", ""},
      {U"", U"foo bar<ctrl-w>", "> foo |", "foo "},
      // Table 3: the keys that go on in insert mode.
      {U"", U"abc<esc>0<end>X", "> abcX|", "abcX"},
      {U"", U"abc<esc><home>X", "> X|abc", "Xabc"},
      {U"", U"abc<esc>0aX", "> aX|bc", "aXbc"},
      {U"", U"abc<esc>0AX", "> abcX|", "abcX"},
      {U"", U"abc<esc>IX", "> X|abc", "Xabc"},
      {U"", U"abc<esc>s", "> a|b", "ab"},
      {U"", U"abc<esc>0sX", "> X|bc", "Xbc"},
      {U"", U"a<esc>s", "> |", ""},
      {U"", U"<esc>aX", "> X|", "X"},
      {U"", U"abc<esc>hSX", "> X|", "X"},
      {U"", U"abc<esc>hCX", "> aX|", "aX"},
      // Table 2 keys taking no count: D kills to the end, a count before it is
      // dropped; the kill-line key kills before the cursor.
      {U"", U"abc<esc>hD", "> |a", "a"},
      {U"", U"abc<esc>03D", "> |", ""},
      {U"", U"abc<esc><killline>", "> |c", "c"},
      // A count before a key of table 3 is dropped: one X, not three.
      {U"", U"abc<esc>3iX<esc>", "> ab|Xc", "abXc"},
      // ESC after ESC only redraws.
      {U"", U"ab<esc><esc>", "> a|b", "ab"},
  });
}

TEST(ViKeyMaps, DroppedCountIsRedrawnWithoutItsDisplay) {
  const ViRun r = runVi(U"abc<esc>3i");
  const std::vector<std::string> tail(r.run.effects.end() - 3, r.run.effects.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"LineChange (arg: 3) ab|c", "LineChange > ab|c",
                                            "LineChange > ab|c"}));
}

TEST(ViKeyMaps, EnterAndCtrlDInBothModes) {
  struct Row {
    const char32_t *start, *script;
    const char *result;
  };
  const std::vector<Row> rows = {
      {U"", U"<return>", ""},
      {U"", U"<esc><return>", ""},
      {U"", U"<ctrl-d>", "EOF"},
      {U"", U"<esc><ctrl-d>", "EOF"},
      {U"abc", U"<left><ctrl-d>", "abc"},
      {U"abc", U"<esc>0<ctrl-d>", "abc"},
      {U"abc", U"<esc>0l<return>", "abc"},
      // Pending counts and operators never block Enter or ctrl-D.
      {U"abc", U"<esc>12<return>", "abc"},
      {U"abc", U"<esc>d<return>", "abc"},
      {U"abc", U"<esc>3c<ctrl-d>", "abc"},
      {U"abc", U"<esc>y2<return>", "abc"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(Kiln::toUtf8(row.script));
    const ViRun r = runVi(row.script, row.start);
    EXPECT_EQ(r.run.end, End::Finished);
    EXPECT_EQ(r.result(), row.result);
  }
}

TEST(ViKeyMaps, UnboundKeysStopWithTheLineUnchanged) {
  struct Row {
    const char32_t *script;
    const char *screen;
  };
  const std::vector<Row> rows = {
      {U"abc<esc>z", "> ab|c"},
      {U"abc<esc><meta-x>", "> ab|c"},
      {U"abc<pageup>", "> abc|"},
      {U"abc<ctrl-x>", "> abc|"},
      {U"abc<esc><tab>", "> ab|c"},
      {U"abc<esc><pageup>", "> ab|c"},
      {U"abc<esc>3z", "> ab|c"},
      {U"abc<esc>dz", "> ab|c"},
      {U"abc<esc>Rx<backspace>", "> ab|x"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(Kiln::toUtf8(row.script));
    const ViRun r = runVi(std::u32string(row.script) + U"qq");
    EXPECT_EQ(r.run.end, End::UnboundKey);
    EXPECT_EQ(r.screen(), row.screen);
    // The unbound key and everything after it are left to the loop.
    EXPECT_EQ(r.run.unused.size(), 3u);
  }
}

TEST(ViKeyMaps, HistoryKeysPlaceTheCursorByMode) {
  const ViSetup s{LS::emptyIM, HistoryHelpers::hist({U"one", U"two"}), {}};
  EXPECT_EQ(runVi(U"<esc>k", s).screen(), "> |one");
  EXPECT_EQ(runVi(U"<esc>kk", s).screen(), "> |two");
  EXPECT_EQ(runVi(U"<esc>kkj", s).screen(), "> |one");
  EXPECT_EQ(runVi(U"<esc><up><up><down>", s).screen(), "> |one");
  EXPECT_EQ(runVi(U"<up>", s).screen(), "> one|");
  EXPECT_EQ(runVi(U"<up><up><down>", s).screen(), "> one|");
}

TEST(ViKeyMaps, CtrlWIsRecordedOnlyInCommandMode) {
  // In insert mode it kills and ends the typed run, which '.' then repeats.
  EXPECT_EQ(runVi(U"foo bar<ctrl-w><esc>.<return>").result(), "foofoo bar ");
  const ViRun cmd = runVi(U"a b c d<esc><ctrl-w>");
  EXPECT_EQ(cmd.screen(), "> a b |d");
  EXPECT_EQ(cmd.killed(), "c ");
  const ViRun again = runVi(U"a b c d<esc><ctrl-w>.");
  EXPECT_EQ(again.screen(), "> a |d");
  EXPECT_EQ(again.killed(), "b ,c ");
}

TEST(ViKeyMaps, CtrlLClearsTheScreenInBothModes) {
  for (const char32_t *script : {U"abc<ctrl-l>", U"abc<esc><ctrl-l>", U"abc<esc>3<ctrl-l>"}) {
    SCOPED_TRACE(Kiln::toUtf8(script));
    const ViRun r = runVi(script);
    EXPECT_EQ(r.run.end, End::WaitingForKey);
    ASSERT_FALSE(r.run.effects.empty());
    EXPECT_EQ(r.run.effects.back(), "ClearScreen");
  }
  EXPECT_EQ(runVi(U"abc<esc><ctrl-l>x<return>").result(), "ab");
}

TEST(ViKeyMaps, UndoAndRedo) {
  checkCases({
      {U"", U"abc<esc>hxu", "> a|bc", "abc"},
      {U"", U"abc<esc>hxu<ctrl-r>", "> a|c", "ac"},
      // Typing saves nothing: undo goes back to the empty line.
      {U"", U"abc<esc>u", "> |", ""},
  });
}

TEST(ViSingleChar, ReplaceOnce) {
  checkCases({
      {U"", U"abc<esc>hrx", "> a|xc", "axc"},
      {U"", U"abc<esc>r<esc>", "> ab|c", "abc"},
      {U"", U"<esc>rx", "> |", ""},
      // A count before 'r' is dropped.
      {U"", U"abc<esc>03rx", "> |xbc", "xbc"},
      // A base character replaces the marks; a mark joins the grapheme.
      {U"", U"ae\u0301b<esc>hrx", "> a|xb", "axb"},
      {U"", U"abc<esc>r\u0301", "> ab|c\u0301", "abc\u0301"},
      // 'r' saves no undo point: undo returns to the empty line.
      {U"", U"abc<esc>rXu", "> |", ""},
  });
  // 'r' then a non-character key: the key is not consumed.
  const ViRun r = runVi(U"abc<esc>r<return>");
  EXPECT_EQ(r.result(), "abc");
  const ViRun x = runVi(U"<esc>rx");
  EXPECT_EQ(x.run.keysUsed, 3u);
}

TEST(ViSingleChar, FlipCase) {
  checkCases({
      {U"a1B", U"<esc>03~", "> A1|b", "A1b"},
      {U"ab", U"<esc>05~", "> A|b", "Ab"},
      {U"\u00DF", U"<esc>~", "> |\u00DF", "\u00DF"},
      {U"12", U"<esc>0~", "> 1|2", "12"},
      {U"\u00E9\u0301x", U"<esc>0~", "> \u00C9\u0301|x", "\u00C9\u0301x"},
      {U"", U"<esc>~", "> |", ""},
      {U"abc", U"<esc>0~u", "> |abc", "abc"},
  });
}

TEST(ViSingleChar, ReplaceMode) {
  checkCases({
      {U"abc", U"<esc>hRxyz<esc>", "> axy|z", "axyz"},
      {U"abc", U"<esc>hRxyz<esc>u", "> a|bc", "abc"},
      {U"abc", U"<esc>0R<right><right><right>d<esc>", "> abc|d", "abcd"},
      {U"abc", U"<esc>R<left>x<esc>", "> ax|c", "axc"},
      {U"", U"<esc>Rx<esc>", "> |x", "x"},
      {U"", U"<esc>R\u0301<esc>", "> |", ""},
      // Replace mode is not recorded: '.' repeats the earlier typed run.
      {U"", U"ab<esc>Rx<esc>.", "> aab|x", "aabx"},
  });
  EXPECT_EQ(runVi(U"abc<esc>hRxy<return>").result(), "axy");
  EXPECT_EQ(runVi(U"<esc>R<ctrl-d>").result(), "EOF");
}

} // namespace

} // namespace ViKeymapTest
