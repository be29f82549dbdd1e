// The vi edit mode at a terminal (tmux, TERM xterm and vt100): typing,
// command mode, operators, '.', the count display, the history search and
// the end of input, and a vi state that starts fresh with each line.
#include "TmuxSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace ViTmuxTest {

namespace {

const std::string editor = PELORIN_VI_EDITOR;

class ViInTmux : public testing::TestWithParam<const char *> {
protected:
  TmuxTest::TmuxSession start() const {
    return TmuxTest::TmuxSession({editor}, 40, 10, {std::string("TERM=") + GetParam(), "TERMINFO"});
  }
  // Waits until the cursor stands in column x of row y. ESC changes nothing
  // but the cursor, and the keys after it must not arrive with it (an ESC
  // followed at once by a key reads as that key with meta).
  static void expectCursor(const TmuxTest::TmuxSession &tmux, int x, int y) {
    const std::string want = std::to_string(x) + " " + std::to_string(y) + "\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
      shown = tmux.tmux("display-message -p -t 0 '#{cursor_x} #{cursor_y}'");
      if (shown == want)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the cursor is at " << shown << ", not " << want;
  }
};

TEST_P(ViInTmux, EditingRepeatAndAFreshStatePerLine) {
  auto tmux = start();
  tmux.expectScreen({">"});
  tmux.sendKeys({"hello big world"});
  tmux.expectScreen({"> hello big world"});
  tmux.sendKeys({"Escape"});
  expectCursor(tmux, 16, 0);
  tmux.sendKeys({"0", "d", "w"});
  tmux.expectScreen({"> big world"});
  tmux.sendKeys({"."});
  tmux.expectScreen({"> world"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({"> world", "got: world", ">"});
  // The next line: 'k' recalls the last line and '.' repeats nothing, since
  // the 'dw' belonged to the line before.
  tmux.sendKeys({"Escape"});
  expectCursor(tmux, 2, 2);
  tmux.sendKeys({"k"});
  tmux.expectScreen({"> world", "got: world", "> world"});
  tmux.sendKeys({"."});
  tmux.sendKeys({"x"});
  tmux.expectScreen({"> world", "got: world", "> orld"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({"> world", "got: world", "> orld", "got: orld", ">"});
  tmux.sendKeys({"C-d"});
  tmux.expectScreen({"> world", "got: world", "> orld", "got: orld", ">", "end"});
}

TEST_P(ViInTmux, CountDisplayAndChange) {
  auto tmux = start();
  tmux.expectScreen({">"});
  tmux.sendKeys({"one two three"});
  tmux.expectScreen({"> one two three"});
  tmux.sendKeys({"Escape"});
  expectCursor(tmux, 14, 0);
  tmux.sendKeys({"0", "1", "2"});
  tmux.expectScreen({"(arg: 12) one two three"});
  // 'c' with a count after it: the count replaces the 12; 'cw' keeps the
  // blank after the last word it changes.
  tmux.sendKeys({"c", "2", "w"});
  tmux.expectScreen({">  three"});
  expectCursor(tmux, 2, 0);
  tmux.sendKeys({"new"});
  tmux.expectScreen({"> new three"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({"> new three", "got: new three", ">"});
}

TEST_P(ViInTmux, HistorySearchAndEndOfInput) {
  auto tmux = start();
  tmux.expectScreen({">"});
  tmux.sendKeys({"a foo b", "Enter"});
  tmux.expectScreen({"> a foo b", "got: a foo b", ">"});
  tmux.sendKeys({"bar", "Enter"});
  tmux.expectScreen({"> a foo b", "got: a foo b", "> bar", "got: bar", ">"});
  tmux.sendKeys({"Escape"});
  expectCursor(tmux, 2, 4);
  tmux.sendKeys({"/", "fo"});
  tmux.expectScreen({"> a foo b", "got: a foo b", "> bar", "got: bar", "> /fo"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({"> a foo b", "got: a foo b", "> bar", "got: bar", "> a foo b"});
  expectCursor(tmux, 4, 4);
  tmux.sendKeys({"D", "Enter"});
  tmux.expectScreen({"> a foo b", "got: a foo b", "> bar", "got: bar", "> a", "got: a", ">"});
  tmux.sendKeys({"Escape"});
  expectCursor(tmux, 2, 6);
  tmux.sendKeys({"C-d"});
  tmux.expectScreen(
      {"> a foo b", "got: a foo b", "> bar", "got: bar", "> a", "got: a", ">", "end"});
}

INSTANTIATE_TEST_SUITE_P(Terminals, ViInTmux, testing::Values("xterm", "vt100"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace

} // namespace ViTmuxTest
