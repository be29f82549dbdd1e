// File-name completion in the demo at a real pseudo-terminal.
#include "PtyHarness.hpp"
#include "TempTree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace CompletionPtyTest {

namespace {

// Tab in a directory the user may not list rings the bell and the request
// goes on with the typed line. The demo runs as an unprivileged user (when
// the tests run as root), for whom a directory of mode 0311 can be entered
// and examined but not listed.
TEST(CompletionPty, TabInAnUnlistableDirectoryKeepsTheLine) {
  TempTree::Tree tree;
  tree.mkdir("locked", 0311);
  tree.write("locked/xyz", "");
  PtyHarness::Options options{24, 80, {"TERM=xterm", "HOME=/nonexistent", "BENCH_HISTFILE"}};
  options.unprivileged = true;
  PtyHarness::Pty pty({PELORIN_DEMO, "--bench"}, options);
  pty.expect("> ");
  const std::string typed = "cat " + tree.path("locked/x");
  pty.send(typed);
  pty.expect(typed);
  pty.send("\t");
  pty.expect("\a");
  pty.send("yz\r");
  pty.expect("LINE:" + typed + "yz\r\n");
  pty.expect("> ");
  pty.send("\x04");
  EXPECT_EQ(pty.wait(), 0);
}

} // namespace

} // namespace CompletionPtyTest
