// The choice of back end, at a real pseudo-terminal and without one.
#include "PtyHarness.hpp"
#include "TerminfoFixture.hpp"

#include <gtest/gtest.h>

namespace BackendChoiceTest {

namespace {

// Runs a probe program and checks from its output which style and which renderer it settles on for
// a given choice, TERM and terminfo database. choose covers the cases at a pseudo-terminal: it
// starts the probe, reads the reported style, then what was drawn between the << and >> marks, and
// last the exit status. isCapability and isDumb tell the two renderers apart by how each clears
// the screen. The cases without a terminal and with a throwing request drive the harness directly.
const std::string probe = PELORIN_BACKEND_PROBE;
const std::string xtermClear = "\x1b[H\x1b[2J";
const std::string xtermKeypadOn = "\x1b[?1h\x1b=";
const std::string xtermKeypadOff = "\x1b[?1l\x1b>";
// One blank fewer than the 80 columns that choose gives the pseudo-terminal, so this text has to
// change with that width.
const std::string dumbClear = "\r" + std::string(79, ' ') + "\r";

struct Outcome {
  std::string style;   // "terminal" or "file"
  std::string drawing; // what a request that clears the screen wrote
};

// The system's descriptions only, unless env names a TERMINFO (other tests of
// this process set one).
std::vector<std::string> withTerminfo(std::vector<std::string> env) {
  for (const auto &e : env)
    if (e.rfind("TERMINFO=", 0) == 0)
      return env;
  // The bare name, without an equals sign, is a different entry from an empty value; AtATerminal
  // likewise lists "TERM" beside "TERM=".
  env.push_back("TERMINFO");
  return env;
}

Outcome choose(std::vector<std::string> args, std::vector<std::string> env) {
  args.insert(args.begin(), {probe, "choice"});
  env = withTerminfo(std::move(env));
  PtyHarness::Pty pty(args, {.rows = 24, .cols = 80, .env = std::move(env)});
  Outcome o;
  const std::string style = pty.expect("\n");
  // Text that names neither style is kept whole, so a failed comparison shows what the probe
  // printed.
  o.style = style.find("terminal") != std::string::npos ? "terminal"
            : style.find("file") != std::string::npos   ? "file"
                                                        : style;
  // Other styles leave drawing empty, and then isCapability and isDumb both return false.
  if (o.style == "terminal") {
    pty.expect("<<");
    o.drawing = pty.expect(">>");
  }
  EXPECT_EQ(pty.wait(), 0);
  return o;
}

bool isCapability(const Outcome &o) {
  return o.drawing.find(xtermClear) != std::string::npos;
}
// The blanks alone are not enough: a single escape byte anywhere fails this, which catches
// sequences written by a failed capability set-up.
bool isDumb(const Outcome &o) {
  return o.drawing.find(dumbClear) != std::string::npos &&
         o.drawing.find("\x1b") == std::string::npos;
}

TEST(BackEndChoice, AtATerminal) {
  for (const char *choice : {"default", "terminal"}) {
    const Outcome xterm = choose({choice}, {"TERM=xterm"});
    EXPECT_EQ(xterm.style, "terminal") << choice;
    EXPECT_TRUE(isCapability(xterm)) << choice << ": " << testing::PrintToString(xterm.drawing);
    EXPECT_NE(xterm.drawing.find(xtermKeypadOn), std::string::npos);
    EXPECT_NE(xterm.drawing.find(xtermKeypadOff), std::string::npos);

    for (const char *term : {"TERM=pelorin-no-such-terminal", "TERM=dumb", "TERM=", "TERM"}) {
      const Outcome o = choose({choice}, {term});
      EXPECT_EQ(o.style, "terminal") << choice << " " << term;
      EXPECT_TRUE(isDumb(o)) << choice << " " << term << ": " << testing::PrintToString(o.drawing);
    }
  }
}

TEST(BackEndChoice, DescriptionsCompiledForTheTest) {
  const std::string terminfo = "TERMINFO=" + TerminfoFixture::directory();
  // A description without automatic margins: the dumb renderer, and nothing
  // of the failed set-up on the screen.
  const Outcome noMargins = choose({"default"}, {terminfo, "TERM=pelorin-noam"});
  EXPECT_TRUE(isDumb(noMargins)) << testing::PrintToString(noMargins.drawing);
  // An empty TERM looks up the default name, which this database makes capable.
  const Outcome empty = choose({"default"}, {terminfo, "TERM="});
  EXPECT_TRUE(isCapability(empty)) << testing::PrintToString(empty.drawing);
  const Outcome full = choose({"default"}, {terminfo, "TERM=pelorin-full"});
  EXPECT_TRUE(isCapability(full)) << testing::PrintToString(full.drawing);
}

TEST(BackEndChoice, PipesEchoAndNoTerminal) {
  EXPECT_EQ(choose({"default", "pipe-stdin"}, {"TERM=xterm"}).style, "file");
  const Outcome direct = choose({"terminal", "pipe-stdin"}, {"TERM=xterm"});
  EXPECT_EQ(direct.style, "terminal") << "the terminal device is still there";
  EXPECT_TRUE(isCapability(direct));

  EXPECT_EQ(choose({"default", "echo-off"}, {"TERM=xterm"}).style, "file");
  EXPECT_EQ(choose({"terminal", "echo-off"}, {"TERM=xterm"}).style, "terminal");

  for (const char *choice : {"default", "terminal"}) {
    // Run directly, since choose would supply a pseudo-terminal. Here even the terminal choice
    // ends in file style.
    const PtyHarness::Result r =
        PtyHarness::runWithoutTerminal({probe, "choice", choice}, "", withTerminfo({"TERM=xterm"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("style: file"), std::string::npos) << choice << ": " << r.output;
  }
}

TEST(BackEndChoice, KeypadModeSurroundsARequestThatThrows) {
  PtyHarness::Pty pty({probe, "keypad-throw"}, {.env = withTerminfo({"TERM=xterm"})});
  pty.expect("<<");
  const std::string during = pty.expect(">>");
  EXPECT_EQ(pty.wait(), 0);
  const std::size_t on = during.find(xtermKeypadOn);
  const std::size_t inRequest = during.find("in the request");
  const std::size_t off = during.find(xtermKeypadOff);
  ASSERT_NE(on, std::string::npos) << testing::PrintToString(during);
  // find gives npos, the largest value, for absent text. A missing keypad-off sequence would pass
  // the last comparison, so it is asserted here; a missing request text fails that comparison by
  // itself.
  ASSERT_NE(off, std::string::npos) << testing::PrintToString(during);
  EXPECT_LT(on, inRequest);
  EXPECT_LT(inRequest, off);
}

} // namespace

} // namespace BackendChoiceTest
