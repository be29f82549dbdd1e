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
  TmuxTest::TmuxSession start(int width, int height, const std::string &dir = "",
                              const std::string &options = "") const {
    const std::string script = "cd " + TmuxTest::quote(tree.path(dir)) +
                               " && stty -ixon && stty -g > " + tree.path("before") + " && " +
                               TmuxTest::quote(reader) + " --history " + tree.path("history") +
                               " " + options + "; stty -g > " + tree.path("after.tmp") + " && mv " +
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

// The banner cut into rows of a narrow pane.
std::vector<std::string> bannerRows(std::size_t width) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < banner.size(); i += width) {
    std::string row = banner.substr(i, width);
    while (!row.empty() && row.back() == ' ')
      row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

// A history entry from a file with CRLF line ends, holding escape sequences
// that would clear the screen and switch on reverse video: shown as caret
// text, with the cursor where the screen has it as it moves over them, in a
// search too, and accepted with its control characters.
TEST_P(InputTInTmux, ControlCharactersOfAHistoryEntryAreShownAsText) {
  tree.write("history", "x\x1b[2Jy\x1b[7mz\r\nls\r\n");
  auto tmux = start(40, 8, "", "--quoted");
  tmux.expectScreen({banner, ">"}, {{2, 1}});
  tmux.sendKeys({"Up"});
  tmux.expectScreen({banner, "> x^[[2Jy^[[7mz^M"}, {{17, 1}});
  tmux.sendKeys({"Left"});
  tmux.expectScreen({banner, "> x^[[2Jy^[[7mz^M"}, {{15, 1}});
  tmux.sendKeys({"C-a", "Right", "Right"});
  tmux.expectScreen({banner, "> x^[[2Jy^[[7mz^M"}, {{5, 1}});
  tmux.sendKeys({"Q"});
  tmux.expectScreen({banner, "> x^[Q[2Jy^[[7mz^M"}, {{6, 1}});
  tmux.sendKeys({"BSpace"});
  tmux.expectScreen({banner, "> x^[[2Jy^[[7mz^M"}, {{5, 1}});
  tmux.sendKeys({"C-e"});
  tmux.expectScreen({banner, "> x^[[2Jy^[[7mz^M"}, {{17, 1}});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({banner, "> x^[[2Jy^[[7mz^M", "LINE:\"x\\ESC[2Jy\\ESC[7mz\\r\"", ">"},
                    {{2, 3}});
  tmux.sendKeys({"C-r", "7"});
  tmux.expectScreen({banner, "> x^[[2Jy^[[7mz^M", "LINE:\"x\\ESC[2Jy\\ESC[7mz\\r\"",
                     "(reverse-i-search)`7': x^[[2Jy^[[7mz^M"},
                    {{33, 3}});
}

// Over the right margin: the capability renderer wraps the caret text (a
// caret pair may be split by the margin) and moves the cursor across it;
// the dumb renderer scrolls it in frames.
TEST_P(InputTInTmux, CaretTextWrapsAndScrollsAtTheMargin) {
  tree.write("history", "x\x1b[2Jy\x1b[7mz\r\n");
  const int width = dumb() ? 11 : 10;
  auto tmux = start(width, 12, "", "--quoted");
  const auto rows = [&](std::vector<std::string> line) {
    std::vector<std::string> r = bannerRows(std::size_t(width));
    r.insert(r.end(), line.begin(), line.end());
    return r;
  };
  const int row = int(bannerRows(std::size_t(width)).size());
  tmux.expectScreen(rows({">"}), {{2, row}});
  tmux.sendKeys({"Up"});
  if (dumb()) {
    // Frames of ten cells: the pair ^[ of the second escape is cut by the
    // frame's edge.
    tmux.expectScreen(rows({"[[7mz^M"}), {{7, row}});
    tmux.sendKeys({"C-a"});
    tmux.expectScreen(rows({"> x^[[2Jy^"}), {{2, row}});
    tmux.sendKeys({"Right", "Right", "Right", "Right", "Right", "Right"});
    tmux.expectScreen(rows({"> x^[[2Jy^"}), {{9, row}});
    // Frames are cut from the line's start: the cursor after the escape
    // stands in the second frame, after the pair's second half.
    tmux.sendKeys({"Right"});
    tmux.expectScreen(rows({"[[7mz^M"}), {{1, row}});
    tmux.sendKeys({"Left"});
    tmux.expectScreen(rows({"> x^[[2Jy^"}), {{9, row}});
  } else {
    tmux.expectScreen(rows({"> x^[[2Jy^", "[[7mz^M"}), {{7, row + 1}});
    tmux.sendKeys({"C-a"});
    tmux.expectScreen(rows({"> x^[[2Jy^", "[[7mz^M"}), {{2, row}});
    tmux.sendKeys({"Right", "Right", "Right", "Right", "Right", "Right"});
    tmux.expectScreen(rows({"> x^[[2Jy^", "[[7mz^M"}), {{9, row}});
    // Over the escape whose caret pair the margin splits.
    tmux.sendKeys({"Right"});
    tmux.expectScreen(rows({"> x^[[2Jy^", "[[7mz^M"}), {{1, row + 1}});
    tmux.sendKeys({"Left"});
    tmux.expectScreen(rows({"> x^[[2Jy^", "[[7mz^M"}), {{9, row}});
    // Deleting the escape pulls the rest back over the margin.
    tmux.sendKeys({"C-d"});
    tmux.expectScreen(rows({"> x^[[2Jy[", "7mz^M"}), {{9, row}});
  }
  tmux.sendKeys({"C-e", "Enter"});
  awaitScreen(tmux, [](const std::vector<std::string> &shown) {
    return !shown.empty() && shown.back() == ">";
  });
}

// File names holding control characters: completed into the line and
// listed as caret text, accepted with their control characters.
TEST_P(InputTInTmux, ControlCharactersOfFileNamesAreShownAsText) {
  tree.mkdir("ctl");
  for (const char *f : {"ctl/f\x1b[2Jg", "ctl/f\x1b[7mh", "ctl/r\rs"})
    tree.write(f, "");
  auto tmux = start(40, 8, "ctl", "--quoted");
  tmux.expectScreen({banner, ">"}, {{2, 1}});
  tmux.sendKeys({"r", "Tab"});
  tmux.expectScreen({banner, "> r^Ms"}, {{7, 1}});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({banner, "> r^Ms", "LINE:\"r\\rs \"", ">"}, {{2, 3}});
  tmux.sendKeys({"f", "Tab"});
  tmux.expectScreen({banner, "> r^Ms", "LINE:\"r\\rs \"", "> f^[["}, {{6, 3}});
  tmux.sendKeys({"Tab"});
  const std::vector<std::string> listed =
      awaitScreen(tmux, [](const std::vector<std::string> &rows) { return rows.size() == 6; });
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_TRUE(listed[4] == "f^[[2Jg  f^[[7mh" || listed[4] == "f^[[7mh  f^[[2Jg") << listed[4];
  tmux.expectScreen({banner, "> r^Ms", "LINE:\"r\\rs \"", "> f^[[", listed[4], "> f^[["}, {{6, 5}});
  tmux.sendKeys({"7", "Tab"});
  tmux.expectScreen({banner, "> r^Ms", "LINE:\"r\\rs \"", "> f^[[", listed[4], "> f^[[7mh"},
                    {{10, 5}});
}

INSTANTIATE_TEST_SUITE_P(Terminals, InputTInTmux, testing::Values("xterm", "vt100", "dumb"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace

} // namespace InputtTmuxTest
