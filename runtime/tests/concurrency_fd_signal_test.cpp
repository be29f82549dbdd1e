// Descriptor waits and signal handlers.
#include <Kiln/FdWait.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Signal.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace ConcurrencyFdSignalTest {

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

// Fills the pipe of a non-blocking write end until a write would block.
void fill(int writeEnd) {
  ASSERT_EQ(::fcntl(writeEnd, F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  while (::write(writeEnd, block.data(), block.size()) > 0) {
  }
}

// atomicallyOrRead: one thread waiting for a queue and a descriptor.
std::optional<int> takeOrRead(int fd, const TQueue<int> &q) {
  return atomicallyOrRead(fd, [&] { return tryReadTQueue(q); });
}

// A kill reaches a thread waiting to read from an empty pipe, one waiting
// to write into a full one, and one waiting for an empty queue or input.
struct WaitCase {
  const char *name;
  bool write;
  void (*wait)(int fd);
};

class KillWaiting : public testing::TestWithParam<WaitCase> {};

TEST_P(KillWaiting, ReachesTheThread) {
  Pipe p;
  const WaitCase c = GetParam();
  if (c.write)
    fill(p.fd[1]);
  auto started = newEmptyMVar<Unit>();
  auto outcome = newEmptyMVar<std::string>();
  const int fd = c.write ? p.fd[1] : p.fd[0];
  const ThreadId t = forkIO([=] {
    try {
      putMVar(started, Unit{});
      c.wait(fd);
      putMVar(outcome, std::string("returned"));
    } catch (const ThreadKilled &) {
      putMVar(outcome, std::string("killed"));
    }
  });
  takeMVar(started);
  killThread(t);
  EXPECT_EQ(takeMVar(outcome), "killed");
}

INSTANTIATE_TEST_SUITE_P(Directions, KillWaiting,
                         testing::Values(WaitCase{"Read", false, threadWaitRead},
                                         WaitCase{"Write", true, threadWaitWrite},
                                         WaitCase{"QueueOrRead", false,
                                                  [](int fd) {
                                                    (void)takeOrRead(fd, newTQueueIO<int>());
                                                  }}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(AtomicallyOrRead, AQueuedValueComesFirstEvenWithInputWaiting) {
  Pipe p;
  const auto q = newTQueueIO<int>();
  atomically([&] { writeTQueue(q, 7); });
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_EQ(takeOrRead(p.fd[0], q), std::optional<int>(7));
  EXPECT_EQ(takeOrRead(p.fd[0], q), std::nullopt);
}

TEST(AtomicallyOrRead, InputFromAnotherThreadEndsTheWaitWithNothing) {
  Pipe p;
  const auto q = newTQueueIO<int>();
  const int writeEnd = p.fd[1];
  auto written = newEmptyMVar<Unit>();
  forkIO([=] {
    threadDelay(20'000);
    (void)::write(writeEnd, "x", 1);
    putMVar(written, Unit{});
  });
  EXPECT_EQ(takeOrRead(p.fd[0], q), std::nullopt);
  EXPECT_TRUE(atomically([&] { return isEmptyTQueue(q); }));
  // The pipe is closed only after the writer is done with it.
  takeMVar(written);
}

TEST(AtomicallyOrRead, ACommitFromAnotherThreadEndsTheWaitWithItsValue) {
  Pipe p;
  const auto q = newTQueueIO<int>();
  const auto other = newTVarIO(0);
  forkIO([=] {
    threadDelay(10'000);
    // A commit to a variable the waiter did not read leaves it waiting.
    atomically([&] { writeTVar(other, 1); });
    threadDelay(10'000);
    atomically([&] { writeTQueue(q, 3); });
  });
  EXPECT_EQ(takeOrRead(p.fd[0], q), std::optional<int>(3));
  // The descriptor was never readable, and the wait left no waiter behind:
  // a later wait ends on input alone.
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_EQ(takeOrRead(p.fd[0], q), std::nullopt);
}

TEST(AtomicallyOrRead, ARetryWaitsAndGivingNothingDropsTheWrites) {
  Pipe p;
  const auto ready = newTVarIO(false);
  const auto writes = newTVarIO(0);
  forkIO([=] {
    threadDelay(10'000);
    atomically([&] { writeTVar(ready, true); });
  });
  const auto got = atomicallyOrRead(p.fd[0], [&]() -> std::optional<int> {
    writeTVar(writes, readTVar(writes) + 1);
    if (!readTVar(ready))
      retry();
    return readTVar(writes);
  });
  EXPECT_EQ(got, std::optional<int>(1)) << "the first run's write was dropped";
  EXPECT_EQ(atomically([&] { return readTVar(writes); }), 1);
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_EQ(atomicallyOrRead(p.fd[0],
                             [&]() -> std::optional<int> {
                               writeTVar(writes, 100);
                               return std::nullopt;
                             }),
            std::nullopt);
  EXPECT_EQ(atomically([&] { return readTVar(writes); }), 1);
}

// Under a commit watch, a descriptor wait ends at a commit of another
// thread that writes, and only then: the thread's own commits and commits
// that write nothing leave it waiting. Without the watch, commits pass it
// by; input ends the wait either way. The wait records the step of the
// other thread that ended it.
TEST(CommitWatch, AnotherThreadsWritingCommitEndsTheWait) {
  for (const bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "watched" : "not watched");
    Pipe p;
    const auto v = newTVarIO(0);
    const auto waiting = newEmptyMVar<Unit>();
    const auto outcome = newEmptyMVar<std::string>();
    std::atomic<int> step{0};
    forkIO([&] {
      std::optional<detail::CommitWatch> w;
      if (watch)
        w.emplace();
      atomically([&] { writeTVar(v, readTVar(v) + 1); });
      putMVar(waiting, Unit{});
      const bool input = detail::waitReadableOrWoken(p.fd[0]);
      putMVar(outcome, (input ? "input at " : "woken at ") + std::to_string(step.load()));
    });
    takeMVar(waiting);
    threadDelay(20'000);
    atomically([&] { (void)readTVar(v); });
    step = 1;
    threadDelay(20'000);
    step = 2;
    atomically([&] { writeTVar(v, 10); });
    threadDelay(20'000);
    step = 3;
    ASSERT_EQ(::write(p.fd[1], ".", 1), 1);
    EXPECT_EQ(takeMVar(outcome), watch ? "woken at 2" : "input at 3");
  }
}

TEST(AtomicallyOrRead, EndOfInputAndAnInvalidDescriptor) {
  Pipe p;
  const auto q = newTQueueIO<int>();
  p.closeWrite();
  EXPECT_EQ(takeOrRead(p.fd[0], q), std::nullopt);
  EXPECT_THROW(takeOrRead(-1, q), IOError);
}

// The number of eventfds the process has open.
std::size_t eventFds() {
  std::size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string() == "anon_inode:[eventfd]")
      ++n;
  }
  return n;
}

// A thread's wake-up descriptor is closed when the thread ends, not when the
// last handle to the thread goes. Run in a process of its own, where no
// other thread opens or closes descriptors meanwhile.
TEST(FdWaitDeathTest, AnEndedThreadsWakeUpDescriptorIsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Pipe p;
        const int readEnd = p.fd[0];
        auto waited = newEmptyMVar<Unit>();
        auto end = newEmptyMVar<Unit>();
        const std::size_t before = eventFds();
        // Uninterruptibly masked, the kill below cannot arrive: killThread
        // returns once the thread has ended.
        const ThreadId t = maskUninterruptible([&] {
          return forkIO([=] {
            threadWaitReadTimeout(readEnd, 1ms); // makes the descriptor
            putMVar(waited, Unit{});
            takeMVar(end);
          });
        });
        takeMVar(waited);
        const std::size_t during = eventFds();
        putMVar(end, Unit{});
        killThread(t);
        const std::size_t after = eventFds();
        std::fprintf(stderr, "eventfds: %zu %zu %zu\n", before, during, after);
        std::exit(during == before + 1 && after == before ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A write waits while the pipe is full and returns once there is room; a
// closed read end makes the write fail at once (it would not block).
TEST(FdWait, WriteWaitsForRoom) {
  Pipe p;
  EXPECT_TRUE(threadWaitWriteTimeout(p.fd[1], 0us));
  fill(p.fd[1]);
  EXPECT_FALSE(threadWaitWriteTimeout(p.fd[1], 1ms));
  auto woke = newEmptyMVar<Unit>();
  const int writeEnd = p.fd[1];
  forkIO([=] {
    threadWaitWrite(writeEnd);
    putMVar(woke, Unit{});
  });
  std::string drained(1 << 20, '\0');
  ASSERT_GT(::read(p.fd[0], drained.data(), drained.size()), 0);
  takeMVar(woke);
  p.closeRead();
  EXPECT_TRUE(threadWaitWriteTimeout(p.fd[1], 1s));
  EXPECT_THROW(threadWaitWrite(1 << 24), IOError);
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

} // namespace ConcurrencyFdSignalTest
