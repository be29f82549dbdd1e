// Descriptor waits and signal handlers.
#include <Kiln/FdWait.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Signal.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {
using namespace Kiln;
using namespace std::chrono_literals;

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (fd[0] >= 0)
      ::close(fd[0]);
    fd[0] = -1;
  }
  void closeWrite() {
    if (fd[1] >= 0)
      ::close(fd[1]);
    fd[1] = -1;
  }
  int fd[2] = {-1, -1};
};

TEST(FdWait, ReturnsWhenInputArrives) {
  Pipe p;
  auto started = newEmptyMVar<Unit>();
  auto woke = newEmptyMVar<Unit>();
  const int readEnd = p.fd[0];
  forkIO([=] {
    putMVar(started, Unit{});
    threadWaitRead(readEnd);
    putMVar(woke, Unit{});
  });
  takeMVar(started);
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  takeMVar(woke);
}

TEST(FdWait, TimeoutAndEndOfInput) {
  Pipe p;
  EXPECT_FALSE(threadWaitReadTimeout(p.fd[0], 1ms));
  EXPECT_FALSE(threadWaitReadTimeout(p.fd[0], -5ms));
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_TRUE(threadWaitReadTimeout(p.fd[0], 0us));
  char c;
  ASSERT_EQ(::read(p.fd[0], &c, 1), 1);
  p.closeWrite(); // end of input: a read would not block
  EXPECT_TRUE(threadWaitReadTimeout(p.fd[0], 1s));
  threadWaitRead(p.fd[0]);
}

TEST(FdWait, InvalidDescriptorIsAnIOError) {
  // Far beyond any open descriptor (a just-closed number could be reused by
  // the wait's own wake-up descriptor).
  EXPECT_THROW(threadWaitRead(1 << 24), IOError);
  EXPECT_THROW(threadWaitReadTimeout(-1, 1ms), IOError);
}

TEST(FdWait, KillReachesAThreadWaitingOnADescriptor) {
  Pipe p;
  auto started = newEmptyMVar<Unit>();
  auto outcome = newEmptyMVar<std::string>();
  const int readEnd = p.fd[0];
  const ThreadId t = forkIO([=] {
    try {
      putMVar(started, Unit{});
      threadWaitRead(readEnd);
      putMVar(outcome, std::string("returned"));
    } catch (const ThreadKilled &) {
      putMVar(outcome, std::string("killed"));
    }
  });
  takeMVar(started);
  killThread(t);
  EXPECT_EQ(takeMVar(outcome), "killed");
}

// The process's own handler, to see that it is back afterwards.
std::atomic<int> ownHandlerCalls{0};
extern "C" void ownHandler(int) {
  ++ownHandlerCalls;
}

class SignalHandler : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    struct sigaction sa {};
    sa.sa_handler = ownHandler;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(::sigaction(GetParam(), &sa, &saved_), 0);
    ownHandlerCalls = 0;
  }
  void TearDown() override { ::sigaction(GetParam(), &saved_, nullptr); }
  static void (*currentHandler(int sig))(int) {
    struct sigaction sa {};
    ::sigaction(sig, nullptr, &sa);
    return sa.sa_handler;
  }
  struct sigaction saved_ {};
};

TEST_P(SignalHandler, ActionRunsInANewThreadAndThePreviousHandlerComesBack) {
  const int sig = GetParam();
  auto ran = newEmptyMVar<ThreadId>();
  const PreviousHandler prev = installHandler(sig, [=] { putMVar(ran, myThreadId()); });
  EXPECT_NE(currentHandler(sig), &ownHandler);
  ASSERT_EQ(::raise(sig), 0);
  const ThreadId first = takeMVar(ran);
  ASSERT_EQ(::raise(sig), 0);
  const ThreadId second = takeMVar(ran);
  EXPECT_NE(first, myThreadId());
  EXPECT_NE(first, second); // a new thread for each signal
  EXPECT_EQ(ownHandlerCalls.load(), 0);

  restoreHandler(prev);
  EXPECT_EQ(currentHandler(sig), &ownHandler);
  ASSERT_EQ(::raise(sig), 0);
  EXPECT_EQ(ownHandlerCalls.load(), 1);
  EXPECT_TRUE(isEmptyMVar(ran));
}

TEST_P(SignalHandler, NestedInstallsRestoreInOrder) {
  const int sig = GetParam();
  auto ran = newEmptyMVar<std::string>();
  const PreviousHandler outer = installHandler(sig, [=] { putMVar(ran, std::string("outer")); });
  const PreviousHandler inner = installHandler(sig, [=] { putMVar(ran, std::string("inner")); });
  ASSERT_EQ(::raise(sig), 0);
  EXPECT_EQ(takeMVar(ran), "inner");
  restoreHandler(inner);
  ASSERT_EQ(::raise(sig), 0);
  EXPECT_EQ(takeMVar(ran), "outer");
  restoreHandler(outer);
  EXPECT_EQ(currentHandler(sig), &ownHandler);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalHandler, testing::Values(SIGINT, SIGWINCH),
                         [](const auto &row) {
                           return std::string(row.param == SIGINT ? "SIGINT" : "SIGWINCH");
                         });

// The way the interrupt key is used: the action throws to a registered thread.
struct Interrupted : AsyncException {
  std::string showsPrec(int) const override { return "Interrupted"; }
};

TEST(Signal, ActionCanInterruptTheInstallingThread) {
  const ThreadId me = myThreadId();
  const PreviousHandler prev = installHandler(SIGINT, [me] { throwTo(me, Interrupted()); });
  bool interrupted = false;
  try {
    ASSERT_EQ(::raise(SIGINT), 0);
    takeMVar(newEmptyMVar<int>()); // blocks until the interrupt arrives
  } catch (const Interrupted &) {
    interrupted = true;
  }
  restoreHandler(prev);
  EXPECT_TRUE(interrupted);
}

TEST(Signal, InvalidSignalIsAnIOError) {
  EXPECT_THROW((void)installHandler(0, [] {}), IOError);
  EXPECT_THROW((void)installHandler(SIGKILL, [] {}), IOError);
}

} // namespace
