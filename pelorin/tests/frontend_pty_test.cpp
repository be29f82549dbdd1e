// The worker handle and the plain password read at a real pseudo-terminal.
#include "PtyHarness.hpp"
#include "TempTree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <termios.h>
#include <thread>

namespace FrontendPtyTest {

namespace {

const std::string probe = PELORIN_FRONTEND_PROBE;

PtyHarness::Options options() {
  return {24, 80, {"TERM=xterm", "HOME=/nonexistent"}};
}

pid_t readPid(const std::string &path) {
  std::ifstream in(path);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// Waits until the terminal's echo is switched off (by the program at its
// other end); the time limit only guards against a hung program.
void waitForEchoOff(int master) {
  const auto deadline = std::chrono::steady_clock::now() + PtyHarness::safetyTimeout;
  for (;;) {
    termios t{};
    ASSERT_EQ(::tcgetattr(master, &t), 0);
    if (!(t.c_lflag & ECHO))
      return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "echo stayed on";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(FrontendPty, TwoThreadsAskOneHandleInTurn) {
  PtyHarness::Pty pty({probe, "handle-two"}, options());
  // Whichever thread came first is shown first; the other only after its
  // line was entered.
  const std::string upToPrompt = pty.expect("> ");
  ASSERT_GE(upToPrompt.size(), 3u);
  const std::string first(1, upToPrompt[upToPrompt.size() - 3]);
  const std::string second = first == "A" ? "B" : "A";
  ASSERT_TRUE(first == "A" || first == "B") << upToPrompt;
  pty.send("one\r");
  // The first thread's report and the second prompt come from two threads,
  // in either order.
  pty.expect(second + "> ");
  pty.send("two\r");
  pty.expect(second + " got Just \"two\"");
  pty.expect("closed");
  EXPECT_EQ(pty.wait(), 0);
  const std::string all = pty.output();
  EXPECT_NE(all.find(first + " got Just \"one\""), std::string::npos) << all;
  EXPECT_EQ(all.find(second + "> "), all.rfind(second + "> ")) << "the second prompt came twice";
}

TEST(FrontendPty, CloseWaitsForTheLineInProgress) {
  const TempTree::Tree tree;
  PtyHarness::Pty pty({probe, "handle-close", tree.path("pid"), tree.path("history")}, options());
  pty.expect("> ");
  ASSERT_EQ(::kill(readPid(tree.path("pid")), SIGUSR1), 0);
  pty.expect("closing");
  pty.send("abc\r");
  const std::string rest = pty.expect("terminal restored: yes");
  EXPECT_NE(rest.find("closed"), std::string::npos) << rest;
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_NE(pty.output().find("A got Just \"abc\""), std::string::npos) << pty.output();
  EXPECT_EQ(tree.read("history"), "abc\n");
}

TEST(FrontendPty, CancelAbandonsTheLineInProgress) {
  const TempTree::Tree tree;
  PtyHarness::Pty pty({probe, "handle-cancel", tree.path("pid"), tree.path("history")}, options());
  pty.expect("> ");
  pty.send("partly");
  pty.expect("partly");
  ASSERT_EQ(::kill(readPid(tree.path("pid")), SIGUSR1), 0);
  pty.expect("cancelled");
  pty.expect("terminal restored: yes");
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_NE(pty.output().find("A raised: queryInput: the input handle was cancelled"),
            std::string::npos)
      << pty.output();
  EXPECT_TRUE(tree.exists("history")); // written, with no line in it
  EXPECT_EQ(tree.read("history"), "");
}

TEST(FrontendPty, APlainPasswordIsNotEchoed) {
  PtyHarness::Pty pty({probe, "password-tty"}, options());
  pty.expect("echo before: on");
  pty.expect("Password: ");
  waitForEchoOff(pty.master());
  pty.send("s3cret\n");
  const std::string shown = pty.expect("echo after: on");
  // Only the result shows the text: the typed line was not echoed.
  const std::size_t result = shown.find("=> Just \"s3cret\"");
  EXPECT_NE(result, std::string::npos) << shown;
  EXPECT_EQ(shown.find("s3cret"), result + 9) << shown;
  EXPECT_EQ(pty.wait(), 0);
}

// A paste comes as one block of input and its characters go in as one run,
// yet every key in it does what it does when typed: a key the preferences
// bind stands for the keys bound to it, control keys edit, ctrl-m (with the
// terminal leaving carriage returns alone) is Return, and what follows Return
// is the next request's.
TEST(FrontendPty, KeysInAPasteDoWhatTheyDoWhenTyped) {
  TempTree::Tree tree;
  tree.write(".pelorin", "bind: ctrl-x x y\n");
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += static_cast<char>('a' + i % 26);
  PtyHarness::Pty pty({"/bin/sh", "-c", "stty -icrnl && exec \"$0\" \"$@\"", probe, "requests",
                       "line", "> ", "line", "> "},
                      {24, 80, {"TERM=xterm", "HOME=" + tree.path("")}});
  pty.expect("> ");
  // ctrl-x, ctrl-a, Z, ctrl-e, Left, q, ctrl-m; then the next line.
  pty.send(text + "\x18\x01Z\x05\x1b[Dq\rnext\r");
  pty.expect("=> Just \"Z" + text + "xqy\"");
  pty.expect("=> Just \"next\"");
  EXPECT_EQ(pty.wait(), 0);
}

} // namespace

} // namespace FrontendPtyTest
