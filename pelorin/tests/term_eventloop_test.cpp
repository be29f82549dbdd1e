// The event queue with real threads: the reader thread runs the source only
// while a wait needs it, serves a whole request, is always reaped, turns its
// failures into ErrorEvents and never loses input it has taken.
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace System::Console::Pelorin::Term;
using System::Console::Pelorin::Key::simpleChar;

Kiln::TChan<Event> queueOf(std::vector<Event> es) {
  auto q = Kiln::newTChanIO<Event>();
  Kiln::atomically([&] {
    for (Event &e : es)
      Kiln::writeTChan(q, e);
  });
  return q;
}

bool queueEmpty(const Kiln::TChan<Event> &q) {
  return Kiln::atomically([&] { return Kiln::isEmptyTChan(q); });
}

// "KeyInput [a]" etc.
std::string shown(const Event &e) {
  return Kiln::show(e);
}

// Whether the thread with kernel id tid sleeps in the kernel now.
bool sleeps(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// A source that says when it runs, blocks until killed, and records the kill.
struct BlockingSource {
  Kiln::MVar<Kiln::Unit> started = Kiln::newEmptyMVar<Kiln::Unit>();
  std::shared_ptr<std::atomic<bool>> killed = std::make_shared<std::atomic<bool>>(false);

  EventSource source() const {
    return [started = started, killed = killed]() -> std::vector<Event> {
      Kiln::putMVar(started, Kiln::unit);
      const auto never = Kiln::newEmptyMVar<int>();
      try {
        Kiln::takeMVar(never);
      } catch (const Kiln::ThreadKilled &) {
        killed->store(true);
        throw;
      }
      return {};
    };
  }
};

TEST(TermEventLoop, QueuedEventsNeedNoReader) {
  const auto q = queueOf({WindowResize{}, ExternalPrint{U"x"}});
  std::atomic<int> calls{0};
  const EventSource source = [&] {
    ++calls;
    return std::vector<Event>{};
  };
  EXPECT_EQ(shown(keyEventLoop(source, q)), "WindowResize");
  EXPECT_EQ(shown(keyEventLoop(source, q)), "ExternalPrint \"x\"");
  EXPECT_EQ(calls.load(), 0);
}

TEST(TermEventLoop, EmptyBatchesAreReadAgainAndABatchIsPostedWhole) {
  const auto q = queueOf({});
  std::atomic<int> calls{0};
  const EventSource source = [&]() -> std::vector<Event> {
    if (++calls < 3)
      return {};
    return {KeyInput{{simpleChar(U'a')}}, KeyInput{{simpleChar(U'b')}}};
  };
  EXPECT_EQ(shown(keyEventLoop(source, q)), "KeyInput [a]");
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(shown(keyEventLoop(source, q)), "KeyInput [b]"); // no new reader
  EXPECT_EQ(calls.load(), 3);
}

TEST(TermEventLoop, AReaderErrorBecomesAnErrorEvent) {
  const auto q = queueOf({});
  const EventSource source = []() -> std::vector<Event> {
    throw Kiln::IOError(Kiln::IOErrorType::EndOfFile, "hGetChar", "end of file");
  };
  const Event e = keyEventLoop(source, q);
  ASSERT_TRUE(std::holds_alternative<ErrorEvent>(e));
  const auto *io = Kiln::fromException<Kiln::IOError>(std::get<ErrorEvent>(e).exception);
  ASSERT_TRUE(io);
  EXPECT_TRUE(Kiln::isEOFError(*io));
}

TEST(TermEventLoop, AnEventFromElsewhereEndsTheWaitAndReapsTheReader) {
  const auto q = queueOf({});
  const BlockingSource src;
  Kiln::forkIO([&, started = src.started] {
    Kiln::takeMVar(started);
    Kiln::atomically([&] { Kiln::writeTChan(q, Event(ExternalPrint{U"hi"})); });
  });
  EXPECT_EQ(shown(keyEventLoop(src.source(), q)), "ExternalPrint \"hi\"");
  EXPECT_TRUE(src.killed->load()); // the reader has ended before the wait returned
  EXPECT_TRUE(queueEmpty(q));
}

TEST(TermEventLoop, InterruptDuringTheWaitReapsTheReaderAndPropagates) {
  const auto q = queueOf({});
  const BlockingSource src;
  const auto outcome = Kiln::newEmptyMVar<std::string>();
  const Kiln::ThreadId waiter = Kiln::forkIO([&, outcome] {
    try {
      keyEventLoop(src.source(), q);
      Kiln::putMVar(outcome, std::string("returned"));
    } catch (const Interrupt &) {
      Kiln::putMVar(outcome,
                    std::string(src.killed->load() ? "interrupted, reaped" : "interrupted"));
    }
  });
  Kiln::takeMVar(src.started);
  Kiln::throwTo(waiter, Interrupt());
  EXPECT_EQ(Kiln::takeMVar(outcome), "interrupted, reaped");
}

TEST(TermEventLoop, AKillDuringTheWaitReapsTheReader) {
  const auto q = queueOf({});
  const BlockingSource src;
  const auto outcome = Kiln::newEmptyMVar<bool>();
  const Kiln::ThreadId waiter = Kiln::forkIO([&, outcome] {
    try {
      keyEventLoop(src.source(), q);
    } catch (const Kiln::ThreadKilled &) {
      Kiln::putMVar(outcome, src.killed->load());
      throw;
    }
  });
  Kiln::takeMVar(src.started);
  Kiln::killThread(waiter);
  EXPECT_TRUE(Kiln::takeMVar(outcome));
}

TEST(TermEventLoop, InputTheReaderHasTakenIsNeverLost) {
  // The reader takes input, then the wait ends through another event and the
  // kill is sent while the reader still holds the input: the input is posted
  // whole and the next wait gets it without a new reader.
  const auto q = queueOf({});
  const auto input = Kiln::newEmptyMVar<char32_t>();
  const auto taken = Kiln::newEmptyMVar<Kiln::Unit>();
  std::atomic<bool> mayFinish{false};
  std::atomic<int> calls{0};
  const EventSource source = [&]() -> std::vector<Event> {
    if (++calls > 1) // a second reader: the first one's input was lost
      return {KeyInput{{simpleChar(U'?')}}};
    const char32_t c = Kiln::takeMVar(input);
    Kiln::putMVar(taken, Kiln::unit);
    while (!mayFinish.load()) // no wait of the runtime: the kill cannot land here
      std::this_thread::yield();
    return {KeyInput{{simpleChar(c)}}};
  };
  const auto tid = Kiln::newEmptyMVar<pid_t>();
  const auto results = Kiln::newEmptyMVar<std::vector<std::string>>();
  Kiln::forkIO([&, tid, results] {
    Kiln::putMVar(tid, ::gettid());
    std::vector<std::string> got;
    got.push_back(shown(keyEventLoop(source, q)));
    got.push_back(shown(keyEventLoop(source, q)));
    Kiln::putMVar(results, got);
  });
  const pid_t waiter = Kiln::takeMVar(tid);
  Kiln::putMVar(input, U'k');
  Kiln::takeMVar(taken);
  Kiln::atomically([&] { Kiln::writeTChan(q, Event(ExternalPrint{U"p"})); });
  // Once the print is taken and the waiter sleeps, it is waiting for the
  // reader to end.
  bool waiting = false;
  for (int i = 0; i < 20000 && !waiting; ++i) {
    waiting = queueEmpty(q) && sleeps(waiter);
    if (!waiting)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(waiting);
  mayFinish.store(true);
  EXPECT_EQ(Kiln::takeMVar(results),
            (std::vector<std::string>{"ExternalPrint \"p\"", "KeyInput [k]"}));
  EXPECT_EQ(calls.load(), 1);
}

// Typed characters for a source that takes one at a time, blocking while
// there are none, and records which threads ran it and whether a kill
// reached it.
struct Keyboard {
  Kiln::MVar<char32_t> typed = Kiln::newEmptyMVar<char32_t>();
  Kiln::MVar<Kiln::Unit> reading = Kiln::newEmptyMVar<Kiln::Unit>();
  struct Record {
    std::mutex m;
    std::set<std::uint64_t> threads;
    int reads = 0;
    int kills = 0;
  };
  std::shared_ptr<Record> record = std::make_shared<Record>();

  EventSource source() const {
    return [typed = typed, reading = reading, record = record]() -> std::vector<Event> {
      {
        std::lock_guard g(record->m);
        record->threads.insert(Kiln::myThreadId().number());
        ++record->reads;
      }
      Kiln::tryPutMVar(reading, Kiln::unit);
      try {
        const char32_t c = Kiln::takeMVar(typed);
        if (c == U'!')
          throw Kiln::IOError(Kiln::IOErrorType::HardwareFault, "hGetChar", "input error");
        return {KeyInput{{simpleChar(c)}}};
      } catch (const Kiln::ThreadKilled &) {
        std::lock_guard g(record->m);
        ++record->kills;
        throw;
      }
    };
  }
  int reads() const {
    std::lock_guard g(record->m);
    return record->reads;
  }
  int kills() const {
    std::lock_guard g(record->m);
    return record->kills;
  }
  std::size_t threads() const {
    std::lock_guard g(record->m);
    return record->threads.size();
  }
};

TEST(TermKeyReader, OneReaderServesEveryWaitOfARequest) {
  const auto q = queueOf({});
  const Keyboard kb;
  std::string got, expected;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    for (char c = 'a'; c <= 'z'; ++c) {
      Kiln::putMVar(kb.typed, char32_t(c));
      got += shown(next()) + " ";
      expected += std::string("KeyInput [") + c + "] ";
    }
  });
  EXPECT_EQ(got, expected);
  EXPECT_EQ(kb.reads(), 26) << "the source runs once per wait";
  EXPECT_EQ(kb.threads(), 1u);
  EXPECT_EQ(kb.kills(), 0) << "reaped between reads, not inside one";
}

TEST(TermKeyReader, NothingIsReadBetweenWaitsNorAfterTheRequest) {
  const auto q = queueOf({});
  const Keyboard kb;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    Kiln::putMVar(kb.typed, U'a');
    EXPECT_EQ(shown(next()), "KeyInput [a]");
    // Typed while the request does not wait: it stays with the keyboard.
    Kiln::putMVar(kb.typed, U'b');
    Kiln::yield();
  });
  EXPECT_EQ(kb.reads(), 1);
  EXPECT_TRUE(queueEmpty(q));
  EXPECT_EQ(Kiln::tryTakeMVar(kb.typed), std::optional<char32_t>(U'b'));
}

TEST(TermKeyReader, AfterAnErrorTheNextWaitReadsAgain) {
  const auto q = queueOf({});
  const Keyboard kb;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    Kiln::putMVar(kb.typed, U'!');
    const Event e = next();
    ASSERT_TRUE(std::holds_alternative<ErrorEvent>(e)) << shown(e);
    Kiln::putMVar(kb.typed, U'x');
    EXPECT_EQ(shown(next()), "KeyInput [x]");
  });
  EXPECT_EQ(kb.reads(), 2);
}

TEST(TermKeyReader, AWaitEndedFromElsewhereStopsTheReadAndTheNextWaitReads) {
  const auto q = queueOf({});
  const Keyboard kb;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    Kiln::forkIO([&, reading = kb.reading] {
      Kiln::takeMVar(reading);
      Kiln::atomically([&] { Kiln::writeTChan(q, Event(WindowResize{})); });
    });
    EXPECT_EQ(shown(next()), "WindowResize");
    Kiln::putMVar(kb.typed, U'y');
    EXPECT_EQ(shown(next()), "KeyInput [y]");
  });
  EXPECT_EQ(kb.kills(), 1) << "the first read was stopped, not left to take the key";
  EXPECT_EQ(kb.reads(), 2);
  EXPECT_EQ(kb.threads(), 1u);
  EXPECT_TRUE(queueEmpty(q));
}

TEST(TermKeyReader, AnInterruptHandledInsideTheRequestLeavesItReading) {
  const auto q = queueOf({});
  const Keyboard kb;
  const auto outcome = Kiln::newEmptyMVar<std::string>();
  const auto waiter = Kiln::newEmptyMVar<Kiln::ThreadId>();
  Kiln::forkIO([&, outcome, waiter] {
    Kiln::putMVar(waiter, Kiln::myThreadId());
    std::string got;
    withKeyReader(kb.source(), q, [&](const GetEvent &next) {
      try {
        next();
        got = "returned";
      } catch (const Interrupt &) {
        got = "interrupted";
      }
      got += ", then " + shown(next());
    });
    Kiln::putMVar(outcome, got);
  });
  const Kiln::ThreadId w = Kiln::takeMVar(waiter);
  Kiln::takeMVar(kb.reading);
  Kiln::throwTo(w, Interrupt());
  Kiln::takeMVar(kb.reading); // the second wait's read
  Kiln::putMVar(kb.typed, U'z');
  EXPECT_EQ(Kiln::takeMVar(outcome), "interrupted, then KeyInput [z]");
  EXPECT_EQ(kb.kills(), 1);
  EXPECT_EQ(kb.reads(), 2);
  EXPECT_EQ(kb.threads(), 1u);
}

TEST(TermKeyReader, TheReaderHasEndedWhenTheRequestRaises) {
  const auto q = queueOf({});
  const BlockingSource src;
  const auto outcome = Kiln::newEmptyMVar<std::string>();
  const auto waiter = Kiln::newEmptyMVar<Kiln::ThreadId>();
  Kiln::forkIO([&, outcome, waiter] {
    Kiln::putMVar(waiter, Kiln::myThreadId());
    try {
      withKeyReader(src.source(), q, [&](const GetEvent &next) { next(); });
      Kiln::putMVar(outcome, std::string("returned"));
    } catch (const Interrupt &) {
      Kiln::putMVar(outcome,
                    std::string(src.killed->load() ? "interrupted, reaped" : "interrupted"));
    }
  });
  const Kiln::ThreadId w = Kiln::takeMVar(waiter);
  Kiln::takeMVar(src.started);
  Kiln::throwTo(w, Interrupt());
  EXPECT_EQ(Kiln::takeMVar(outcome), "interrupted, reaped");
}

TEST(TermEventLoop, SavedKeysGoBehindWhatIsQueued) {
  const auto q = queueOf({ExternalPrint{U"first"}});
  saveKeys(q, {simpleChar(U'a')});
  saveKeys(q, {});
  const EventSource none = [] { return std::vector<Event>{}; };
  EXPECT_EQ(shown(keyEventLoop(none, q)), "ExternalPrint \"first\"");
  EXPECT_EQ(shown(keyEventLoop(none, q)), "KeyInput [a]");
  EXPECT_EQ(shown(keyEventLoop(none, q)), "KeyInput []");
}

TEST(TermEventLoop, FlushWritesOnlyTheExternalPrints) {
  const auto q = queueOf(
      {KeyInput{{simpleChar(U'a')}}, ExternalPrint{U"x"}, WindowResize{}, ExternalPrint{U"y\n"}});
  std::vector<Kiln::Text> written;
  flushEventQueue([&](const Kiln::Text &t) { written.push_back(t); }, q);
  EXPECT_EQ(written, (std::vector<Kiln::Text>{U"x\n", U"y\n\n"}));
  EXPECT_TRUE(queueEmpty(q));
}

} // namespace
