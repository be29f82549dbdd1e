// The line editor in tmux with TERM set to xterm, vt100 and dumb: what the
// screen shows after typing, moving, inserting, deleting, wrapping and a
// window resize.
#include "TmuxSession.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BackendTmuxTest {

namespace {

const std::string editor = PELORIN_BACKEND_EDITOR;

// n letters, a to z over and over.
std::string letters(int n) {
  std::string line;
  for (int i = 0; i < n; ++i)
    line += char('a' + i % 26);
  return line;
}

// A text as rows of 20 cells.
std::vector<std::string> rows(const std::string &text) {
  std::vector<std::string> r;
  for (std::size_t at = 0; at < text.size(); at += 20)
    r.push_back(text.substr(at, 20));
  return r;
}

// Types a line in blocks of 50 keys.
void typeInBlocks(TmuxTest::TmuxSession &tmux, const std::string &line) {
  for (std::size_t at = 0; at < line.size(); at += 50)
    tmux.sendKeys({line.substr(at, 50)});
}

class EditorInTmux : public testing::TestWithParam<const char *> {
protected:
  bool dumb() const { return std::string(GetParam()) == "dumb"; }
  TmuxTest::TmuxSession start(int width, int height) const {
    return TmuxTest::TmuxSession({editor}, width, height,
                                 {std::string("TERM=") + GetParam(), "TERMINFO"});
  }
};

TEST_P(EditorInTmux, TypingMovingInsertingDeleting) {
  auto tmux = start(30, 6);
  tmux.expectScreen({">"});
  tmux.sendKeys({"hello"});
  tmux.expectScreen({"> hello"});
  tmux.sendKeys({"Left", "Left", "X"});
  tmux.expectScreen({"> helXlo"});
  tmux.sendKeys({"BSpace", "C-a", "Right", "C-d"});
  tmux.expectScreen({"> hllo"});
  tmux.sendKeys({"C-e", "!", "Enter"});
  tmux.expectScreen({"> hllo!", "got: hllo!", ">"});
}

TEST_P(EditorInTmux, ALineOverSeveralRows) {
  auto tmux = start(20, 8);
  tmux.expectScreen({">"});
  tmux.sendKeys({"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ"});
  if (dumb()) {
    // One row: the frames of 19 usable cells before the cursor are dropped
    // until what is left fits.
    tmux.expectScreen({"ABCDEFGHIJ"});
  } else {
    tmux.expectScreen({"> abcdefghijklmnopqr", "stuvwxyz0123456789AB", "CDEFGHIJ"});
  }
  // Back to the start of the line and a character inserted there.
  tmux.sendKeys({"C-a", "_"});
  if (dumb()) // the last column stays empty
    tmux.expectScreen({"> _abcdefghijklmnop"});
  else
    tmux.expectScreen({"> _abcdefghijklmnopq", "rstuvwxyz0123456789A", "BCDEFGHIJ"});
  tmux.sendKeys({"Enter"});
  if (dumb())
    tmux.expectScreen({"> _abcdefghijklmnop", "got: _abcdefghijklmn", "opqrstuvwxyz01234567",
                       "89ABCDEFGHIJ", ">"});
  else
    tmux.expectScreen({"> _abcdefghijklmnopq", "rstuvwxyz0123456789A", "BCDEFGHIJ",
                       "got: _abcdefghijklmn", "opqrstuvwxyz01234567", "89ABCDEFGHIJ", ">"});
}

TEST_P(EditorInTmux, AWindowResize) {
  auto tmux = start(30, 6);
  tmux.expectScreen({">"}); // keys typed before the request would be echoed by the terminal
  tmux.sendKeys({"hello"});
  tmux.expectScreen({"> hello"});
  tmux.resize(10, 6);
  tmux.expectScreen({"> hello"});
  tmux.sendKeys({"abcdefghij"});
  if (dumb())
    tmux.expectScreen({"cdefghij"}); // 9 usable cells
  else
    tmux.expectScreen({"> helloabc", "defghij"});
  tmux.resize(40, 6);
  tmux.sendKeys({"Z"});
  tmux.expectScreen({"> helloabcdefghijZ"});
}

// A line of 170 characters over nine rows (one row on the dumb terminal),
// typed in blocks, then edited at its end and in its middle, one key at a
// time: the screen always shows the line.
TEST_P(EditorInTmux, ALongLineEditedAtItsEndAndInItsMiddle) {
  auto tmux = start(20, 12);
  tmux.expectScreen({">"});
  std::string line = letters(170);
  typeInBlocks(tmux, line);
  if (!dumb())
    tmux.expectScreen(rows("> " + line));
  tmux.sendKeys({"1", "2", "3", "BSpace"});
  line += "12";
  if (!dumb())
    tmux.expectScreen(rows("> " + line));
  // 90 characters left, a character inserted there and the next one deleted.
  tmux.sendKeys(std::vector<std::string>(90, "Left"));
  tmux.sendKeys({"X", "C-d"});
  line.insert(82, "X");
  line.erase(83, 1);
  if (!dumb())
    tmux.expectScreen(rows("> " + line));
  // At the start of the line the dumb terminal shows its first frame.
  tmux.sendKeys({"C-a"});
  std::vector<std::string> screen =
      dumb() ? std::vector<std::string>{"> " + line.substr(0, 17)} : rows("> " + line);
  tmux.expectScreen(screen);
  tmux.sendKeys({"Enter"});
  for (const std::string &r : rows("got: " + line))
    screen.push_back(r);
  screen.push_back(">");
  if (screen.size() > 12) // scrolled up
    screen.erase(screen.begin(), screen.end() - 12);
  tmux.expectScreen(screen);
}

// Jumps between the ends of a line of eight rows, with typing at each end:
// the cursor lands where the line begins and ends, however many rows apart.
TEST_P(EditorInTmux, JumpsBetweenTheEndsOfALineOfManyRows) {
  if (dumb())
    GTEST_SKIP() << "the dumb terminal shows one row";
  auto tmux = start(20, 12);
  tmux.expectScreen({">"});
  std::string line = letters(150);
  typeInBlocks(tmux, line);
  tmux.sendKeys({"C-a", "C-e", "C-a", "C-e", "!"});
  line += "!";
  tmux.expectScreen(rows("> " + line));
  tmux.sendKeys({"C-a", "_", "C-e", "C-a", "C-e", "?"});
  line = "_" + line + "?";
  std::vector<std::string> screen = rows("> " + line);
  tmux.expectScreen(screen);
  tmux.sendKeys({"Enter"});
  for (const std::string &r : rows("got: " + line))
    screen.push_back(r);
  screen.push_back(">");
  screen.erase(screen.begin(), screen.end() - 12); // scrolled up
  tmux.expectScreen(screen);
}

INSTANTIATE_TEST_SUITE_P(Terminals, EditorInTmux, testing::Values("xterm", "vt100", "dumb"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace

} // namespace BackendTmuxTest
