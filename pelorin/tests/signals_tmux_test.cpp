// The signals that end or stop a program while a request has the terminal,
// in tmux with TERM set to xterm, vt100 and dumb: the terminal's settings
// (stty -g of the shell, before and after) and its keypad mode (as tmux sees
// it) are put back, by SIGTERM, SIGHUP, SIGQUIT and ctrl-c outside
// withInterrupt, in a request of the input context and of the worker-thread
// handle; ctrl-z puts them back while stopped and fg takes the terminal again
// and redraws the line.
#include "ShellInTmux.hpp"
#include "TmuxSession.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

namespace SignalsTmuxTest {

namespace {

using TmuxTest::quote;

const std::string probe = PELORIN_FRONTEND_PROBE;

class SignalsInTmux : public TmuxTest::ShellInTmux {
protected:
  TmuxTest::TmuxSession start(const std::string &script, int width = 40, int height = 12) const {
    return ShellInTmux::start(script, width, height, true);
  }
  // cmd run with its process id in the file "pid", then its status and
  // whether the shell's terminal settings are the same as before it.
  static std::string settingsKept(const std::string &cmd) {
    return ShellInTmux::settingsKept("sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + cmd);
  }
  // The keypad modes of the pane, as tmux keeps them: "11" while keypad
  // transmit mode is on (smkx of xterm and vt100 sets both), "00" when off.
  static std::string keypad(const TmuxTest::TmuxSession &tmux) {
    std::string flags = tmux.tmux("display -p -t 0 '#{keypad_cursor_flag}#{keypad_flag}'");
    while (!flags.empty() && flags.back() == '\n')
      flags.pop_back();
    return flags;
  }
  // What keypad() gives while a request reads keys: the dumb renderer
  // leaves the keypad mode alone.
  static std::string keypadWhileReading() {
    return std::string(GetParam()) == "dumb" ? "00" : "11";
  }

  // A line typed, then the signal: the program ends by it where it stood,
  // with the terminal's settings and keypad mode put back.
  void endsAndPutsBack(int sig, const std::string &cmd) const {
    auto tmux = start(settingsKept(cmd));
    tmux.expectScreen({">"});
    tmux.sendKeys({"abc"});
    tmux.expectScreen({"> abc"});
    EXPECT_EQ(keypad(tmux), keypadWhileReading());
    ASSERT_GT(pid(), 0);
    ASSERT_EQ(::kill(pid(), sig), 0);
    tmux.expectScreen({"> abcstatus " + std::to_string(128 + sig), "same"});
    EXPECT_EQ(keypad(tmux), "00") << "the keypad mode is off again";
  }
};

TEST_P(SignalsInTmux, TermPutsTheTerminalBack) {
  endsAndPutsBack(SIGTERM, quote(probe) + " interrupt outside");
}

TEST_P(SignalsInTmux, HangUpPutsTheTerminalBack) {
  endsAndPutsBack(SIGHUP, quote(probe) + " interrupt outside");
}

TEST_P(SignalsInTmux, QuitPutsTheTerminalBack) {
  endsAndPutsBack(SIGQUIT, quote(probe) + " interrupt outside");
}

TEST_P(SignalsInTmux, TermInARequestOfTheWorkerHandle) {
  // The request runs in the handle's worker thread; the signal may reach
  // any thread.
  endsAndPutsBack(SIGTERM, quote(probe) + " handle-close pid2 history");
}

TEST_P(SignalsInTmux, EachRequestInARowIsGuarded) {
  auto tmux = start(settingsKept(quote(probe) + " interrupt outside"));
  tmux.expectScreen({">"});
  tmux.sendKeys({"one", "Enter"});
  tmux.expectScreen({"> one", "got: one", ">"});
  tmux.sendKeys({"two", "Enter"});
  tmux.expectScreen({"> one", "got: one", "> two", "got: two", ">"});
  tmux.sendKeys({"abc"});
  tmux.expectScreen({"> one", "got: one", "> two", "got: two", "> abc"});
  EXPECT_EQ(keypad(tmux), keypadWhileReading());
  ASSERT_EQ(::kill(pid(), SIGTERM), 0);
  tmux.expectScreen({"> one", "got: one", "> two", "got: two",
                     "> abcstatus " + std::to_string(128 + SIGTERM), "same"});
  EXPECT_EQ(keypad(tmux), "00");
}

TEST_P(SignalsInTmux, TheInterruptKeyOutsideWithInterruptSwitchesTheKeypadOff) {
  auto tmux = start(settingsKept(quote(probe) + " interrupt outside"));
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc"});
  tmux.expectScreen({"> abc"});
  EXPECT_EQ(keypad(tmux), keypadWhileReading());
  tmux.sendKeys({"C-c"});
  tmux.expectScreen({"> abcstatus 130", "same"});
  EXPECT_EQ(keypad(tmux), "00");
}

TEST_P(SignalsInTmux, StopAndContinue) {
  // A shell with job control: ctrl-z stops the program, the script looks at
  // the terminal while it is stopped, and fg continues it.
  auto tmux = start("set -m; stty -g > before; " + quote(probe) +
                    " interrupt outside; stty -g > stopped; cmp -s before stopped && echo "
                    "same-stopped || echo differ-stopped; fg >/dev/null; echo \"status $?\"; "
                    "stty -g > after; cmp -s before after && echo same || echo differ");
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc", "Left"});
  tmux.expectScreen({"> abc"});
  tmux.sendKeys({"C-z"});
  // Stopped where the cursor stood, with the settings put back and the
  // keypad mode off; then continued, the line is drawn again on the row the
  // cursor is on, the cursor where it was in the line.
  tmux.expectScreen({"> absame-stopped", "> abc"});
  EXPECT_EQ(keypad(tmux), keypadWhileReading()) << "taken again after fg";
  tmux.sendKeys({"d", "Enter"});
  tmux.expectScreen({"> absame-stopped", "> abdc", "got: abdc", ">"});
  tmux.sendKeys({"C-d"});
  tmux.expectScreen({"> absame-stopped", "> abdc", "got: abdc", ">", "ended", "status 0", "same"});
  EXPECT_EQ(keypad(tmux), "00");
}

TEST_P(SignalsInTmux, AProgramsOwnHandlerIsLeftAlone) {
  // The shell ignores SIGTERM for the program (an ignored signal stays
  // ignored across exec): it is not the default action, so the program goes
  // on reading, and its line ends as usual.
  auto tmux = start("trap '' TERM; " + settingsKept(quote(probe) + " interrupt outside"));
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc"});
  tmux.expectScreen({"> abc"});
  ASSERT_EQ(::kill(pid(), SIGTERM), 0);
  tmux.sendKeys({"d", "Enter", "C-d"});
  tmux.expectScreen({"> abcd", "got: abcd", ">", "ended", "status 0", "same"});
}

INSTANTIATE_TEST_SUITE_P(Terminals, SignalsInTmux, testing::Values("xterm", "vt100", "dumb"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace

} // namespace SignalsTmuxTest
