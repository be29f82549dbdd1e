// A program reading lines through runInputT at a real pseudo-terminal and
// from a pipe: the back end's style, the preferences file, the history file,
// and the terminal's settings after a run that threw.
#include "PtyHarness.hpp"
#include "TempTree.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace InputtPtyTest {

namespace {

const std::string reader = PELORIN_INPUTT_READER;

std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i)
    s += "l" + std::to_string(i) + "\n";
  return s;
}

// The settings of the pseudo-terminal, read through its master side.
termios settingsOf(const PtyHarness::Pty &pty) {
  termios t{};
  EXPECT_EQ(::tcgetattr(pty.master(), &t), 0) << std::strerror(errno);
  return t;
}

bool sameSettings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(InputTAtATerminal, ReadsThePreferencesAndWritesTheHistoryAtTheEnd) {
  TempTree::Tree tree;
  tree.mkdir("home");
  tree.write("home/.pelorin", "maxhistorysize: Just 3\n");
  tree.write("history", numbered(1, 5));
  PtyHarness::Pty pty({reader, "--history", tree.path("history")},
                      {.rows = 24, .cols = 80, .env = {"HOME=" + tree.path("home"), "TERM=xterm"}});
  pty.expect("style: terminal max: Just 3");
  pty.expect("> ");
  pty.send("hello\r");
  pty.expect("LINE:hello");
  pty.expect("> ");
  // Up recalls the line just added, ahead of the file's lines.
  pty.send("\x1b[A\r");
  pty.expect("LINE:hello");
  pty.expect("> ");
  pty.send("\x04");
  pty.expect("end");
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_EQ(tree.read("history"), "hello\nhello\nl1\n");
}

// The settings a new pseudo-terminal starts with.
termios freshSettings() {
  int master = -1, slave = -1;
  termios t{};
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
  EXPECT_EQ(::tcgetattr(slave, &t), 0);
  ::close(slave);
  ::close(master);
  return t;
}

TEST(InputTAtATerminal, ARunThatThrewLeavesTheTerminalAsItWas) {
  TempTree::Tree tree;
  PtyHarness::Pty pty({reader, "--throw", "--history", tree.path("history")},
                      {.rows = 24, .cols = 80, .env = {"HOME=" + tree.path("home"), "TERM=xterm"}});
  pty.expect("style: terminal");
  pty.expect("> ");
  pty.send("x\r");
  pty.expect("threw");
  EXPECT_EQ(pty.wait(), 3);
  const termios after = settingsOf(pty);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_TRUE(sameSettings(freshSettings(), after));
  // The history was written on the way out.
  EXPECT_EQ(tree.read("history"), "x\n");
}

TEST(InputTWithoutATerminal, PipedInputIsFileStyleAndIgnoresThePreferences) {
  TempTree::Tree tree;
  tree.mkdir("home");
  tree.write("home/.pelorin", "maxhistorysize: Just 3\n");
  tree.write("history", numbered(1, 5));
  const PtyHarness::Result r = PtyHarness::runWithoutTerminal(
      {reader, "--history", tree.path("history")}, "a\nb\n", {"HOME=" + tree.path("home")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "style: file max: Just 100\n> LINE:a\n> LINE:b\n> end\n");
  EXPECT_EQ(tree.read("history"), "b\na\n" + numbered(1, 5));
}

} // namespace

} // namespace InputtPtyTest
