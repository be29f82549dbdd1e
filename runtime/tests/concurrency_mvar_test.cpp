// MVar: hand-off, order of waiters, masked modification.
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>

#include <KilnTest/WaitBlocked.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ConcurrencyMvarTest {

namespace {
using namespace Kiln;

using KilnTest::forkAndWaitUntilBlocked;

// Checks a one-slot box that threads share, first from a single thread and then with forked ones.
// The forked threads report through further MVars, so that taking a report both gives its value
// and shows that the thread got that far. Where arrival order matters, forkAndWaitUntilBlocked
// holds the main thread back until the new waiter blocks. Each test that forks takes one final
// report per thread before it ends.
TEST(MVar, TryOperationsFollowTheSlot) {
  auto m = newEmptyMVar<int>();
  EXPECT_TRUE(isEmptyMVar(m));
  EXPECT_EQ(tryTakeMVar(m), std::nullopt);
  EXPECT_EQ(tryReadMVar(m), std::nullopt);
  EXPECT_TRUE(tryPutMVar(m, 1));
  EXPECT_FALSE(tryPutMVar(m, 2));
  EXPECT_EQ(tryReadMVar(m), 1);
  EXPECT_EQ(readMVar(m), 1);
  EXPECT_EQ(swapMVar(m, 3), 1);
  EXPECT_EQ(tryTakeMVar(m), 3);
  EXPECT_TRUE(isEmptyMVar(m));
}

TEST(MVar, HoldsMoveOnlyValues) {
  auto m = newMVar(std::make_unique<int>(7));
  auto p = takeMVar(m);
  EXPECT_EQ(*p, 7);
  putMVar(m, std::move(p));
  EXPECT_EQ(*takeMVar(m), 7);
}

TEST(MVar, HandlesAreShared) {
  auto a = newEmptyMVar<int>();
  // Copying a handle gives a second name for the same slot. Equality compares the slots and not
  // their contents, so two separate empty MVars differ.
  auto b = a;
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == newEmptyMVar<int>());
  putMVar(a, 5);
  EXPECT_EQ(takeMVar(b), 5);
}

// 1,000 threads in a ring pass one token around several times. Each thread
// counts its receptions; the token counts its hops. A lost token would hang,
// a doubled one would show in the counts.
TEST(MVar, TokenRingOfAThousandThreads) {
  constexpr int threads = 1000;
  constexpr int rounds = 3;
  // One link more than there are threads: thread i takes from link[i] and puts into link[i + 1].
  // The main thread feeds link[0] and drains link[1000], which closes the ring.
  std::vector<MVar<long>> link;
  for (int i = 0; i <= threads; ++i)
    link.push_back(newEmptyMVar<long>());
  // The lambdas capture by copy, so the counts sit behind a shared pointer. Each thread changes
  // only its own element and needs no lock for it.
  auto counts = std::make_shared<std::vector<int>>(threads, 0);
  auto finished = newEmptyMVar<Unit>();
  for (int i = 0; i < threads; ++i)
    forkIO([=] {
      for (int r = 0; r < rounds; ++r) {
        const long token = takeMVar(link[i]);
        ++(*counts)[i];
        putMVar(link[i + 1], token + 1);
      }
      putMVar(finished, Unit{});
    });
  for (int r = 0; r < rounds; ++r) {
    // Each of the 1000 threads adds one hop, so round 1 goes in as 1000 and must come out as 2000.
    putMVar(link[0], long{r} * threads);
    EXPECT_EQ(takeMVar(link[threads]), long{r + 1} * threads);
  }
  // A thread's last increment comes before its put here, so the counts are final once all the
  // takes are through.
  for (int i = 0; i < threads; ++i)
    takeMVar(finished);
  for (int i = 0; i < threads; ++i)
    ASSERT_EQ((*counts)[i], rounds) << i;
  for (const auto &m : link)
    EXPECT_TRUE(isEmptyMVar(m));
}

// Waiters are served in the order they began to wait. Each waiter is
// blocked before the next one starts.
TEST(MVar, TakersAndPuttersAreServedInArrivalOrder) {
  auto m = newEmptyMVar<int>();
  auto order = newEmptyMVar<std::string>();
  for (const char *name : {"a", "b", "c"}) {
    forkAndWaitUntilBlocked(
        [=] { putMVar(order, std::string(name) + std::to_string(takeMVar(m))); });
  }
  for (int i = 1; i <= 3; ++i)
    putMVar(m, i);
  // Which taker got which value matters, not the order of the reports.
  std::vector<std::string> reports;
  for (int i = 0; i < 3; ++i)
    reports.push_back(takeMVar(order));
  // Sorting removes the order of the reports but keeps each pairing, since name and value share
  // one string such as "b2".
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (std::vector<std::string>{"a1", "b2", "c3"}));

  // The slot is filled first so that the putters have to block. The first take gives 0 and lets
  // the putter of 1 in, and so on, hence four takes for three putters.
  putMVar(m, 0);
  auto done = newEmptyMVar<Unit>();
  for (int v : {1, 2, 3})
    forkAndWaitUntilBlocked([=] {
      putMVar(m, v);
      putMVar(done, Unit{});
    });
  std::vector<int> got;
  for (int i = 0; i < 4; ++i)
    got.push_back(takeMVar(m));
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
  for (int i = 0; i < 3; ++i)
    takeMVar(done);
}

TEST(MVar, WaitingReadersAllSeeTheValueBeforeATaker) {
  auto m = newEmptyMVar<int>();
  auto seen = newEmptyMVar<std::string>();
  forkAndWaitUntilBlocked([=] { putMVar(seen, "r" + std::to_string(readMVar(m))); });
  forkAndWaitUntilBlocked([=] { putMVar(seen, "t" + std::to_string(takeMVar(m))); });
  // This reader queues behind the taker and must still get the 4. No second put follows, so if the
  // taker were served first, the reader would stay blocked and the last take from seen would hang.
  forkAndWaitUntilBlocked([=] { putMVar(seen, "r" + std::to_string(readMVar(m))); });
  putMVar(m, 4);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i)
    got.push_back(takeMVar(seen));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"r4", "r4", "t4"}));
  EXPECT_TRUE(isEmptyMVar(m));
}

TEST(MVar, ModifyPutsTheOldValueBackOnException) {
  auto m = newMVar(10);
  // All three forms empty the slot while the action runs. If the value were not put back, the
  // readMVar after each would block.
  EXPECT_THROW(modifyMVar_(m, [](int) -> int { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(readMVar(m), 10);
  EXPECT_THROW(modifyMVar(m, [](int) -> std::pair<int, int> { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(readMVar(m), 10);
  EXPECT_THROW(withMVar(m, [](int) -> int { throw std::runtime_error("no"); }), std::runtime_error);
  EXPECT_EQ(readMVar(m), 10);

  modifyMVar_(m, [](int x) { return x + 1; });
  // The first of the pair is stored and the second returned: 11 becomes 22 in the slot and "11"
  // comes back. withMVar then gives 22 + 100 = 122 and leaves 22 in place.
  EXPECT_EQ(modifyMVar(m, [](int x) { return std::pair{x * 2, std::to_string(x)}; }), "11");
  EXPECT_EQ(withMVar(m, [](int x) { return x + 100; }), 122);
  EXPECT_EQ(readMVar(m), 22);
}

TEST(MVar, ModifyRunsTheActionInTheCallersStateAndTheRestMasked) {
  auto m = newMVar(0);
  modifyMVar_(m, [](int x) {
    EXPECT_EQ(getMaskingState(), MaskingState::Unmasked);
    return x;
  });
  maskAsyncExceptions([&] {
    modifyMVar_(m, [](int x) {
      EXPECT_EQ(getMaskingState(), MaskingState::MaskedInterruptible);
      return x;
    });
  });
  EXPECT_EQ(getMaskingState(), MaskingState::Unmasked);
}

// A kill that arrives while modifyMVar_'s action runs leaves the old value.
TEST(MVar, KilledModifyLeavesTheOldValue) {
  auto m = newMVar(1);
  auto inside = newEmptyMVar<Unit>();
  auto ended = newEmptyMVar<Unit>();
  const ThreadId t = forkIO([=] {
    try {
      modifyMVar_(m, [&](int x) {
        putMVar(inside, Unit{});
        // Nobody else has a handle to this MVar, so only the kill can end the wait.
        takeMVar(newEmptyMVar<int>());
        return x + 1;
      });
    } catch (const ThreadKilled &) {
    }
    putMVar(ended, Unit{});
  });
  takeMVar(inside);
  killThread(t);
  // Reported after the catch, when the exception has already left modifyMVar_. The read below thus
  // sees the restored 1 and not a slot in transition.
  takeMVar(ended);
  EXPECT_EQ(readMVar(m), 1);
}

} // namespace

} // namespace ConcurrencyMvarTest
