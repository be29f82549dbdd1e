// Waits in a thread of their own that another thread can interrupt, and
// the acquire-use-release step of AbstractSem.
#include "Support.hpp"

#include <System/Semaphore.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/Thread.hpp>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace InterruptibleTest {

namespace {

namespace C = Control::Monad::Catch;
namespace S = System::Semaphore;
using QuorwellTest::RunNames;
using Outcome = C::Either<Kiln::SomeException, bool>;

// What a wait handed its callback, as a word.
std::string describe(const Outcome &o) {
  if (o.isRight())
    return o.right() ? "true" : "false";
  if (Kiln::fromException<Kiln::ThreadKilled>(o.left()))
    return "killed";
  return "other: " + o.left().show();
}

// A callback that counts its calls and hands each outcome over.
struct Callback {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  Kiln::MVar<std::string> outcomes = Kiln::newEmptyMVar<std::string>();
  std::function<void(Outcome)> operator()() const {
    return [calls = calls, outcomes = outcomes](Outcome o) {
      ++*calls;
      Kiln::putMVar(outcomes, describe(o));
    };
  }
};

// The kill ends the wait with no token taken, whether it reaches the thread
// in its wait or before the wait has begun; the callback runs once.
TEST(InterruptibleWait, InterruptEndsTheWaitWithoutAToken) {
  for (const bool waitUntilAsleep : {true, false}) {
    SCOPED_TRACE(waitUntilAsleep ? "asleep in the wait" : "at once");
    RunNames names;
    const S::Semaphore s = S::createSemaphore(names.make("interrupt"), 0);
    const Callback cb;
    const auto before = QuorwellTest::threadIds();
    const S::WaitId w = S::forkWaitOnSemaphoreInterruptible(s, cb());
    if (waitUntilAsleep)
      QuorwellTest::waitUntilNewThreadSleeps(before);
    S::interruptWaitOnSemaphore(w);
    EXPECT_EQ(Kiln::takeMVar(cb.outcomes), "killed");
    // Returns once the thread has ended: the callback has returned.
    S::interruptWaitOnSemaphore(w);
    EXPECT_EQ(*cb.calls, 1);
    EXPECT_EQ(S::getSemaphoreValue(s), 0);
    S::releaseSemaphore(s, 1);
    EXPECT_EQ(S::getSemaphoreValue(s), 1);
  }
}

TEST(InterruptibleWait, ReleaseWakesTheWaiter) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("wake"), 0);
  const Callback cb;
  const auto before = QuorwellTest::threadIds();
  const S::WaitId w = S::forkWaitOnSemaphoreInterruptible(s, cb());
  QuorwellTest::waitUntilNewThreadSleeps(before);
  Kiln::forkIO([s] { S::releaseSemaphore(s, 1); });
  EXPECT_EQ(Kiln::takeMVar(cb.outcomes), "true");
  S::interruptWaitOnSemaphore(w);
  EXPECT_EQ(*cb.calls, 1);
  EXPECT_EQ(S::getSemaphoreValue(s), 0);
}

// The waiting thread runs masked: interruptibly when its creator is not
// masked, in its creator's state otherwise.
TEST(InterruptibleWait, CallbackRunsMasked) {
  using M = Kiln::MaskingState;
  const struct {
    M caller;
    M callback;
  } cases[] = {{M::Unmasked, M::MaskedInterruptible},
               {M::MaskedInterruptible, M::MaskedInterruptible},
               {M::MaskedUninterruptible, M::MaskedUninterruptible}};
  for (const auto &c : cases) {
    RunNames names;
    const S::Semaphore s = S::createSemaphore(names.make("masked"), 1);
    auto seen = Kiln::newEmptyMVar<M>();
    Kiln::withMaskingState(c.caller, [&] {
      S::forkWaitOnSemaphoreInterruptible(s, [seen](Outcome o) {
        EXPECT_EQ(describe(o), "true");
        Kiln::putMVar(seen, Kiln::getMaskingState());
      });
    });
    EXPECT_EQ(Kiln::takeMVar(seen), c.callback) << Kiln::show(c.caller);
  }
}

// An exception from the callback ends that waiting thread only: it is
// reported, and the process and other waits go on.
TEST(InterruptibleWait, ThrowingCallbackEndsOnlyItsThread) {
  RunNames names;
  const S::Semaphore first = S::createSemaphore(names.make("throwing"), 1);
  const S::Semaphore second = S::createSemaphore(names.make("after"), 0);

  const Callback other;
  const auto before = QuorwellTest::threadIds();
  const S::WaitId running = S::forkWaitOnSemaphoreInterruptible(second, other());
  QuorwellTest::waitUntilNewThreadSleeps(before);

  testing::internal::CaptureStderr();
  auto reached = Kiln::newEmptyMVar<bool>();
  const S::WaitId throwing = S::forkWaitOnSemaphoreInterruptible(first, [reached](Outcome o) {
    Kiln::putMVar(reached, o.isRight());
    throw std::runtime_error("callback failed");
  });
  EXPECT_TRUE(Kiln::takeMVar(reached));
  S::interruptWaitOnSemaphore(throwing);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("callback failed"), std::string::npos);

  S::releaseSemaphore(second, 1);
  EXPECT_EQ(Kiln::takeMVar(other.outcomes), "true");
  S::interruptWaitOnSemaphore(running);
  EXPECT_EQ(S::getSemaphoreValue(first), 0);
  EXPECT_EQ(S::getSemaphoreValue(second), 0);
}

// A log of steps that several threads write.
struct Log {
  std::mutex m;
  std::vector<std::string> steps;
  void add(std::string step) {
    std::lock_guard g(m);
    steps.push_back(std::move(step));
  }
  std::vector<std::string> get() {
    std::lock_guard g(m);
    return steps;
  }
};

S::AbstractSem logged(Log &log) {
  return S::AbstractSem{[&log] { log.add("acquire " + Kiln::show(Kiln::getMaskingState())); },
                        [&log] { log.add("release " + Kiln::show(Kiln::getMaskingState())); }};
}

TEST(WithAbstractSem, AcquireAndReleaseMaskedAroundTheAction) {
  Log log;
  const int r = S::withAbstractSem(logged(log), [&] {
    log.add("action " + Kiln::show(Kiln::getMaskingState()));
    return 42;
  });
  EXPECT_EQ(r, 42);
  EXPECT_EQ(log.get(), (std::vector<std::string>{"acquire MaskedInterruptible", "action Unmasked",
                                                 "release MaskedInterruptible"}));
  S::withAbstractSem(logged(log), [&] { log.add("void action"); });
  EXPECT_EQ(log.get().back(), "release MaskedInterruptible");
}

TEST(WithAbstractSem, ReleasesBeforeTheExceptionReachesTheCaller) {
  Log log;
  try {
    S::withAbstractSem(logged(log), [&]() -> int { throw std::runtime_error("action failed"); });
    ADD_FAILURE() << "the exception was lost";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "action failed");
    log.add("caught");
  }
  EXPECT_EQ(log.get(), (std::vector<std::string>{"acquire MaskedInterruptible",
                                                 "release MaskedInterruptible", "caught"}));
}

TEST(WithAbstractSem, ReleasesWhenItsThreadIsKilledInside) {
  Log log;
  auto inside = Kiln::newEmptyMVar<Kiln::ThreadId>();
  auto never = Kiln::newEmptyMVar<int>();
  auto finished = Kiln::newEmptyMVar<bool>();
  Kiln::forkIO([&log, inside, never, finished] {
    try {
      S::withAbstractSem(logged(log), [&] {
        Kiln::putMVar(inside, Kiln::myThreadId());
        return Kiln::takeMVar(never);
      });
    } catch (const Kiln::ThreadKilled &) {
      log.add("killed");
    }
    Kiln::putMVar(finished, true);
  });
  Kiln::killThread(Kiln::takeMVar(inside));
  Kiln::takeMVar(finished);
  EXPECT_EQ(log.get(), (std::vector<std::string>{"acquire MaskedInterruptible",
                                                 "release MaskedInterruptible", "killed"}));
}

// Over a real semaphore: the token is held during the action and given back
// after it raised.
TEST(WithAbstractSem, OverASemaphoreGivesTheTokenBack) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("abstract"), 1);
  const S::AbstractSem sem{[s] { S::waitOnSemaphore(s); }, [s] { S::releaseSemaphore(s, 1); }};
  EXPECT_THROW(S::withAbstractSem(sem,
                                  [&] {
                                    EXPECT_EQ(S::getSemaphoreValue(s), 0);
                                    throw Kiln::ErrorCall("inside");
                                  }),
               Kiln::ErrorCall);
  EXPECT_EQ(S::getSemaphoreValue(s), 1);
}

} // namespace

} // namespace InterruptibleTest
