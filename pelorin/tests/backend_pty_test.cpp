// The terminal back end at a real pseudo-terminal, through the probe program.
#include "PtyHarness.hpp"

#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <termios.h>

namespace BackendPtyTest {

namespace {

// The path comes from a macro that must be defined when this is compiled. The argument after it
// picks the scenario the program runs.
const std::string probe = PELORIN_BACKEND_PROBE;

TEST(TerminalOpeners, AtATerminal) {
  PtyHarness::Pty pty({probe, "handles"});
  pty.expect("stdinTTYHandles: yes");
  pty.expect("ttyHandles: yes");
  pty.expect("drawn on the device");
  pty.expect("descriptors left open: 0");
  pty.expect("ready for a line");
  // Sent only after the handles were tried and the open descriptors counted, so the reply shows
  // that standard input still works afterwards.
  pty.send("still here\n");
  pty.expect("stdin reads: still here");
  EXPECT_EQ(pty.wait(), 0);
}

TEST(TerminalOpeners, WithoutAControllingTerminal) {
  // The output is examined after the run has ended, so these checks look for each line without
  // regard to order.
  const PtyHarness::Result r = PtyHarness::runWithoutTerminal({probe, "handles"}, "piped\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("stdinTTYHandles: no\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("ttyHandles: no\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("descriptors left open: 0\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("stdin reads: piped\n"), std::string::npos) << r.output;
}

namespace T = System::Console::Pelorin::Term;
namespace K = System::Console::Pelorin::Key;

std::string eventLine(std::vector<K::Key> keys) {
  // The text is made with the same show as the keys' own form, and one event holds the whole
  // block. Keys split over two events would therefore not match.
  return "event: " + Kiln::show(T::Event{T::KeyInput{std::move(keys)}});
}

TEST(PosixBackEnd, KeysArriveInBlocksAndResizesAsEvents) {
  PtyHarness::Pty pty({probe, "events"});
  pty.expect("reading keys");
  pty.send("abc"); // a paste: one block
  pty.expect(eventLine({K::simpleChar(U'a'), K::simpleChar(U'b'), K::simpleChar(U'c')}));
  pty.send("\x1b[A");
  pty.expect(eventLine({K::simpleKey(K::UpKey)}));
  pty.send("\x1b"); // alone: decoded at once, without waiting for more
  pty.expect(eventLine({K::simpleChar(0x1B)}));
  pty.resize(30, 100);
  // The first resize must be seen before the second is made: pending signals of one kind merge,
  // and two quick resizes could give a single event.
  pty.expect("event: WindowResize");
  pty.resize(31, 101);
  pty.expect("event: WindowResize");
  pty.send("q");
  pty.expect("done");
  EXPECT_EQ(pty.wait(), 0);
}

TEST(PosixBackEnd, TheInterruptKeyInsideTheWrapper) {
  PtyHarness::Pty pty({probe, "interrupt"});
  pty.expect("waiting");
  // The byte of Ctrl-C, which the terminal turns into an interrupt signal.
  pty.send("\x03");
  pty.expect("Interrupt");
  // The program must be waiting again before the next press, which then shows that an interrupt
  // can be handled more than once.
  pty.expect("waiting");
  pty.send("\x03");
  pty.expect("Interrupt");
  pty.expect("waiting");
  pty.send("x");
  pty.expect(eventLine({K::simpleChar(U'x')}));
  EXPECT_EQ(pty.wait(), 0);
  // The waits above only prove that there are at least two. Counting over the whole output also
  // catches a press reported twice.
  std::size_t interrupts = 0;
  for (std::size_t at = pty.output().find("Interrupt"); at != std::string::npos;
       at = pty.output().find("Interrupt", at + 1))
    ++interrupts;
  EXPECT_EQ(interrupts, 2u) << "one Interrupt per key press";
}

TEST(PosixBackEnd, TheInterruptKeyWithTheFileBackEnd) {
  PtyHarness::Pty pty({probe, "file-interrupt"});
  pty.expect("reading a line");
  pty.send("\x03");
  pty.expect("Interrupt");
  EXPECT_EQ(pty.wait(), 0);
}

TEST(PosixBackEnd, ExternalPrintsAreWrittenWhenTheBackEndCloses) {
  PtyHarness::Pty pty({probe, "close-prints"});
  // The print, with its line ending, has to reach the terminal before the program says it has
  // closed.
  pty.expect("printed at close\r\n");
  pty.expect("closed");
  EXPECT_EQ(pty.wait(), 0);
}

TEST(PosixBackEnd, SettingsAreRestoredAfterAFailedRequest) {
  PtyHarness::Pty pty({probe, "restore"});
  pty.expect("in a request that throws");
  pty.expect("same after a throw");
  pty.expect("in a request for an interrupt");
  pty.send("\x03");
  pty.expect("same after an interrupt");
  EXPECT_EQ(pty.wait(), 0);
  // Looks through the whole output, so a difference reported at any point fails the test even when
  // the expected lines came too.
  EXPECT_EQ(pty.output().find("changed"), std::string::npos) << pty.output();
}

TEST(PosixBackEnd, AnInterruptOutsideTheWrapperLeavesTheTerminalEchoing) {
  PtyHarness::Pty pty({probe, "sigint-default"});
  pty.expect("reading keys");
  termios during{};
  // Asked at the master, which shows the settings the program made at its own end.
  ASSERT_EQ(::tcgetattr(pty.master(), &during), 0);
  // During a request keys are neither echoed nor held back until a line is complete.
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
  pty.send("\x03");
  // 128 + SIGINT is 130, the shell's way to report a process ended by that signal, so the program
  // did not exit normally.
  EXPECT_EQ(pty.wait(), 128 + SIGINT) << "the signal has its usual effect";
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.master(), &after), 0);
  // Both flags must be on again, although the signal ended the program. The cast gives both sides
  // the same unsigned type.
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON), tcflag_t(ECHO | ICANON));
}

TEST(PosixBackEnd, AHangUpEndsTheRequestWithAnErrorEvent) {
  PtyHarness::Pty pty({probe, "hangup"});
  pty.expect("reading keys");
  pty.hangUp();
  // A death by the hang-up signal would follow the 128 + signal pattern and give 129, so 3 means
  // that the program ended by its own exit.
  EXPECT_EQ(pty.wait(), 3);
}

TEST(PosixBackEnd, KeysTypedWhileTheRequestIsBusyStayInTheTerminalUntilItWaits) {
  PtyHarness::Pty pty({probe, "busy-between-waits"});
  pty.expect("reading keys");
  pty.send("a");
  pty.expect(eventLine({K::simpleChar(U'a')}));
  // Waiting for this line makes sure that xyz arrives while the request is not waiting for input.
  pty.expect("busy");
  pty.send("xyz");
  // All three characters are still in the terminal's queue, so the back end has not read ahead.
  pty.expect("left in the terminal: 3");
  // Read at the next wait, as one block.
  pty.expect(eventLine({K::simpleChar(U'x'), K::simpleChar(U'y'), K::simpleChar(U'z')}));
  EXPECT_EQ(pty.wait(), 0);
}

TEST(PosixBackEnd, AResizeBetweenRequestsQueuesNothing) {
  PtyHarness::Pty pty({probe, "between-requests"});
  pty.expect("request 1");
  pty.send("a");
  pty.expect(eventLine({K::simpleChar(U'a')}));
  pty.expect("between requests");
  pty.resize(40, 120);
  // Lets the program go on to its second request, and comes after the resize so that the size has
  // changed before that request starts.
  pty.send("go\n");
  pty.expect("request 2");
  pty.send("b");
  // A queued resize would be reported ahead of the key, so the text returned up to the event for b
  // is where it would show.
  const std::string rest = pty.expect(eventLine({K::simpleChar(U'b')}));
  EXPECT_EQ(rest.find("WindowResize"), std::string::npos) << rest;
  EXPECT_EQ(pty.wait(), 0);
}

} // namespace

} // namespace BackendPtyTest
