// The front end in tmux with TERM set to xterm, vt100 and dumb: prints from
// another thread, the interrupt key inside and outside withInterrupt, the
// password mask, the key-debugging tool and the demo's bench mode.
#include "ShellInTmux.hpp"
#include "TmuxSession.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

namespace FrontendTmuxTest {

namespace {

using TmuxTest::quote;

const std::string probe = PELORIN_FRONTEND_PROBE;

class FrontendInTmux : public TmuxTest::ShellInTmux {
protected:
  TmuxTest::TmuxSession start(const std::string &script, int width = 40, int height = 16) const {
    return ShellInTmux::start(script, width, height);
  }
};

TEST_P(FrontendInTmux, PrintsFromAnotherThread) {
  auto tmux = start(quote(probe) + " external pid x " + quote("a\nb\n") + " between");
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc", "Left"});
  tmux.expectScreen({"> abc"});
  // A text without a line feed stands on its own line; the line and its
  // cursor follow below.
  ASSERT_EQ(::kill(pid(), SIGUSR1), 0);
  tmux.expectScreen({"x", "> abc"});
  ASSERT_EQ(::kill(pid(), SIGUSR1), 0);
  tmux.expectScreen({"x", "a", "b", "> abc"});
  tmux.sendKeys({"d", "Enter"});
  tmux.expectScreen({"x", "a", "b", "> abdc", "got: abdc", ">"});
  // Between two requests the print waits for the next request.
  tmux.sendKeys({"pause", "Enter"});
  tmux.expectScreen({"x", "a", "b", "> abdc", "got: abdc", "> pause", "got: pause"});
  ASSERT_EQ(::kill(pid(), SIGUSR1), 0);
  tmux.expectScreen({"x", "a", "b", "> abdc", "got: abdc", "> pause", "got: pause", "waiting"});
  ASSERT_EQ(::kill(pid(), SIGUSR1), 0);
  tmux.expectScreen(
      {"x", "a", "b", "> abdc", "got: abdc", "> pause", "got: pause", "waiting", "between", ">"});
  // At the end the pending print is written by the closing back end.
  tmux.sendKeys({"C-d"});
  tmux.expectScreen({"x", "a", "b", "> abdc", "got: abdc", "> pause", "got: pause", "waiting",
                     "between", ">", "at close"});
}

TEST_P(FrontendInTmux, TheInterruptKeyInsideWithInterrupt) {
  auto tmux = start(settingsKept(quote(probe) + " interrupt inside"));
  tmux.expectScreen({">"});
  // The line shows before ctrl-c: the terminal drops input not yet read
  // when the interrupt key is typed.
  tmux.sendKeys({"abc"});
  tmux.expectScreen({"> abc"});
  tmux.sendKeys({"C-c"});
  tmux.expectScreen({"> abc", "Interrupt", ">"});
  tmux.sendKeys({"C-c"});
  tmux.expectScreen({"> abc", "Interrupt", ">", "Interrupt", ">"});
  tmux.sendKeys({"ok", "Enter", "C-d"});
  tmux.expectScreen({"> abc", "Interrupt", ">", "Interrupt", "> ok", "got: ok", ">", "ended",
                     "status 0", "same"});
}

TEST_P(FrontendInTmux, TheInterruptKeyOutsideWithInterrupt) {
  auto tmux = start(settingsKept(quote(probe) + " interrupt outside"));
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc"});
  tmux.expectScreen({"> abc"});
  tmux.sendKeys({"C-c"});
  // The program ends by the signal where it stood (the cursor after the
  // line), with the terminal's settings put back.
  tmux.expectScreen({"> abcstatus 130", "same"});
}

TEST_P(FrontendInTmux, APasswordMask) {
  auto tmux = start(quote(probe) + " requests masked " + quote("Password: ") + " password " +
                    quote("Again: "));
  tmux.expectScreen({"Password:"});
  tmux.sendKeys({"ab"});
  tmux.expectScreen({"Password: **"});
  tmux.sendKeys({"BSpace"});
  tmux.expectScreen({"Password: *"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({"Password: *", "=> Just \"a\"", "Again:"});
  tmux.sendKeys({"hidden", "Enter"});
  tmux.expectScreen({"Password: *", "=> Just \"a\"", "Again:", "=> Just \"hidden\""});
}

TEST_P(FrontendInTmux, TheKeyTool) {
  tree.write(".pelorin", "bind: ctrl-x x y\n");
  auto tmux = start(settingsKept(quote(PELORIN_KEYS)), 60, 16);
  tmux.expectScreen({"Press any keys to debug Pelorin's input, or ctrl-c to exit:", ">"});
  tmux.sendKeys({"a"});
  tmux.expectScreen({"Press any keys to debug Pelorin's input, or ctrl-c to exit:", "a", ">"});
  tmux.sendKeys({"C-a", "Left"});
  tmux.expectScreen(
      {"Press any keys to debug Pelorin's input, or ctrl-c to exit:", "a", "ctrl-a", "Left", ">"});
  // ctrl-x is bound to two keys; Enter and ctrl-d are keys like any other.
  tmux.sendKeys({"C-x", "Enter", "C-d"});
  tmux.expectScreen({"Press any keys to debug Pelorin's input, or ctrl-c to exit:", "a", "ctrl-a",
                     "Left", "x", "y", "Return", "ctrl-d", ">"});
  // ctrl-c ends it by the signal, the cursor where it stood.
  tmux.sendKeys({"C-c"});
  tmux.expectScreen({"Press any keys to debug Pelorin's input, or ctrl-c to exit:", "a", "ctrl-a",
                     "Left", "x", "y", "Return", "ctrl-d", "> status 130", "same"});
}

TEST_P(FrontendInTmux, ABenchModeSession) {
  tree.write("history", "seeded\n");
  auto tmux = start("BENCH_HISTFILE=" + quote(tree.path("history")) + " " + quote(PELORIN_DEMO) +
                    " --bench; echo \"status $?\"");
  tmux.expectScreen({">"});
  tmux.sendKeys({"Up"});
  tmux.expectScreen({"> seeded"});
  tmux.sendKeys({"C-a", "C-k", "hello", "Enter"});
  tmux.expectScreen({"> hello", "LINE:hello", ">"});
  tmux.sendKeys({"C-d"});
  tmux.expectScreen({"> hello", "LINE:hello", ">", "status 0"});
  EXPECT_EQ(tree.read("history"), "hello\nseeded\n");
}

INSTANTIATE_TEST_SUITE_P(Terminals, FrontendInTmux, testing::Values("xterm", "vt100", "dumb"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace

} // namespace FrontendTmuxTest
