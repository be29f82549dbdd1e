// withInterrupt with the interrupt signal raised in the process: one
// Interrupt per signal to the waiting thread, nesting, and the signal's
// previous handling back afterwards.
#include <System/Console/Pelorin.hpp>
#include <System/Console/Pelorin/Backend/Handle.hpp>

#include "BackendHelpers.hpp"

#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace FrontendInterruptTest {

namespace {

namespace P = System::Console::Pelorin;
namespace H = System::Console::Pelorin::Backend::Handle;

// An input context reading plainly from a pipe: its interrupt wrapper is
// the POSIX back ends' own.
template <class F> void withPlainContext(F body) {
  BackendHelpers::Pipe pipe;
  const H::Handle in = H::fdToHandle(pipe.r, H::IOMode::ReadMode, "pipe", false);
  P::runInputTBehaviorWithPrefs(P::useFileHandle(in), P::defaultPrefs, P::defaultSettings, body);
}

// Waits until an asynchronous exception arrives.
[[noreturn]] void waitForever() {
  const auto never = Kiln::newEmptyMVar<Kiln::Unit>();
  Kiln::takeMVar(never);
  throw std::logic_error("an empty mailbox gave a value");
}

// A C handler of our own, to see that it is the one in place.
volatile std::sig_atomic_t ownHandlerRan = 0;
void ownHandler(int) {
  ownHandlerRan = ownHandlerRan + 1;
}

struct OwnSigint {
  struct sigaction previous {};
  OwnSigint() {
    struct sigaction sa {};
    sa.sa_handler = ownHandler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &previous);
  }
  ~OwnSigint() { ::sigaction(SIGINT, &previous, nullptr); }
  static void (*current())(int) {
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
  }
};

TEST(FrontendInterrupt, EachSignalInterruptsTheWaitingAction) {
  const OwnSigint own;
  withPlainContext([&](const P::InputT::InputT &in) {
    int interrupts = 0;
    P::withInterrupt(in, [&] {
      for (int i = 0; i < 3; ++i)
        P::handleInterrupt([&] { ++interrupts; },
                           [&] {
                             std::raise(SIGINT);
                             waitForever();
                           });
    });
    EXPECT_EQ(interrupts, 3);
  });
  EXPECT_EQ(OwnSigint::current(), &ownHandler);
  std::raise(SIGINT);
  EXPECT_EQ(ownHandlerRan, 1);
  ownHandlerRan = 0;
}

TEST(FrontendInterrupt, NestedWrappersRestoreTheOuterOne) {
  const OwnSigint own;
  withPlainContext([&](const P::InputT::InputT &in) {
    std::vector<std::string> seen;
    P::withInterrupt(in, [&] {
      P::handleInterrupt([&] { seen.push_back("inner"); },
                         [&] {
                           P::withInterrupt(in, [&] {
                             std::raise(SIGINT);
                             waitForever();
                           });
                         });
      // The inner handler is gone; the outer one throws to this thread.
      P::handleInterrupt([&] { seen.push_back("outer"); },
                         [&] {
                           std::raise(SIGINT);
                           waitForever();
                         });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"inner", "outer"}));
  });
  EXPECT_EQ(OwnSigint::current(), &ownHandler);
}

TEST(FrontendInterrupt, TheOldHandlingIsBackAfterAnException) {
  const OwnSigint own;
  withPlainContext([&](const P::InputT::InputT &in) {
    EXPECT_THROW(P::withInterrupt(in, [] { throw std::runtime_error("out"); }), std::runtime_error);
    EXPECT_EQ(OwnSigint::current(), &ownHandler);
    // An Interrupt that leaves withInterrupt restores it too.
    EXPECT_THROW(P::withInterrupt(in,
                                  [] {
                                    std::raise(SIGINT);
                                    waitForever();
                                  }),
                 P::Interrupt);
    EXPECT_EQ(OwnSigint::current(), &ownHandler);
  });
  std::raise(SIGINT);
  EXPECT_EQ(ownHandlerRan, 1);
  ownHandlerRan = 0;
}

TEST(FrontendInterrupt, WithInterruptGivesTheActionsResult) {
  withPlainContext(
      [&](const P::InputT::InputT &in) { EXPECT_EQ(P::withInterrupt(in, [] { return 42; }), 42); });
}

} // namespace

} // namespace FrontendInterruptTest
