// The signal guard of a request (withTerminalSignals) on a real
// pseudo-terminal, in this process: which dispositions it takes, that it
// leaves a program's own handler, an ignored signal and withInterrupt's
// handler alone, and that every disposition is back after each request of
// a row, however the request ends.
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "OpenPty.hpp"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace BackendSignalsTest {

namespace H = System::Console::Pelorin::Backend::Handle;
namespace P = System::Console::Pelorin::Backend::Posix;

namespace {

// KeepDispositions saves and restores only these six, so a test that changes another signal would
// leave that change behind for the tests after it.
constexpr std::array<int, 6> signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

// Its address is all that matters: the tests compare it with what handlerOf reads back, and it is
// empty so that a stray signal would do nothing.
extern "C" void ownHandler(int) {}

// The dispositions of the signals, put back as they were when the test ends.
struct KeepDispositions {
  // Indexed by signal number, hence NSIG entries for six signals; the entries of other signals
  // stay zero and are not written back.
  struct sigaction saved[NSIG] {};
  KeepDispositions() {
    for (const int s : signals)
      ::sigaction(s, nullptr, &saved[s]);
  }
  // Runs as well when an ASSERT returns early or an exception leaves the test. Tests that use a
  // pseudo-terminal declare this object first, so it is destroyed after the terminal.
  ~KeepDispositions() {
    for (const int s : signals)
      ::sigaction(s, &saved[s], nullptr);
  }
};

void setHandler(int sig, void (*handler)(int)) {
  // Zero flags mean no SA_SIGINFO, so sa_handler is the member in force.
  struct sigaction a {};
  a.sa_handler = handler;
  sigemptyset(&a.sa_mask);
  ::sigaction(sig, &a, nullptr);
}

// The null new action makes sigaction report without changing anything, so this can be called
// inside a guard.
void (*handlerOf(int sig))(int) {
  struct sigaction a {};
  ::sigaction(sig, nullptr, &a);
  return a.sa_handler;
}

using PtyPair::OpenPty;

TEST(SignalGuard, TakesTheDefaultActionsOnlyAndGivesThemBack) {
  const KeepDispositions keep;
  const OpenPty pty;
  for (const int s : signals)
    setHandler(s, SIG_DFL);
  // SIGTERM and SIGHUP leave the default just set for all six, one for a handler and one for being
  // ignored; the guard has to pass over both.
  setHandler(SIGTERM, ownHandler);
  setHandler(SIGHUP, SIG_IGN);
  // Two requests in a row, the second ending by an exception.
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE(request);
    const auto body = [&] {
      EXPECT_EQ(handlerOf(SIGTERM), ownHandler) << "a program's own handler";
      EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN) << "an ignored signal";
      // Neither default nor ignored means that some handler is installed; which one is left open.
      for (const int s : {SIGINT, SIGQUIT, SIGTSTP}) {
        EXPECT_NE(handlerOf(s), SIG_DFL) << "guarded: " << s;
        EXPECT_NE(handlerOf(s), SIG_IGN) << "guarded: " << s;
      }
      EXPECT_EQ(handlerOf(SIGCONT), SIG_DFL) << "a continue needs no handler";
      // Thrown after the checks, so both requests make them before they end.
      if (request == 1)
        throw std::runtime_error("ends the request");
    };
    if (request == 0)
      P::withTerminalSignals(
          pty.handles(), [] {}, body);
    else
      EXPECT_THROW(P::withTerminalSignals(
                       pty.handles(), [] {}, body),
                   std::runtime_error);
    // Reached after a normal return and after the exception alike, so both ways out must restore.
    for (const int s : {SIGINT, SIGQUIT, SIGTSTP, SIGCONT})
      EXPECT_EQ(handlerOf(s), SIG_DFL) << "back: " << s;
    EXPECT_EQ(handlerOf(SIGTERM), ownHandler);
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  }
}

TEST(SignalGuard, LeavesTheHandlerOfWithInterruptAlone) {
  const KeepDispositions keep;
  const OpenPty pty;
  setHandler(SIGINT, SIG_DFL);
  // The nesting order matters: the guard has to meet a SIGINT that already has a handler.
  P::withSigIntHandler([&] {
    void (*const interrupt)(int) = handlerOf(SIGINT);
    // A failure here returns from the lambda only; the check after the call still runs.
    ASSERT_NE(interrupt, SIG_DFL);
    P::withTerminalSignals(
        pty.handles(), [] {}, [&] { EXPECT_EQ(handlerOf(SIGINT), interrupt); });
    EXPECT_EQ(handlerOf(SIGINT), interrupt);
  });
  EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
}

TEST(SignalGuard, ADispositionTheProgramChangedMeanwhileStays) {
  const KeepDispositions keep;
  const OpenPty pty;
  setHandler(SIGQUIT, SIG_DFL);
  // The body replaces the handler while the guard is active. Putting back the saved SIG_DFL on the
  // way out would discard the program's choice.
  P::withTerminalSignals(
      pty.handles(), [] {}, [&] { setHandler(SIGQUIT, ownHandler); });
  EXPECT_EQ(handlerOf(SIGQUIT), ownHandler);
}

TEST(SignalGuard, NoTerminalNoGuard) {
  const KeepDispositions keep;
  setHandler(SIGTERM, SIG_DFL);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const P::Handles piped{
      P::Encoder::externalHandle(H::fdToHandle(fds[0], H::IOMode::ReadMode, "pipe", false)),
      P::Encoder::externalHandle(H::fdToHandle(fds[1], H::IOMode::WriteMode, "pipe", false)),
      [] {}};
  // Without this flag the test would pass if the body were never called.
  bool ran = false;
  P::withTerminalSignals(
      piped, [] {},
      [&] {
        ran = true;
        EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
      });
  EXPECT_TRUE(ran);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(SignalGuard, TheContinuedEvent) {
  namespace T = System::Console::Pelorin::Term;
  // A constructor without fields gets no parentheses, even at 11, the precedence of an argument in
  // Haskell's convention.
  EXPECT_EQ(Kiln::show(T::Event{T::Continued{}}), "Continued");
  EXPECT_EQ(Kiln::showsPrec(11, T::Event{T::Continued{}}), "Continued");
}

} // namespace

} // namespace BackendSignalsTest
