// The worker-thread handle with actions that read no input: order of
// requests, closing and cancelling, the history written at the end, an
// action that raises, and calls on a spent handle.
//
// The worker opens the default back end on the test's standard input; no
// action here reads from it.
#include <System/Console/Pelorin.hpp>
#include <System/Console/Pelorin/IO.hpp>

#include "TempTree.hpp"

#include <KilnTest/WaitBlocked.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace FrontendHandleTest {

namespace {

namespace P = System::Console::Pelorin;
namespace IO = System::Console::Pelorin::IO;
using In = P::InputT::InputT;

// The message of the ErrorCall that f raises.
template <class F> std::string errorOf(F f) {
  // Only ErrorCall is turned into text; any other exception leaves the helper. A normal return
  // gives "(no error)", which then shows up in the failed comparison.
  try {
    f();
  } catch (const Kiln::ErrorCall &e) {
    return e.message();
  }
  return "(no error)";
}

std::vector<std::string> historyOf(const In &in) {
  std::vector<std::string> out;
  for (const Kiln::Text &l : P::historyLines(P::getHistory(in)))
    out.push_back(Kiln::toUtf8(l));
  return out;
}

void add(const In &in, const char *line) {
  P::modifyHistory(
      in, [&](const P::History::History &h) { return P::addHistory(Kiln::fromUtf8(line), h); });
}

TEST(FrontendHandle, RequestsRunInTheWorkerOneAfterAnother) {
  const IO::InputState h = IO::initializeInput(P::defaultSettings);
  // The action's result travels back through queryInput, so the caller learns which thread ran it.
  const Kiln::ThreadId worker = IO::queryInput(h, [](const In &) { return Kiln::myThreadId(); });
  EXPECT_EQ(worker, h.forkedThread);
  EXPECT_NE(worker, Kiln::myThreadId());
  IO::queryInput(h, [](const In &in) { add(in, "one"); }); // an action without a result
  IO::queryInput(h, [](const In &in) { add(in, "two"); });
  // The history is read inside the worker as well, after both additions; the newest line comes
  // first.
  EXPECT_EQ(IO::queryInput(h, historyOf), (std::vector<std::string>{"two", "one"}));
  IO::closeInput(h);
}

TEST(FrontendHandle, CallersWaitingForTheSlotAreServedInArrivalOrder) {
  const IO::InputState h = IO::initializeInput(P::defaultSettings);
  // The worker is held by a first request, so the next fills the slot and
  // the later ones wait for it, in the order they arrive.
  const auto release = Kiln::newEmptyMVar<Kiln::Unit>();
  const auto started = Kiln::newEmptyMVar<Kiln::Unit>();
  std::mutex m;
  std::vector<int> order;
  std::vector<Kiln::MVar<Kiln::Unit>> done;
  // Forks a caller and returns once that thread is blocked, which fixes the order of arrival. k, d
  // and before are captured by value because they end with this call; the rest is captured by
  // reference and outlives the threads, as the test waits on done.
  auto ask = [&](int k, std::function<void()> before = {}) {
    auto d = Kiln::newEmptyMVar<Kiln::Unit>();
    done.push_back(d);
    KilnTest::forkAndWaitUntilBlocked([&, k, d, before] {
      IO::queryInput(h, [&, k, before](const In &) {
        if (before)
          before();
        const std::lock_guard lock(m);
        order.push_back(k);
      });
      Kiln::putMVar(d, Kiln::unit);
    });
  };
  // Request 0 reports that it is running, then holds the worker until release is filled.
  ask(0, [&] {
    Kiln::putMVar(started, Kiln::unit);
    Kiln::takeMVar(release);
  });
  // Once started is taken, request 0 is being run and no longer fills the slot, so request 1 can
  // take it while 2 to 4 queue behind.
  Kiln::takeMVar(started);
  for (int k = 1; k <= 4; ++k)
    ask(k);
  Kiln::putMVar(release, Kiln::unit);
  // Waiting for every caller makes order complete before it is compared, and the handle idle
  // before it is closed.
  for (const auto &d : done)
    Kiln::takeMVar(d);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  IO::closeInput(h);
}

TEST(FrontendHandle, CloseLetsQueuedRequestsFinishAndWritesTheHistory) {
  const TempTree::Tree tree;
  P::Settings settings = P::defaultSettings;
  settings.historyFile = Kiln::fromUtf8(tree.path("history"));
  const IO::InputState h = IO::initializeInput(settings);
  const auto release = Kiln::newEmptyMVar<Kiln::Unit>();
  const auto started = Kiln::newEmptyMVar<Kiln::Unit>();
  const auto first = Kiln::newEmptyMVar<Kiln::Unit>();
  const auto second = Kiln::newEmptyMVar<Kiln::Unit>();
  KilnTest::forkAndWaitUntilBlocked([&] {
    IO::queryInput(h, [&](const In &in) {
      Kiln::putMVar(started, Kiln::unit);
      Kiln::takeMVar(release);
      // Added only after release, when closeInput is already waiting, so its presence in the file
      // shows that closing did not cut the request short.
      add(in, "first");
    });
    Kiln::putMVar(first, Kiln::unit);
  });
  Kiln::takeMVar(started);
  // This request fills the slot while the first still holds the worker.
  KilnTest::forkAndWaitUntilBlocked([&] {
    IO::queryInput(h, [](const In &in) { add(in, "second"); });
    Kiln::putMVar(second, Kiln::unit);
  });
  // closeInput waits behind the request in the slot; it returns once both
  // have run and the worker has written the history.
  const auto closed = Kiln::newEmptyMVar<Kiln::Unit>();
  KilnTest::forkAndWaitUntilBlocked([&] {
    IO::closeInput(h);
    Kiln::putMVar(closed, Kiln::unit);
  });
  // Filled last, when both requests and closeInput are known to be blocked; releasing earlier
  // would let closeInput arrive at an idle worker and prove nothing about waiting.
  Kiln::putMVar(release, Kiln::unit);
  Kiln::takeMVar(closed);
  EXPECT_EQ(tree.read("history"), "second\nfirst\n");
  // The forked threads use locals of this test by reference, so both must have reported before it
  // returns.
  Kiln::takeMVar(first);
  Kiln::takeMVar(second);
}

TEST(FrontendHandle, AnActionsExceptionReachesItsCallerAndEndsTheWorker) {
  const TempTree::Tree tree;
  P::Settings settings = P::defaultSettings;
  settings.historyFile = Kiln::fromUtf8(tree.path("history"));
  const IO::InputState h = IO::initializeInput(settings);
  // A line added before the failure, to show that the history is still written when an action
  // raises.
  IO::queryInput(h, [](const In &in) { add(in, "kept"); });
  try {
    // The body only throws, so without -> int the result type would be void; this way the form of
    // queryInput that returns a value is tested.
    IO::queryInput(h, [](const In &) -> int {
      throw Kiln::IOError(Kiln::IOErrorType::HardwareFault, "read", "the disk is gone", EIO);
    });
    ADD_FAILURE() << "queryInput gave a value";
  } catch (const Kiln::IOError &e) {
    EXPECT_EQ(e.description, "the disk is gone");
  }
  // The worker has ended and written the history; the handle says so.
  Kiln::readMVar(h.subthreadFinished);
  EXPECT_EQ(tree.read("history"), "kept\n");
  EXPECT_EQ(errorOf([&] { IO::queryInput(h, [](const In &) { return 1; }); }),
            "queryInput: the input handle is closed");
  IO::closeInput(h); // the worker ended on its own: returns at once
  // The worker's own end does not count as closing: the first closeInput succeeds, and the second
  // is the one refused.
  EXPECT_EQ(errorOf([&] { IO::closeInput(h); }), "closeInput: the input handle is already closed");
}

TEST(FrontendHandle, ASpentHandleSaysSo) {
  const IO::InputState h = IO::initializeInput(P::defaultSettings);
  IO::closeInput(h);
  EXPECT_EQ(errorOf([&] { IO::queryInput(h, [](const In &) { return 1; }); }),
            "queryInput: the input handle is closed");
  EXPECT_EQ(errorOf([&] { IO::closeInput(h); }), "closeInput: the input handle is already closed");
  EXPECT_EQ(errorOf([&] { IO::cancelInput(h); }),
            "cancelInput: the input handle is already closed");
}

TEST(FrontendHandle, CancelOnAnIdleHandle) {
  const TempTree::Tree tree;
  P::Settings settings = P::defaultSettings;
  settings.historyFile = Kiln::fromUtf8(tree.path("history"));
  const IO::InputState h = IO::initializeInput(settings);
  IO::queryInput(h, [](const In &in) { add(in, "a"); });
  IO::cancelInput(h);
  // tryReadMVar does not wait, so a value here shows that the worker had already finished when
  // cancelInput returned.
  EXPECT_TRUE(Kiln::tryReadMVar(h.subthreadFinished).has_value());
  EXPECT_EQ(tree.read("history"), "a\n");
  EXPECT_EQ(errorOf([&] { IO::cancelInput(h); }),
            "cancelInput: the input handle is already closed");
  EXPECT_EQ(errorOf([&] { IO::closeInput(h); }), "closeInput: the input handle is already closed");
}

TEST(FrontendHandle, CancelAbandonsTheRequestInProgressAndThoseWaiting) {
  const TempTree::Tree tree;
  P::Settings settings = P::defaultSettings;
  settings.historyFile = Kiln::fromUtf8(tree.path("history"));
  const IO::InputState h = IO::initializeInput(settings);
  const auto started = Kiln::newEmptyMVar<Kiln::Unit>();
  std::mutex m;
  // Sized beforehand because each thread writes to its own index; the answers may arrive in any
  // order.
  std::vector<std::string> answers(3);
  std::vector<Kiln::MVar<Kiln::Unit>> done;
  auto ask = [&](std::size_t k, std::function<void(const In &)> action) {
    auto d = Kiln::newEmptyMVar<Kiln::Unit>();
    done.push_back(d);
    KilnTest::forkAndWaitUntilBlocked([&, k, d, action] {
      // errorOf turns the outcome into text inside the forked thread, so the exception ends there
      // and d is still filled afterwards.
      const std::string e = errorOf([&] { IO::queryInput(h, action); });
      {
        const std::lock_guard lock(m);
        answers[k] = e;
      }
      Kiln::putMVar(d, Kiln::unit);
    });
  };
  // In progress (waiting forever), in the slot, and waiting for the slot.
  ask(0, [&](const In &in) {
    add(in, "before the kill");
    Kiln::putMVar(started, Kiln::unit);
    // Nobody else holds this fresh MVar, so nothing can fill it; only the cancellation gets the
    // worker out of here.
    Kiln::takeMVar(Kiln::newEmptyMVar<Kiln::Unit>());
  });
  Kiln::takeMVar(started);
  // With request 0 running, this one takes the slot and the next has to wait for it, which gives
  // one request in each state.
  ask(1, [](const In &) {});
  ask(2, [](const In &) {});
  IO::cancelInput(h);
  for (const auto &d : done)
    Kiln::takeMVar(d);
  // The interrupted request is told of the cancellation; the two that had not begun hear only that
  // the handle is closed.
  EXPECT_EQ(answers, (std::vector<std::string>{"queryInput: the input handle was cancelled",
                                               "queryInput: the input handle is closed",
                                               "queryInput: the input handle is closed"}));
  // The line was added before the action blocked, so it is written although its request was
  // abandoned.
  EXPECT_EQ(tree.read("history"), "before the kill\n");
}

} // namespace

} // namespace FrontendHandleTest
