// The vi history search: the entry line after '/' and '?', the search step,
// and 'n' and 'N' with the remembered text.
#include "ViSession.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ViSearchTest {

namespace {

namespace LS = System::Console::Pelorin::LineState;
using HistoryHelpers::hist;
using PelorinTest::End;
using ViSession::runVi;
using ViSession::ViRun;
using ViSession::ViSetup;

ViSetup withHistory(std::vector<std::u32string> newestFirst, Kiln::TextView start = U"") {
  return ViSetup{LineHelpers::im(start), hist(std::move(newestFirst)), {}};
}

struct Row {
  std::vector<std::u32string> history; // newest first
  const char32_t *script;
  const char *screen;
  bool bell;
};

void checkRows(const std::vector<Row> &rows) {
  for (const Row &row : rows) {
    SCOPED_TRACE(Kiln::toUtf8(row.script));
    const ViRun r = runVi(row.script, withHistory(row.history));
    EXPECT_EQ(r.run.end, End::WaitingForKey);
    EXPECT_EQ(r.screen(), row.screen);
    EXPECT_EQ(r.rang(), row.bell);
  }
}

TEST(ViSearch, FindsAndRepeats) {
  checkRows({
      {{U"aaa", U"xfooy"}, U"<esc>/foo<return>", "> x|fooy", false},
      // An empty text searches the last one again, from the entry shown.
      {{U"foo1", U"zzz", U"foo2"}, U"<esc>/foo<return>/<return>", "> |foo2", false},
      {{U"foo1", U"zzz", U"foo2"}, U"<esc>/foo<return>n", "> |foo2", false},
      // Before any search, 'n' matches the nearest non-empty older entry.
      {{U"abc"}, U"<esc>n", "> |abc", false},
      // '?' and 'N' go to newer entries, 'n' to older ones, whatever key
      // started the search.
      {{U"ab1", U"cd", U"ab2", U"ef"}, U"<esc>kkkk?ab<return>", "> |ab2", false},
      {{U"ab1", U"cd", U"ab2", U"ef"}, U"<esc>kkkk?ab<return>N", "> |ab1", false},
      {{U"ab1", U"cd", U"ab2", U"ef"}, U"<esc>kkkk?ab<return>Nn", "> |ab2", false},
      // The entries passed over stay behind: 'j' walks back through them.
      {{U"a", U"foo", U"b"}, U"<esc>/foo<return>j", "> |a", false},
      {{U"a", U"foo", U"b"}, U"<esc>/foo<return>jj", "> |", false},
      // Graphemes match whole, marks included; case matters.
      {{U"e\u0301x", U"ex"}, U"<esc>/e<return>", "> |ex", false},
      {{U"ex", U"e\u0301x"}, U"<esc>/e\u0301<return>", "> |e\u0301x", false},
      {{U"Abc", U"abc"}, U"<esc>/a<return>", "> |abc", false},
  });
}

TEST(ViSearch, EntryEditing) {
  checkRows({
      {{}, U"<esc>/fo", "> /fo|", false},
      {{}, U"<esc>/fo<left>", "> /f|o", false},
      {{U"axb", U"ac", U"ab"}, U"<esc>/ab<backspace>c<return>", "> |ac", false},
      {{U"axb", U"ac", U"ab"}, U"<esc>/ab<left>x<return>", "> |axb", false},
      {{U"axb", U"ac", U"ab"}, U"<esc>/abx<left><delete><return>", "> |ab", false},
      {{U"axb", U"ac", U"ab"}, U"<esc>/<backspace><delete><right>ac<return>", "> |ac", false},
  });
}

TEST(ViSearch, FailureAndCancel) {
  const ViSetup h = withHistory({U"foo1", U"foo2"}, U"orig");
  // No match: the bell, the line before the search, the old search text.
  const ViRun miss = runVi(U"<esc>/foo<return>/zzz<return>", h);
  EXPECT_TRUE(miss.rang());
  EXPECT_EQ(miss.screen(), "> |foo1");
  EXPECT_EQ(HistoryHelpers::describe(miss.log), "foo2 | orig");
  EXPECT_EQ(runVi(U"<esc>/foo<return>/zzz<return>n", h).screen(), "> |foo2");
  // ESC cancels the entry: the line comes back and nothing moves.
  const ViRun esc = runVi(U"<esc>/foo<esc>", h);
  EXPECT_FALSE(esc.rang());
  EXPECT_EQ(esc.screen(), "> ori|g");
  EXPECT_EQ(HistoryHelpers::describe(esc.log), "foo1,foo2 | ");
  EXPECT_TRUE(esc.vi.lastSearch.empty());
  // Another key cancels too, and then acts in command mode.
  EXPECT_EQ(runVi(U"<esc>/abc<up>", h).screen(), "> |foo1");
  // A search saves no undo point and records nothing for '.'.
  const ViRun after = runVi(U"<esc>0x/foo<return>.", h);
  EXPECT_EQ(after.screen(), "> |oo1");
  EXPECT_EQ(after.undo.pastUndo.size(), 3u);
  EXPECT_EQ(LineHelpers::text(after.vi.lastSearch), "foo");
}

} // namespace

} // namespace ViSearchTest
