// The terminal back end at a real pseudo-terminal, through the probe program.
#include "PtyHarness.hpp"

#include <gtest/gtest.h>

namespace {

const std::string probe = PELORIN_BACKEND_PROBE;

TEST(TerminalOpeners, AtATerminal) {
  PtyHarness::Pty pty({probe, "handles"});
  pty.expect("stdinTTYHandles: yes");
  pty.expect("ttyHandles: yes");
  pty.expect("drawn on the device");
  pty.expect("descriptors left open: 0");
  pty.expect("ready for a line");
  pty.send("still here\n");
  pty.expect("stdin reads: still here");
  EXPECT_EQ(pty.wait(), 0);
}

TEST(TerminalOpeners, WithoutAControllingTerminal) {
  const PtyHarness::Result r = PtyHarness::runWithoutTerminal({probe, "handles"}, "piped\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("stdinTTYHandles: no\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("ttyHandles: no\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("descriptors left open: 0\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("stdin reads: piped\n"), std::string::npos) << r.output;
}

} // namespace
