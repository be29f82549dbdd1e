// Transactions: logs, retry, orElse, catchSTM, channels.
#include <Kiln/MVar.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ConcurrencyStmTest {

namespace {
using namespace Kiln;

// Runs transactions on TVars and queues and compares what the code inside atomically sees with
// what is committed, which readTVarIO shows. The single-threaded tests cover which writes survive
// a normal return, an exception, a catch or a retry. The tests with forked threads cover waking a
// waiting transaction and the atomicity of batches. Their results come back through an MVar or the
// queue itself, so the main thread needs no join.
TEST(STM, CommitsWritesAndGivesTheResult) {
  auto v = newTVarIO(1);
  const int r = atomically([&] {
    writeTVar(v, readTVar(v) + 1);
    EXPECT_EQ(readTVar(v), 2);   // reads see the transaction's own writes
    EXPECT_EQ(readTVarIO(v), 1); // the committed value is unchanged so far
    return readTVar(v) * 10;
  });
  EXPECT_EQ(r, 20);
  EXPECT_EQ(readTVarIO(v), 2);
}

TEST(STM, ExceptionDropsAllWrites) {
  auto a = newTVarIO(std::string("old"));
  EXPECT_THROW(atomically([&] {
                 writeTVar(a, std::string("new"));
                 throwSTM(std::runtime_error("stop"));
               }),
               std::runtime_error);
  EXPECT_EQ(readTVarIO(a), "old");
}

TEST(STM, MisuseIsAnErrorCall) {
  auto v = newTVarIO(0);
  EXPECT_THROW(readTVar(v), ErrorCall);
  EXPECT_THROW(writeTVar(v, 1), ErrorCall);
  EXPECT_THROW(retry(), ErrorCall);
  // The inner atomically throws inside the outer one, which ends with the same ErrorCall.
  EXPECT_THROW(atomically([] { atomically([] {}); }), ErrorCall);
  // The failed attempts left everything usable.
  atomically([&] { writeTVar(v, 3); });
  EXPECT_EQ(readTVarIO(v), 3);
}

// catchSTM undoes only the failed action's writes.
TEST(STM, CatchKeepsEarlierWritesAndUndoesTheActions) {
  auto a = newTVarIO(0);
  auto b = newTVarIO(0);
  auto c = newTVarIO(0);
  const std::string caught = atomically([&] {
    writeTVar(a, 1);
    return catchSTM<std::runtime_error>(
        [&]() -> std::string {
          // Overwrites the 1 written before catchSTM. The undo must go back to that 1, not to the
          // committed 0, so the two levels of writes have to be told apart.
          writeTVar(a, 2);
          writeTVar(b, 2);
          throwSTM(std::runtime_error("inner"));
        },
        [&](const std::runtime_error &e) {
          EXPECT_EQ(readTVar(a), 1); // the action's write is gone inside the handler
          EXPECT_EQ(readTVar(b), 0);
          // Writes made by the handler belong to the surrounding transaction and commit with it.
          writeTVar(c, 3);
          return std::string(e.what());
        });
  });
  EXPECT_EQ(caught, "inner");
  EXPECT_EQ(readTVarIO(a), 1);
  EXPECT_EQ(readTVarIO(b), 0);
  EXPECT_EQ(readTVarIO(c), 3);
}

TEST(STM, CatchOfAnotherTypeLetsTheExceptionThrough) {
  auto a = newTVarIO(0);
  EXPECT_THROW(atomically([&] {
                 writeTVar(a, 1);
                 // A runtime_error is not a logic_error, so the handler is passed over. The
                 // exception then leaves atomically too, which also drops the earlier write to a.
                 catchSTM<std::logic_error>([&] { throwSTM(std::runtime_error("x")); },
                                            [](const std::logic_error &) {});
               }),
               std::runtime_error);
  EXPECT_EQ(readTVarIO(a), 0);
  // Without a type, everything is caught, as a SomeException.
  const std::string shown = atomically([&] {
    return catchSTM([&]() -> std::string { throwSTM(userError("u")); },
                    [](const SomeException &e) { return e.show(); });
  });
  EXPECT_EQ(shown, "user error (u)");
}

TEST(STM, OrElseUndoesTheFirstBranchWhenItRetries) {
  auto a = newTVarIO(0);
  auto b = newTVarIO(0);
  const int r = atomically([&] {
    return orElse(
        [&] {
          writeTVar(a, 1);
          retry();
          // Gives the lambda its int result type; retry leaves the branch before this point.
          return 1;
        },
        [&] {
          writeTVar(b, 2);
          return 2;
        });
  });
  EXPECT_EQ(r, 2);
  EXPECT_EQ(readTVarIO(a), 0);
  EXPECT_EQ(readTVarIO(b), 2);
  // catchSTM does not treat retry as an exception.
  const int s = atomically([&] {
    // If catchSTM caught the retry, its handler would give 0. The 7 shows that the retry went
    // through to orElse.
    return orElse(
        [&] { return catchSTM([]() -> int { retry(); }, [](const SomeException &) { return 0; }); },
        [] { return 7; });
  });
  EXPECT_EQ(s, 7);
}

// retry waits until a TVar it read is written; a write to another TVar does
// not run it again.
TEST(STM, RetryWakesOnAWriteOfWhatItRead) {
  auto watched = newTVarIO(0);
  auto other = newTVarIO(0);
  std::atomic<int> runs{0};
  auto result = newEmptyMVar<int>();
  // result is copied so that the thread has its own handle for the put. The rest can be
  // references: the transaction is over before the main thread's take returns, and the test's
  // locals live until then.
  forkIO([&, result] {
    putMVar(result, atomically([&] {
              // A plain atomic and not a TVar, so the count of a run survives when that run
              // retries.
              ++runs;
              const int v = readTVar(watched);
              if (v == 0)
                retry();
              return v;
            }));
  });
  while (runs.load() == 0)
    std::this_thread::yield();
  atomically([&] { writeTVar(other, 1); });
  // Gives a wrong wake-up time to show itself as a second run.
  threadDelay(20'000);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(isEmptyMVar(result));
  atomically([&] { writeTVar(watched, 5); });
  EXPECT_EQ(takeMVar(result), 5);
  // One run saw 0 and waited, the other saw 5 and returned.
  EXPECT_EQ(runs.load(), 2);
}

TEST(TQueue, FirstInFirstOut) {
  auto q = newTQueueIO<int>();
  EXPECT_TRUE(atomically([&] { return isEmptyTQueue(q); }));
  atomically([&] {
    writeTQueue(q, 1);
    writeTQueue(q, 2);
  });
  EXPECT_EQ(atomically([&] { return readTQueue(q); }), 1);
  // Written while 2 is still queued, to check that the order holds across separate transactions.
  atomically([&] { writeTQueue(q, 3); });
  EXPECT_EQ(atomically([&] { return tryReadTQueue(q); }), 2);
  EXPECT_EQ(atomically([&] { return readTQueue(q); }), 3);
  EXPECT_EQ(atomically([&] { return tryReadTQueue(q); }), std::nullopt);
  EXPECT_TRUE(atomically([&] { return isEmptyTQueue(q); }));
}

TEST(TQueue, ReadBlocksUntilAWrite) {
  auto c = newTChanIO<std::string>();
  auto got = newEmptyMVar<std::string>();
  auto started = newEmptyMVar<Unit>();
  forkIO([=] {
    putMVar(started, Unit{});
    putMVar(got, atomically([&] { return readTChan(c); }));
  });
  // Shows only that the thread has started, not that it waits yet. Either order works, as an early
  // item stays in the channel until it is read.
  takeMVar(started);
  atomically([&] { writeTChan(c, std::string("event")); });
  EXPECT_EQ(takeMVar(got), "event");
  EXPECT_TRUE(atomically([&] { return isEmptyTChan(c); }));
}

// Writers post batches of `batch` items in one transaction each; a reader
// drains everything available in one transaction. It must never see part of
// a batch, and every item arrives once, in order per writer.
TEST(TQueue, ABatchIsSeenWholeOrNotAtAll) {
  constexpr int writers = 4;
  constexpr int batches = 200;
  constexpr int batch = 5;
  auto q = newTQueueIO<std::pair<int, int>>();
  for (int w = 0; w < writers; ++w)
    forkIO([=] {
      for (int b = 0; b < batches; ++b)
        atomically([&] {
          for (int i = 0; i < batch; ++i)
            writeTQueue(q, std::pair{w, b * batch + i});
        });
    });
  // The number expected next from each writer. A lost, doubled or reordered item breaks the match.
  std::vector<int> next(writers, 0);
  int total = 0;
  while (total < writers * batches * batch) {
    const auto items = atomically([&] {
      // Local to the transaction, so a repeated run starts with an empty list.
      std::vector<std::pair<int, int>> out;
      // The blocking read waits until there is something to take; the loop then empties the queue
      // without waiting.
      out.push_back(readTQueue(q));
      while (auto x = tryReadTQueue(q))
        out.push_back(*x);
      return out;
    });
    // One drain may take several batches, such as 10 items from two writers, but a partly visible
    // batch would leave a remainder.
    ASSERT_EQ(items.size() % batch, 0u);
    for (const auto &[w, n] : items) {
      ASSERT_EQ(n, next[w]) << "writer " << w;
      ++next[w];
    }
    total += static_cast<int>(items.size());
  }
  EXPECT_TRUE(atomically([&] { return isEmptyTQueue(q); }));
}

} // namespace

} // namespace ConcurrencyStmTest
