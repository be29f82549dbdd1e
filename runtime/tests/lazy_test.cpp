#include <KilnTest/SmallStack.hpp>

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace LazyTest {

using namespace Kiln;

namespace {

TEST(Lazy, EightThreadsForceAtOnceAndTheClosureRunsOnce) {
  constexpr int threads = 8;
  std::atomic<int> runs{0};
  std::atomic<int> forcing{0};
  const Lazy<std::string> value([&] {
    ++runs;
    // Hold the evaluation until every thread has come to force, so the
    // others find it running and have to wait for its result.
    while (forcing.load() < threads)
      std::this_thread::yield();
    return std::string("forty-two");
  });
  std::vector<const std::string *> seen(threads);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&, i] {
      ++forcing;
      seen[i] = &value.force();
    });
  for (auto &t : pool)
    t.join();
  EXPECT_EQ(runs.load(), 1);
  for (const std::string *s : seen) {
    EXPECT_EQ(*s, "forty-two");
    EXPECT_EQ(s, seen[0]); // one shared value
  }
  EXPECT_TRUE(value.isEvaluated());
}

TEST(Lazy, EvaluationIsObservableAndTheClosureIsDropped) {
  auto token = std::make_shared<int>(5);
  const Lazy<int> value([token] { return *token * 2; });
  const Lazy<int> copy = value;
  EXPECT_FALSE(value.isEvaluated());
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_EQ(copy.force(), 10);
  EXPECT_TRUE(value.isEvaluated()); // copies share the thunk
  EXPECT_TRUE(value.sharesWith(copy));
  EXPECT_EQ(token.use_count(), 1); // the closure is gone
  EXPECT_EQ(*value, 10);

  const auto ready = Lazy<std::string>::ready("done");
  EXPECT_TRUE(ready.isEvaluated());
  EXPECT_EQ(ready->size(), 4u);
  EXPECT_EQ(makeLazy([] { return 3; }).force(), 3);
}

TEST(Lazy, AFailureIsKeptAndRethrown) {
  int runs = 0;
  const Lazy<int> value([&]() -> int {
    ++runs;
    throw ErrorCall("boom");
  });
  const ErrorCall *first = nullptr;
  for (int i = 0; i < 3; ++i) {
    try {
      value.force();
      ADD_FAILURE() << "forced a failing thunk";
    } catch (const ErrorCall &e) {
      EXPECT_EQ(e.message(), "boom");
      if (!first)
        first = &e;
      EXPECT_EQ(&e, first); // the same exception object every time
    }
  }
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(value.hasFailed());
  EXPECT_FALSE(value.isEvaluated());
}

TEST(Lazy, AReentrantForceIsAnErrorNotADeadlock) {
  auto self = std::make_shared<std::optional<Lazy<int>>>();
  *self = Lazy<int>([self] { return (**self).force() + 1; });
  const Lazy<int> value = **self;
  self->reset(); // break the cycle once the closure is dropped
  for (int i = 0; i < 2; ++i) {
    try {
      value.force();
      ADD_FAILURE() << "a thunk forced itself";
    } catch (const ErrorCall &e) {
      EXPECT_EQ(e.message(), "<<loop>>");
    }
  }
}

// Whether a failure belongs to the value depends on how the exception
// arrived, not on its type: raised by throwTo, it is the evaluating thread's
// and the thunk stays unevaluated; thrown by the closure, it is the value's.
struct Arrival {
  const char *name;
  std::function<void()> raise;
  bool keptAsFailure;
};

void PrintTo(const Arrival &a, std::ostream *os) {
  *os << a.name;
}

class LazyFailure : public testing::TestWithParam<Arrival> {};

TEST_P(LazyFailure, IsTheValuesOnlyWhenTheClosureThrewIt) {
  int runs = 0;
  const Lazy<int> value([&] {
    if (++runs == 1)
      GetParam().raise();
    return 7;
  });
  EXPECT_ANY_THROW(value.force());
  EXPECT_EQ(value.hasFailed(), GetParam().keptAsFailure);
  EXPECT_FALSE(value.isEvaluated());
  if (GetParam().keptAsFailure) {
    EXPECT_ANY_THROW(value.force());
    EXPECT_EQ(runs, 1);
  } else {
    EXPECT_EQ(value.force(), 7);
    EXPECT_EQ(runs, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, LazyFailure,
    testing::Values(Arrival{"KillToItself", [] { killThread(myThreadId()); }, false},
                    Arrival{"ErrorCallThrownToItself",
                            [] { throwTo(myThreadId(), ErrorCall("stop")); }, false},
                    Arrival{"ErrorCallThrown", [] { throw ErrorCall("bad"); }, true},
                    Arrival{"ThreadKilledThrownByTheClosure", [] { throw ThreadKilled(); }, true},
                    // Caught inside the closure, an asynchronous exception that the
                    // closure then replaces by its own is the closure's failure.
                    Arrival{"ReplacedByTheClosure",
                            [] {
                              try {
                                throwTo(myThreadId(), ErrorCall("stop"));
                              } catch (const ErrorCall &) {
                                throw ErrorCall("own");
                              }
                            },
                            true}),
    [](const auto &row) { return std::string(row.param.name); });

// The interrupt of a line reader arrives this way: another thread throws an
// ordinary exception type to the thread that is evaluating.
TEST(Lazy, AnExceptionThrownToTheEvaluatingThreadDoesNotPoisonTheValue) {
  std::atomic<int> runs{0};
  auto evaluating = newEmptyMVar<Unit>();
  auto outcome = newEmptyMVar<std::string>();
  const Lazy<int> value([&, evaluating] {
    if (++runs == 1) {
      putMVar(evaluating, Unit{});
      threadDelay(60'000'000); // interrupted by the throwTo below
    }
    return 5;
  });
  const ThreadId evaluator = forkIO([&, outcome] {
    try {
      value.force();
      putMVar(outcome, std::string("returned"));
    } catch (const ErrorCall &e) {
      putMVar(outcome, e.message());
    }
  });
  takeMVar(evaluating);
  throwTo(evaluator, ErrorCall("Interrupt"));
  EXPECT_EQ(takeMVar(outcome), "Interrupt");
  EXPECT_FALSE(value.hasFailed());
  EXPECT_EQ(value.force(), 5);
  EXPECT_EQ(runs.load(), 2);
}

TEST(Lazy, AThreadWaitingForAnotherThreadsEvaluationCanBeKilled) {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  bool release = false;
  const Lazy<int> value([&] {
    std::unique_lock lk(m);
    started = true;
    cv.notify_all();
    cv.wait(lk, [&] { return release; });
    return 1;
  });
  std::thread evaluator([&] { value.force(); });
  {
    // The evaluation runs before the second thread comes to force.
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return started; });
  }
  std::atomic<bool> gotValue{false};
  const ThreadId waiter = forkIO([&] {
    value.force(); // waits for the evaluator, or is killed
    gotValue = true;
  });
  killThread(waiter); // returns once the kill has reached the waiting thread
  {
    const std::lock_guard lk(m);
    release = true;
  }
  cv.notify_all();
  evaluator.join();
  EXPECT_FALSE(gotValue.load());
  EXPECT_EQ(value.force(), 1);
}

TEST(Lazy, AKilledEvaluationIsTakenOverByAWaitingThread) {
  std::atomic<int> runs{0};
  const Lazy<int> value([&] {
    if (++runs == 1)
      threadDelay(60'000'000); // interrupted by the kill below
    return runs.load();
  });
  const ThreadId evaluator = forkIO([&] { value.force(); });
  while (runs.load() == 0)
    std::this_thread::yield();
  int seen = 0;
  std::thread waiter([&] { seen = value.force(); });
  killThread(evaluator);
  waiter.join();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(value.force(), 2);
}

TEST(LazyList, CellsAreComputedOnDemand) {
  int calls = 0;
  const auto naturals = LazyList<int>::generate([&calls, n = 0]() mutable -> std::optional<int> {
    ++calls;
    return n++;
  });
  const LazyList<int> firstThree = take(3, naturals);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(firstThree.isEvaluated());
  EXPECT_EQ(toVector(firstThree), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(naturals.isEvaluated());
  EXPECT_EQ(toVector(take(5, naturals)), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(calls, 5); // the first three cells are shared, not recomputed
  EXPECT_EQ(naturals.tail().tail().head(), 2);
}

TEST(LazyList, FiniteSourcesAndIteration) {
  const auto xs = LazyList<std::string>::fromVector({"a", "b", "c"});
  std::string joined;
  for (const std::string &s : xs)
    joined += s;
  EXPECT_EQ(joined, "abc");
  EXPECT_EQ(toVector(take(10, xs)).size(), 3u);
  EXPECT_TRUE(LazyList<int>().empty());
  const auto ys = LazyList<int>::cons(1, LazyList<int>::cons(2, LazyList<int>()));
  EXPECT_EQ(toVector(ys), (std::vector<int>{1, 2}));
  EXPECT_EQ(toVector(take(0, ys)), std::vector<int>{});
  const auto delayed = LazyList<int>::delay([&] { return ys; });
  EXPECT_FALSE(delayed.isEvaluated());
  EXPECT_EQ(delayed.head(), 1);
}

TEST(LazyList, AFailingGeneratorFailsTheCellEveryTime) {
  const auto xs = LazyList<int>::generate([n = 0]() mutable -> std::optional<int> {
    if (n == 2)
      throw ErrorCall("generator failed");
    return n++;
  });
  EXPECT_EQ(xs.tail().head(), 1);
  EXPECT_THROW(xs.tail().tail().empty(), ErrorCall);
  EXPECT_THROW(xs.tail().tail().empty(), ErrorCall);
}

constexpr int longLength = 1'000'000;

TEST(DeepStructures, AMillionElementListIsDestroyedWithoutRecursion) {
  auto xs = std::make_unique<List<int>>();
  for (int i = 0; i < longLength; ++i)
    *xs = cons(i, std::move(*xs));
  const List<int> shared = drop(longLength - 10, *xs); // the tail outlives the list
  KilnTest::runOnSmallStack([&] { xs.reset(); });
  EXPECT_EQ(shared.size(), 10u);
}

TEST(DeepStructures, AMillionElementLazyListIsDestroyedWithoutRecursion) {
  auto xs = std::make_unique<LazyList<int>>(
      LazyList<int>::generate([n = 0]() mutable -> std::optional<int> {
        if (n == longLength)
          return std::nullopt;
        return n++;
      }));
  std::size_t count = 0;
  for (const int x : *xs)
    count += x >= 0;
  EXPECT_EQ(count, std::size_t(longLength));
  KilnTest::runOnSmallStack([&] { xs.reset(); });
}

TEST(DeepStructures, ReassigningAMillionElementLazyListReleasesItIteratively) {
  auto xs = std::make_unique<LazyList<int>>(
      LazyList<int>::generate([n = 0]() mutable -> std::optional<int> {
        if (n == longLength)
          return std::nullopt;
        return n++;
      }));
  toVector(*xs);
  KilnTest::runOnSmallStack([&] { *xs = LazyList<int>(); });
  EXPECT_TRUE(xs->empty());
}

} // namespace

namespace {
// Detached threads that evaluate and wait for thunks while the process exits
// must not touch destroyed runtime objects (under AddressSanitizer a use
// after free ends the process with a failure status).
TEST(LazyDeathTest, ProcessExitsCleanlyWhileThreadsForceThunks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto rounds = std::make_shared<std::atomic<int>>(0);
        for (int pair = 0; pair < 4; ++pair) {
          auto handOver = newEmptyMVar<Lazy<int>>();
          // One thread evaluates each thunk slowly while the other waits
          // for the outcome.
          forkIO([=] {
            for (;;)
              takeMVar(handOver).force();
          });
          forkIO([=] {
            for (int i = 0;; ++i) {
              const Lazy<int> value([i] {
                threadDelay(50);
                return i;
              });
              putMVar(handOver, value);
              value.force();
              ++*rounds;
            }
          });
        }
        while (rounds->load() < 200)
          yield();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
} // namespace

} // namespace LazyTest
