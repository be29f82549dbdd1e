// The region lock: released however the work ends, masked as the caller
// was, waited for by other threads, and never waited for by its holder.
#include "Fixtures.hpp"

#include <KilnTest/WaitBlocked.hpp>

#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace LockTest {

namespace {

using namespace Kiln::Compact;
using Serialized::withSerializedCompact;

// The lock is an MVar that is full while free and empty while held. An add that raises must
// therefore leave it full, and the compactSize call then shows that an operation needing the lock
// still gets it.
TEST(Lock, FullAfterAFailedAdd) {
  const auto c = compact(1);
  const Kiln::Lazy<int> pending([] { return 2; });
  EXPECT_THROW(compactAdd(c, pending), Kiln::ErrorCall);
  EXPECT_FALSE(Kiln::isEmptyMVar(c.lock));
  EXPECT_GT(compactSize(c), 0u);
}

TEST(Lock, FullAfterARaisingAction) {
  const auto c = compact(1);
  EXPECT_THROW(withSerializedCompact(c, [](const auto &) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(Kiln::isEmptyMVar(c.lock));
  // Runs a second action under the same lock and gets its result back, so the region is usable
  // after the exception and not merely marked as free.
  EXPECT_EQ(withSerializedCompact(c, [](const auto &) { return 3; }), 3);
}

TEST(Lock, LockedOperationOfTheHolderRaisesInsteadOfWaiting) {
  const auto c = compact(Kiln::Text(U"root"));
  // The sibling has its own root but lives in the region of c, so it shares the lock. Operations
  // through it must raise below even though the lock was taken through c.
  const auto sibling = compactAdd(c, 2);
  const auto elsewhere = compact(3);
  std::vector<std::string> messages;
  const auto expectDeadlockError = [&](auto operation) {
    try {
      operation();
      // An operation that wrongly succeeds leaves this text instead of an error message, and the
      // search for the lock message below then fails on it.
      messages.push_back("returned");
    } catch (const Kiln::ErrorCall &e) {
      messages.push_back(e.message());
    }
  };
  withSerializedCompact(c, [&](const auto &) {
    expectDeadlockError([&] { compactSize(c); });
    expectDeadlockError([&] { compactAdd(sibling, 4); });
    expectDeadlockError([&] { compactResize(sibling, 4096); });
    expectDeadlockError([&] { withSerializedCompact(c, [](const auto &) {}); });
    // Other regions are not affected.
    const auto added = compactAdd(elsewhere, 5);
    EXPECT_EQ(*getCompact(added), 5);
    // Still empty after four refused operations: a refusal must not put back a lock that the outer
    // call holds.
    EXPECT_TRUE(Kiln::isEmptyMVar(c.lock));
  });
  ASSERT_EQ(messages.size(), 4u);
  for (const auto &m : messages)
    EXPECT_NE(m.find("holds the lock already"), std::string::npos) << m;
  EXPECT_FALSE(Kiln::isEmptyMVar(c.lock));
  EXPECT_GT(compactSize(c), 0u);
}

TEST(Lock, WorkRunsInTheCallersMaskingState) {
  const auto c = compact(1);
  for (const auto state : {Kiln::MaskingState::Unmasked, Kiln::MaskingState::MaskedInterruptible,
                           Kiln::MaskingState::MaskedUninterruptible}) {
    const auto inside = Kiln::withMaskingState(state, [&] {
      // The state is read while the lock is held and handed out as the result. Whatever masking
      // the locking itself needs must not be seen by the action.
      return withSerializedCompact(c, [](const auto &) { return Kiln::getMaskingState(); });
    });
    EXPECT_EQ(inside, state);
  }
}

// Values from thread 0 are 0 to 299 and from thread 1 are 1000 to 1299, so a lost or doubled add
// shows up in the sorted comparison.
TEST(Lock, TwoThreadsAddingToOneRegionBothAdd) {
  const auto c = compact(0);
  constexpr int perThread = 300;
  // Both adders put into this one MVar. The second put waits until the first list is taken, so the
  // main thread takes twice.
  auto done = Kiln::newEmptyMVar<std::vector<Ref<std::int64_t>>>();
  for (int t = 0; t < 2; ++t)
    Kiln::forkIO([=] {
      std::vector<Ref<std::int64_t>> roots;
      for (int i = 0; i < perThread; ++i)
        roots.push_back(compactAdd(c, std::int64_t{t * 1000 + i}).root);
      Kiln::putMVar(done, roots);
    });
  // Membership takes no lock: it reads the block index while blocks are added.
  auto reads = Kiln::newEmptyMVar<bool>();
  // Taken before the reader starts, so the reader tests a root that was there from the start while
  // the adders extend the region.
  const auto first = getCompact(c);
  Kiln::forkIO([=] {
    bool all = true;
    for (int i = 0; i < 2000; ++i)
      all = all && inCompact(c, first) && isCompact(first);
    Kiln::putMVar(reads, all);
  });
  EXPECT_TRUE(Kiln::takeMVar(reads));
  std::vector<std::int64_t> seen;
  for (int t = 0; t < 2; ++t)
    for (const auto r : Kiln::takeMVar(done)) {
      EXPECT_TRUE(inCompact(c, r));
      seen.push_back(*r);
    }
  // Which thread delivers first is not fixed, so the values are sorted. The expected list is built
  // in ascending order already.
  std::sort(seen.begin(), seen.end());
  std::vector<std::int64_t> expected;
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < perThread; ++i)
      expected.push_back(t * 1000 + i);
  EXPECT_EQ(seen, expected);
}

TEST(Lock, OthersWaitForTheHolderAndAKilledWaiterLeavesItAlone) {
  const auto c = compact(0);
  auto gate = Kiln::newEmptyMVar<Kiln::Unit>();
  auto holding = Kiln::newEmptyMVar<Kiln::Unit>();
  auto added = Kiln::newEmptyMVar<std::int64_t>();
  Kiln::forkIO([=] {
    withSerializedCompact(c, [&](const auto &) {
      // Signalled from inside the action, so once the main thread has taken it the lock is certain
      // to be held.
      Kiln::putMVar(holding, Kiln::unit);
      Kiln::takeMVar(gate);
    });
  });
  Kiln::takeMVar(holding);
  // A waiter that is killed while it waits.
  auto killedId = Kiln::newEmptyMVar<Kiln::ThreadId>();
  KilnTest::forkAndWaitUntilBlocked([=] {
    // This put goes into an empty MVar and does not wait, which leaves compactSize as the call the
    // thread blocks in.
    Kiln::putMVar(killedId, Kiln::myThreadId());
    compactSize(c);
  });
  Kiln::killThread(Kiln::takeMVar(killedId));
  // A waiter that gets the lock once the holder lets go.
  KilnTest::forkAndWaitUntilBlocked(
      [=] { Kiln::putMVar(added, *compactAdd(c, std::int64_t{8}).root); });
  // The holder has not let go yet, so the add cannot have finished. Had the killed waiter put the
  // lock back on its way out, this add could have gone through early.
  EXPECT_TRUE(Kiln::isEmptyMVar(added));
  Kiln::putMVar(gate, Kiln::unit);
  EXPECT_EQ(Kiln::takeMVar(added), 8);
  EXPECT_GT(compactSize(c), 0u);
}

TEST(Lock, AHolderThatIsKilledReleasesTheLock) {
  const auto c = compact(0);
  auto holding = Kiln::newEmptyMVar<Kiln::ThreadId>();
  auto finished = Kiln::newEmptyMVar<Kiln::Unit>();
  Kiln::forkIO([=] {
    try {
      withSerializedCompact(c, [&](const auto &) {
        Kiln::putMVar(holding, Kiln::myThreadId());
        Kiln::takeMVar(Kiln::newEmptyMVar<Kiln::Unit>()); // waits until killed
      });
    } catch (const Kiln::ThreadKilled &) {
      // Reached only after the exception has left withSerializedCompact. Waiting for it keeps the
      // main thread from looking at the lock before the holder has unwound.
      Kiln::putMVar(finished, Kiln::unit);
      throw;
    }
  });
  Kiln::killThread(Kiln::takeMVar(holding));
  Kiln::takeMVar(finished);
  EXPECT_FALSE(Kiln::isEmptyMVar(c.lock));
  EXPECT_GT(compactSize(c), 0u);
}

} // namespace

} // namespace LockTest
