// A program reading lines through runInputT in tmux, with TERM set to xterm,
// vt100 and dumb: history recall and searches, completion with its listing,
// question and pager, a kill yanked in the next request, and the terminal's
// settings after the program ended.
#include "TempTree.hpp"
#include "TmuxSession.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace InputtTmuxTest {

namespace {

const std::string reader = PELORIN_INPUTT_READER;

class InputTInTmux : public testing::TestWithParam<const char *> {
protected:
  InputTInTmux() {
    tree.mkdir("home");
    tree.mkdir("src");
    for (const char *f : {"src/main.c", "src/map.h", "src/other.txt"})
      tree.write(f, "");
    tree.mkdir("many");
    for (int i = 0; i < 150; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "many/f%03d", i);
      tree.write(name, "");
    }
    tree.write("history", "gamma\nbeta\nalpha\n");
  }

  bool dumb() const { return std::string(GetParam()) == "dumb"; }

  // The reader in a shell that switches flow control off (ctrl-S reaches
  // the program) and records the terminal's settings before and after it.
  TmuxTest::TmuxSession start(int width, int height, const std::string &dir = "") const {
    const std::string script = "cd " + TmuxTest::quote(tree.path(dir)) +
                               " && stty -ixon && stty -g > " + tree.path("before") + " && " +
                               TmuxTest::quote(reader) + " --history " + tree.path("history") +
                               "; stty -g > " + tree.path("after.tmp") + " && mv " +
                               tree.path("after.tmp") + " " + tree.path("after") + "; sleep 600";
    return TmuxTest::TmuxSession(
        {"sh", "-c", script}, width, height,
        {std::string("TERM=") + GetParam(), "TERMINFO", "HOME=" + tree.path("home")});
  }

  // Waits until the file exists (the shell wrote it after the program).
  std::string awaitFile(const std::string &rel) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!tree.exists(rel) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(tree.exists(rel)) << rel;
    return tree.read(rel);
  }

  // The screen's rows without the empty ones at the end, once test holds of
  // them (a failure after a generous time).
  template <class Test>
  static std::vector<std::string> awaitScreen(const TmuxTest::TmuxSession &tmux, Test test) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> rows;
    for (;;) {
      rows = tmux.screen();
      while (!rows.empty() && rows.back().empty())
        rows.pop_back();
      if (!rows.empty() && test(rows))
        return rows;
      if (std::chrono::steady_clock::now() > deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the screen shows " << testing::PrintToString(rows);
    return rows;
  }

  TempTree::Tree tree;
};

const std::string banner = "style: terminal max: Just 100";

TEST_P(InputTInTmux, HistoryRecallAndSearches) {
  auto tmux = start(60, 8);
  tmux.expectScreen({banner, ">"});
  tmux.sendKeys({"Up", "Up"});
  tmux.expectScreen({banner, "> beta"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({banner, "> beta", "LINE:beta", ">"});
  tmux.sendKeys({"C-r", "l"});
  tmux.expectScreen({banner, "> beta", "LINE:beta", "(reverse-i-search)`l': alpha"});
  // Enter ends the search: the found line is drawn again after the prompt,
  // then accepted.
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({banner, "> beta", "LINE:beta", "> alpha", "LINE:alpha", ">"});
  // Forward from the oldest line: ctrl-S reaches the program.
  tmux.sendKeys({"Up", "Up", "Up", "Up", "Up", "C-s", "g"});
  tmux.expectScreen(
      {banner, "> beta", "LINE:beta", "> alpha", "LINE:alpha", "(i-search)`g': gamma"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen(
      {banner, "> beta", "LINE:beta", "> alpha", "LINE:alpha", "> gamma", "LINE:gamma", ">"});
}

// The candidates come in the directory's own order: nothing sorts them.
bool listsBoth(const std::string &row) {
  return row == "main.c  map.h" || row == "map.h   main.c";
}

TEST_P(InputTInTmux, CompletionListsOnASecondTab) {
  auto tmux = start(60, 8);
  tmux.expectScreen({banner, ">"});
  tmux.sendKeys({"src/m", "Tab"});
  tmux.expectScreen({banner, "> src/ma"});
  tmux.sendKeys({"Tab"});
  const std::vector<std::string> listed =
      awaitScreen(tmux, [](const std::vector<std::string> &rows) { return rows.size() == 4; });
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[1], "> src/ma");
  EXPECT_TRUE(listsBoth(listed[2])) << listed[2];
  EXPECT_EQ(listed[3], "> src/ma");
  tmux.sendKeys({"i", "Tab"});
  tmux.expectScreen({banner, "> src/ma", listed[2], "> src/main.c"});
}

TEST_P(InputTInTmux, ManyCandidatesAskFirstAndPage) {
  auto tmux = start(60, 10, "many");
  tmux.expectScreen({banner, ">"});
  tmux.sendKeys({"f", "Tab"});
  // The question takes the place of the prompt and the line.
  tmux.expectScreen({banner, "Display all 150 possibilities? (y or n)"});
  tmux.sendKeys({"y"});
  // A page of the listing fills the pane above the pager's prompt.
  const std::vector<std::string> page = awaitScreen(
      tmux, [](const std::vector<std::string> &rows) { return rows.back() == "----More----"; });
  ASSERT_EQ(page.size(), 10u);
  EXPECT_EQ(page[8].rfind("f", 0), 0u) << page[8];
  // q stops the pager and the line is drawn again below the listing.
  tmux.sendKeys({"q"});
  awaitScreen(tmux, [](const std::vector<std::string> &rows) { return rows.back() == "> f"; });
  tmux.sendKeys({"Enter"});
  awaitScreen(tmux, [](const std::vector<std::string> &rows) {
    return std::find(rows.begin(), rows.end(), "LINE:f") != rows.end();
  });
}

TEST_P(InputTInTmux, AKillIsYankedInTheNextRequestAndTheTerminalIsRestored) {
  auto tmux = start(60, 8);
  tmux.expectScreen({banner, ">"});
  tmux.sendKeys({"abcdef", "C-a", "Right", "Right", "C-k"});
  tmux.expectScreen({banner, "> ab"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({banner, "> ab", "LINE:ab", ">"});
  tmux.sendKeys({"C-y"});
  tmux.expectScreen({banner, "> ab", "LINE:ab", "> cdef"});
  tmux.sendKeys({"Enter", "C-d"});
  tmux.expectScreen({banner, "> ab", "LINE:ab", "> cdef", "LINE:cdef", ">", "end"});
  EXPECT_EQ(awaitFile("after"), tree.read("before"));
  EXPECT_EQ(tree.read("history"), "cdef\nab\ngamma\nbeta\nalpha\n");
}

INSTANTIATE_TEST_SUITE_P(Terminals, InputTInTmux, testing::Values("xterm", "vt100", "dumb"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace

} // namespace InputtTmuxTest
