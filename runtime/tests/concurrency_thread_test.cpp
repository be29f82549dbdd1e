// Lightweight threads, throwTo and masking.
#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Thread.hpp>

#include "kill_support.hpp"

#include <KilnTest/WaitBlocked.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ConcurrencyThreadTest {

namespace {
using namespace Kiln;
using namespace std::chrono_literals;

// What a thread ended with, reported through an MVar.
enum class Outcome { Returned, Killed, Other };

// Kills t from a new thread and returns once that thread waits in
// killThread, i.e. once the kill is queued at t. t must not reach a safe
// point that delivers before the caller lets it.
void queueKill(const ThreadId &t) {
  KilnTest::forkAndWaitUntilBlocked([=] { killThread(t); });
}

// Runs body(reached, waitForKill) on a new thread, masked from the start if
// masked is set, and kills the thread: waitForKill spins, without a runtime
// wait and so without a safe point, until the kill is queued. Gives what
// body left in reached, with ", killed" appended if the kill ended it.
std::string
reachedWhenKilled(bool masked,
                  std::function<void(std::string &, const std::function<void()> &)> body) {
  auto started = newEmptyMVar<Unit>();
  auto stage = newEmptyMVar<std::string>();
  auto go = std::make_shared<std::atomic<bool>>(false);
  auto run = [=] {
    std::string reached;
    try {
      body(reached, [&] {
        putMVar(started, Unit{});
        while (!go->load())
          std::this_thread::yield();
      });
    } catch (const ThreadKilled &) {
      reached += ", killed";
    }
    putMVar(stage, reached);
  };
  const ThreadId t = masked ? maskAsyncExceptions([&] { return forkIO(run); }) : forkIO(run);
  takeMVar(started);
  queueKill(t);
  *go = true;
  return takeMVar(stage);
}

TEST(Thread, IdsAreDistinctOrderedAndShown) {
  const ThreadId me = myThreadId();
  EXPECT_EQ(me, myThreadId());
  auto child = newEmptyMVar<ThreadId>();
  const ThreadId forked = forkIO([=] { putMVar(child, myThreadId()); });
  const ThreadId seen = takeMVar(child);
  EXPECT_EQ(forked, seen);
  EXPECT_NE(forked, me);
  EXPECT_TRUE(me < forked || forked < me);
  EXPECT_EQ(show(forked), "ThreadId " + std::to_string(forked.number()));
  EXPECT_EQ(showsPrec(11, forked), "(ThreadId " + std::to_string(forked.number()) + ")");
}

TEST(Thread, ForkInheritsMaskingState) {
  for (MaskingState s : {MaskingState::Unmasked, MaskingState::MaskedInterruptible,
                         MaskingState::MaskedUninterruptible}) {
    auto result = newEmptyMVar<MaskingState>();
    withMaskingState(s, [&] { forkIO([=] { putMVar(result, getMaskingState()); }); });
    EXPECT_EQ(takeMVar(result), s) << show(s);
  }
}

// A thread blocked in each kind of runtime wait receives a kill.
struct BlockedWait {
  const char *name;
  void (*block)();
};

class KillBlocked : public testing::TestWithParam<BlockedWait> {};

TEST_P(KillBlocked, KillReachesBlockedThread) {
  auto started = newEmptyMVar<Unit>();
  auto outcome = newEmptyMVar<Outcome>();
  auto block = GetParam().block;
  const ThreadId t = forkIO([=] {
    try {
      putMVar(started, Unit{});
      block();
      putMVar(outcome, Outcome::Returned);
    } catch (const ThreadKilled &) {
      putMVar(outcome, Outcome::Killed);
    }
  });
  takeMVar(started);
  killThread(t);
  EXPECT_EQ(takeMVar(outcome), Outcome::Killed);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, KillBlocked,
    testing::Values(BlockedWait{"takeMVar", [] { takeMVar(newEmptyMVar<int>()); }},
                    BlockedWait{"putMVar", [] { putMVar(newMVar(1), 2); }},
                    BlockedWait{"readMVar", [] { readMVar(newEmptyMVar<int>()); }},
                    BlockedWait{"threadDelay", [] { threadDelay(60'000'000); }},
                    BlockedWait{"retry",
                                [] {
                                  auto v = newTVarIO(0);
                                  atomically([&] {
                                    if (readTVar(v) == 0)
                                      retry();
                                  });
                                }},
                    BlockedWait{"interruptibleCallSemWait",
                                [] {
                                  sem_t sem;
                                  ::sem_init(&sem, 0, 0);
                                  struct Destroy {
                                    sem_t *s;
                                    ~Destroy() { ::sem_destroy(s); }
                                  } destroy{&sem};
                                  interruptibleCall([&] { return ::sem_wait(&sem); });
                                }},
                    BlockedWait{"interruptibleCallNanosleep",
                                [] {
                                  const timespec ts{60, 0};
                                  interruptibleCall([&] { return ::nanosleep(&ts, nullptr); });
                                }},
                    BlockedWait{"throwTo",
                                [] {
                                  // Throwing to a thread that never unmasks waits.
                                  auto hold = newEmptyMVar<Unit>();
                                  const ThreadId stuck = maskUninterruptible(
                                      [&] { return forkIO([=] { takeMVar(hold); }); });
                                  killThread(stuck);
                                }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Thread, InterruptibleCallGivesTheCallsResult) {
  sem_t sem;
  ASSERT_EQ(::sem_init(&sem, 0, 0), 0);
  auto started = newEmptyMVar<Unit>();
  auto result = newEmptyMVar<long>();
  forkIO([&, started, result] {
    putMVar(started, Unit{});
    putMVar(result, interruptibleCall([&] { return ::sem_wait(&sem); }));
  });
  takeMVar(started);
  ASSERT_EQ(::sem_post(&sem), 0);
  EXPECT_EQ(takeMVar(result), 0);
  int value = -1;
  ::sem_getvalue(&sem, &value);
  EXPECT_EQ(value, 0);
  errno = 0;
  EXPECT_EQ(interruptibleCall([&] { return ::sem_trywait(&sem); }), -1);
  EXPECT_EQ(errno, EAGAIN);
  ::sem_destroy(&sem);
}

// A kill that comes while the thread enters an interruptible call, at any
// moment of the entry, arrives: either the thread sees the kill queued or the
// killer sees the thread in the call and signals it.
TEST(Thread, AKillRacingTheEntryOfACallArrives) {
  sem_t sem;
  ASSERT_EQ(::sem_init(&sem, 0, 0), 0);
  for (int i = 0; i < 200; ++i) {
    auto started = newEmptyMVar<Unit>();
    auto outcome = newEmptyMVar<std::string>();
    const ThreadId t = forkIO([&, started, outcome, i] {
      try {
        putMVar(started, Unit{});
        // A spin of varying length moves the entry across the killer's steps.
        for (volatile int spin = 0; spin < (i % 30) * 50; spin = spin + 1) {
        }
        interruptibleCall([&] { return ::sem_wait(&sem); });
        putMVar(outcome, std::string("returned"));
      } catch (const ThreadKilled &) {
        putMVar(outcome, std::string("killed"));
      }
    });
    takeMVar(started);
    ASSERT_TRUE(KilnTest::killReturnsWithin(t, std::chrono::seconds(20))) << "round " << i;
    ASSERT_EQ(takeMVar(outcome), "killed") << "round " << i;
  }
  ::sem_destroy(&sem);
}

// Masked interruptibly, a thread that enters an interruptible call with a
// kill already queued wakes its killer, which then breaks the call.
TEST(Thread, AMaskedThreadEnteringACallWithAKillQueuedIsBroken) {
  sem_t sem;
  ASSERT_EQ(::sem_init(&sem, 0, 0), 0);
  auto started = newEmptyMVar<Unit>();
  auto outcome = newEmptyMVar<std::string>();
  std::atomic<bool> go{false};
  const ThreadId t = forkIO([&, started, outcome] {
    maskAsyncExceptions([&] {
      putMVar(started, Unit{});
      // Not a wait of the runtime: it would take the kill here.
      while (!go.load())
        std::this_thread::yield();
      try {
        interruptibleCall([&] { return ::sem_wait(&sem); });
        putMVar(outcome, std::string("returned"));
      } catch (const ThreadKilled &) {
        putMVar(outcome, std::string("killed"));
      }
    });
  });
  takeMVar(started);
  auto killed = newEmptyMVar<Unit>();
  KilnTest::forkAndWaitUntilBlocked([=] {
    killThread(t);
    putMVar(killed, Unit{});
  });
  go.store(true);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!tryReadMVar(killed) && std::chrono::steady_clock::now() < deadline)
    threadDelay(1000);
  if (!tryReadMVar(killed))
    ::sem_post(&sem); // lets the thread go, so that the test ends
  EXPECT_EQ(takeMVar(outcome), "killed");
  ::sem_destroy(&sem);
}

// Masked uninterruptibly, the call is not broken; the kill arrives after
// the unmask, and the token taken stays taken.
TEST(Thread, UninterruptibleCallIsNotBroken) {
  sem_t sem;
  ASSERT_EQ(::sem_init(&sem, 0, 0), 0);
  auto started = newEmptyMVar<Unit>();
  auto stage = newEmptyMVar<std::string>();
  const ThreadId t = forkIO([&, started, stage] {
    std::string reached;
    try {
      maskUninterruptible([&] {
        putMVar(started, Unit{});
        if (interruptibleCall([&] { return ::sem_wait(&sem); }) == 0)
          reached = "took a token";
      });
    } catch (const ThreadKilled &) {
      reached += ", killed";
    }
    putMVar(stage, reached);
  });
  takeMVar(started);
  auto killed = newEmptyMVar<Unit>();
  // The killer blocks in killThread until t unmasks.
  KilnTest::forkAndWaitUntilBlocked([=] {
    killThread(t);
    putMVar(killed, Unit{});
  });
  ASSERT_EQ(::sem_post(&sem), 0);
  takeMVar(killed);
  EXPECT_EQ(takeMVar(stage), "took a token, killed");
  ::sem_destroy(&sem);
}

// A thread that blocks the interrupt signal can still be broken out of an
// interruptible call, and gets its signal mask back afterwards.
TEST(Thread, InterruptibleCallIsBrokenWhenTheThreadBlocksTheSignal) {
  sem_t sem;
  ASSERT_EQ(::sem_init(&sem, 0, 0), 0);
  auto id = newEmptyMVar<ThreadId>();
  auto outcome = newEmptyMVar<std::string>();
  KilnTest::forkAndWaitUntilBlocked([&, id, outcome] {
    sigset_t urg;
    sigemptyset(&urg);
    sigaddset(&urg, SIGURG);
    ::pthread_sigmask(SIG_BLOCK, &urg, nullptr);
    putMVar(id, myThreadId());
    try {
      interruptibleCall([&] { return ::sem_wait(&sem); });
      putMVar(outcome, std::string("returned"));
    } catch (const ThreadKilled &) {
      sigset_t now;
      ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
      putMVar(outcome, std::string(sigismember(&now, SIGURG) == 1 ? "killed, still blocked"
                                                                  : "killed, unblocked"));
    }
  });
  ASSERT_TRUE(KilnTest::killReturnsWithin(takeMVar(id)));
  EXPECT_EQ(takeMVar(outcome), "killed, still blocked");
  ::sem_destroy(&sem);
}

TEST(Thread, ThrowToAnEndedThreadReturnsAtOnce) {
  auto done = newEmptyMVar<Unit>();
  const ThreadId t = forkIO([=] { putMVar(done, Unit{}); });
  takeMVar(done);
  killThread(t); // returns whether or not t has quite ended yet
  killThread(t); // now t has certainly ended
}

TEST(Thread, ThrowToWaitsUntilTheTargetEndsWhenItNeverUnmasks) {
  auto gate = newEmptyMVar<Unit>();
  auto started = newEmptyMVar<Unit>();
  const ThreadId t = maskUninterruptible([&] {
    return forkIO([=] {
      putMVar(started, Unit{});
      takeMVar(gate); // uninterruptible: the kill must not arrive here
    });
  });
  takeMVar(started);
  auto killed = newEmptyMVar<Unit>();
  forkIO([=] {
    killThread(t);
    putMVar(killed, Unit{});
  });
  threadDelay(20'000);
  EXPECT_TRUE(isEmptyMVar(killed)); // throwTo still waits
  putMVar(gate, Unit{});            // t ends without unmasking
  takeMVar(killed);
}

TEST(Thread, ThrowToItselfRaisesAtOnceEvenWhenMasked) {
  maskUninterruptible([] { EXPECT_THROW(killThread(myThreadId()), ThreadKilled); });
}

TEST(Thread, OtherExceptionEndsOnlyThatThreadAndIsReported) {
  testing::internal::CaptureStderr();
  // Uninterruptibly masked, the kill cannot arrive first; it returns once t
  // has ended.
  const ThreadId t = maskUninterruptible(
      [] { return forkIO([] { throw std::runtime_error("boom in a thread"); }); });
  killThread(t);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("boom in a thread"), std::string::npos) << err;
}

TEST(Thread, KilledThreadEndsSilently) {
  testing::internal::CaptureStderr();
  auto started = newEmptyMVar<Unit>();
  const ThreadId t = forkIO([=] {
    putMVar(started, Unit{});
    takeMVar(newEmptyMVar<int>());
  });
  takeMVar(started);
  killThread(t);
  killThread(t);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Masking. A killer thread announces itself, then kills; the target checks
// that non-blocking safe points do not deliver while masked interruptibly,
// but the first wait that blocks does.
TEST(Mask, InterruptiblyMaskedThreadReceivesKillOnlyWhenItBlocks) {
  const std::string result = reachedWhenKilled(true, [](std::string &reached, auto waitForKill) {
    reached = "start";
    waitForKill();
    auto full = newMVar(1);
    takeMVar(full); // does not block: no delivery
    putMVar(full, 2);
    yield();
    reached = "after non-blocking operations";
    takeMVar(newEmptyMVar<int>()); // blocks: the kill arrives here
    reached = "not killed";
  });
  EXPECT_EQ(result, "after non-blocking operations, killed");
}

TEST(Mask, UninterruptiblyMaskedThreadReceivesKillOnlyAfterUnmasking) {
  auto started = newEmptyMVar<Unit>();
  auto gate = newEmptyMVar<Unit>();
  auto log = newMVar(std::vector<std::string>{});
  auto note = [log](std::string s) {
    modifyMVar_(log, [&](const std::vector<std::string> &v) {
      auto w = v;
      w.push_back(std::move(s));
      return w;
    });
  };
  auto ended = newEmptyMVar<Unit>();
  const ThreadId t = forkIO([=] {
    try {
      maskUninterruptible([&] {
        putMVar(started, Unit{});
        takeMVar(gate); // blocks, but uninterruptibly
        note("passed gate");
        allowInterrupt(); // does nothing while uninterruptible
        note("still masked");
      });
      note("not killed");
    } catch (const ThreadKilled &) {
      note("killed");
    }
    putMVar(ended, Unit{});
  });
  takeMVar(started);
  auto killReturned = newEmptyMVar<Unit>();
  forkIO([=] {
    killThread(t);
    note("kill returned");
    putMVar(killReturned, Unit{});
  });
  threadDelay(20'000);
  EXPECT_TRUE(isEmptyMVar(killReturned)); // throwTo waits for the unmask
  putMVar(gate, Unit{});
  takeMVar(killReturned);
  takeMVar(ended);
  const auto entries = readMVar(log);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], "passed gate");
  EXPECT_EQ(entries[1], "still masked");
  // "killed" is noted before the thrower is told or right after: both
  // orders are fine, but the kill must have arrived on unmasking.
  EXPECT_TRUE((entries[2] == "killed" && entries[3] == "kill returned") ||
              (entries[2] == "kill returned" && entries[3] == "killed"));
}

TEST(Mask, AllowInterruptDeliversWhenMaskedInterruptibly) {
  auto started = newEmptyMVar<Unit>();
  auto outcome = newEmptyMVar<Outcome>();
  std::atomic<bool> go{false};
  const ThreadId t = maskAsyncExceptions([&] {
    return forkIO([&, started, outcome] {
      try {
        putMVar(started, Unit{});
        while (!go.load())
          std::this_thread::yield();
        for (;;)
          allowInterrupt(); // the kill arrives here
      } catch (const ThreadKilled &) {
        putMVar(outcome, Outcome::Killed);
      }
    });
  });
  takeMVar(started);
  go = true;
  killThread(t);
  EXPECT_EQ(takeMVar(outcome), Outcome::Killed);
}

TEST(Mask, ReturnToUnmaskedDelivers) {
  const std::string result = reachedWhenKilled(false, [](std::string &reached, auto waitForKill) {
    maskAsyncExceptions([&] {
      waitForKill();
      reached = "end of masked part";
    });
    reached = "after mask";
  });
  EXPECT_EQ(result, "end of masked part, killed");
}

// A thread the runtime did not start gets its control block on first use,
// and from then on its returns to the unmasked state deliver like any
// other thread's.
TEST(Mask, ForeignThreadReceivesKillOnUnmasking) {
  auto id = newEmptyMVar<ThreadId>();
  auto stage = newEmptyMVar<std::string>();
  auto go = std::make_shared<std::atomic<bool>>(false);
  std::thread foreign([=] {
    std::string reached;
    try {
      maskAsyncExceptions([&] {
        putMVar(id, myThreadId());
        while (!go->load())
          std::this_thread::yield();
        reached = "end of masked part";
      });
      reached += ", not killed";
    } catch (const ThreadKilled &) {
      reached += ", killed";
    }
    putMVar(stage, reached);
  });
  queueKill(takeMVar(id));
  *go = true;
  EXPECT_EQ(takeMVar(stage), "end of masked part, killed");
  foreign.join();
}

// Nested masking: inside, the inner state; afterwards, the outer one again,
// whether the inner action returned or threw.
struct NestedCase {
  MaskingState outer;
  MaskingState inner;
};

class NestedMask : public testing::TestWithParam<NestedCase> {};

TEST_P(NestedMask, RestoreBringsBackTheOuterState) {
  const MaskingState outer = GetParam().outer;
  const MaskingState inner = GetParam().inner;
  withMaskingState(outer, [&] {
    withMaskingState(inner, [&] {
      EXPECT_EQ(getMaskingState(), inner);
      // The restore of a nested mask: back to the state on entry, for one action.
      withMaskingState(outer, [&] { EXPECT_EQ(getMaskingState(), outer); });
      EXPECT_EQ(getMaskingState(), inner);
    });
    EXPECT_EQ(getMaskingState(), outer);
    EXPECT_THROW(withMaskingState(inner, [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(getMaskingState(), outer);
  });
  EXPECT_EQ(getMaskingState(), MaskingState::Unmasked);
}

INSTANTIATE_TEST_SUITE_P(
    States, NestedMask,
    testing::Values(
        NestedCase{MaskingState::Unmasked, MaskingState::MaskedInterruptible},
        NestedCase{MaskingState::Unmasked, MaskingState::MaskedUninterruptible},
        NestedCase{MaskingState::MaskedInterruptible, MaskingState::MaskedUninterruptible},
        NestedCase{MaskingState::MaskedInterruptible, MaskingState::Unmasked},
        NestedCase{MaskingState::MaskedUninterruptible, MaskingState::MaskedInterruptible},
        NestedCase{MaskingState::MaskedUninterruptible, MaskingState::Unmasked}));

TEST(Mask, NothingIsDeliveredWhileUnwinding) {
  const std::string result = reachedWhenKilled(false, [](std::string &reached, auto waitForKill) {
    struct Cleanup {
      std::string &reached;
      ~Cleanup() {
        // A runtime wait in a destructor during unwinding must not throw.
        auto full = newMVar(1);
        takeMVar(full);
        yield();
        reached = "cleanup done";
      }
    };
    try {
      waitForKill();
      Cleanup c{reached};
      throw std::runtime_error("first");
    } catch (const std::runtime_error &) {
      reached += ", first caught";
    }
    yield(); // the pending kill arrives at the next safe point
    reached += ", not killed";
  });
  EXPECT_EQ(result, "cleanup done, first caught, killed");
}

// A destructor runs in a noexcept context: releasing an MVar and notifying
// a wait queue there raise nothing; the pending kill arrives at the next
// safe point after the scope.
TEST(Mask, ReleasingInADestructorRaisesNothing) {
  const std::string outcome = reachedWhenKilled(false, [](std::string &reached, auto waitForKill) {
    struct Release {
      MVar<Unit> lock;
      std::mutex &m;
      WaitQueue &q;
      std::string &reached;
      ~Release() {
        putMVar(lock, Unit{});
        const std::lock_guard g(m);
        q.notifyAll();
        reached = "released";
      }
    };
    static_assert(noexcept(std::declval<WaitQueue &>().notifyAll()));
    std::mutex m;
    WaitQueue q;
    const auto lock = newMVar(Unit{});
    {
      takeMVar(lock);
      const Release release{lock, m, q, reached};
      waitForKill();
    }
    reached += ", after the scope";
    yield();
    reached += ", not killed";
  });
  EXPECT_EQ(outcome, "released, after the scope, killed");
}

// Inside a NoAsyncDelivery scope neither a return to the unmasked state, nor
// allowInterrupt, nor a wait raises anything.
TEST(Mask, NoAsyncDeliveryScopeHoldsEverySafePoint) {
  const std::string outcome = reachedWhenKilled(false, [](std::string &reached, auto waitForKill) {
    struct Stop {
      std::string &reached;
      ~Stop() {
        const NoAsyncDelivery hold;
        maskAsyncExceptions([] {});
        allowInterrupt();
        threadDelay(1000);
        reached = "stopped";
      }
    };
    {
      const Stop stop{reached};
      waitForKill();
    }
    reached += ", after the scope";
    yield();
    reached += ", not killed";
  });
  EXPECT_EQ(outcome, "stopped, after the scope, killed");
}

// The blocked thread's own processor clock stands still while it waits.
TEST(Thread, BlockedThreadUsesNoProcessorTime) {
  auto clock = newEmptyMVar<clockid_t>();
  const ThreadId t = forkIO([=] {
    clockid_t id;
    ::pthread_getcpuclockid(::pthread_self(), &id);
    putMVar(clock, id);
    takeMVar(newEmptyMVar<int>());
  });
  const clockid_t id = takeMVar(clock);
  auto cpu = [&] {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  };
  std::this_thread::sleep_for(20ms); // let it block
  const auto before = cpu();
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(cpu() - before, 5ms);
  killThread(t);
}

// Interruptible waits built by other code on WaitQueue.
TEST(WaitQueue, WaitEndsWhenNotifiedAndIsInterruptible) {
  std::mutex m;
  WaitQueue q;
  bool ready = false;
  auto result = newEmptyMVar<Outcome>();
  auto started = newEmptyMVar<Unit>();
  auto waiter = [&] {
    try {
      std::unique_lock lk(m);
      putMVar(started, Unit{});
      waitUntil(lk, q, [&] { return ready; });
      putMVar(result, Outcome::Returned);
    } catch (const ThreadKilled &) {
      putMVar(result, Outcome::Killed);
    }
  };
  const ThreadId a = forkIO(waiter);
  takeMVar(started);
  killThread(a);
  EXPECT_EQ(takeMVar(result), Outcome::Killed);

  forkIO(waiter);
  takeMVar(started);
  {
    std::lock_guard g(m);
    ready = true;
    q.notifyAll();
  }
  EXPECT_EQ(takeMVar(result), Outcome::Returned);

  std::unique_lock lk(m);
  EXPECT_FALSE(waitUntilFor(lk, q, 1ms, [] { return false; }));
}

} // namespace

namespace {
// Detached threads that are still busy with the runtime while the process
// exits must not crash it (they never touch destroyed static objects).
TEST(ThreadDeathTest, ProcessExitsCleanlyWhileThreadsAreBusy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto ping = newEmptyMVar<int>();
        auto pong = newEmptyMVar<int>();
        forkIO([=] {
          for (;;)
            putMVar(pong, takeMVar(ping));
        });
        forkIO([=] {
          for (int i = 0;; ++i) {
            putMVar(ping, i);
            takeMVar(pong);
          }
        });
        auto v = newTVarIO(0);
        for (int i = 0; i < 4; ++i)
          forkIO([=] {
            for (;;) {
              atomically([&] { writeTVar(v, readTVar(v) + 1); });
              threadDelay(1);
            }
          });
        forkIO([] { takeMVar(newEmptyMVar<int>()); });
        while (readTVarIO(v) < 100)
          yield();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
} // namespace

} // namespace ConcurrencyThreadTest
