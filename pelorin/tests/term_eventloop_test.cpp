// The event queue with real threads: the reader thread runs the source only
// while a wait needs it, serves a whole request, is always reaped, turns its
// failures into ErrorEvents and never loses input it has taken. The reader
// for input from a descriptor keeps the same promises with no thread.
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TermEventloopTest {

namespace {

using namespace System::Console::Pelorin::Term;
using System::Console::Pelorin::Key::simpleChar;

// Writes every event in one transaction, so another thread sees either none of them or all of
// them, in the order of the vector.
Kiln::TChan<Event> queueOf(std::vector<Event> es) {
  auto q = Kiln::newTChanIO<Event>();
  Kiln::atomically([&] {
    for (Event &e : es)
      Kiln::writeTChan(q, e);
  });
  return q;
}

// Looks without taking, so a test can ask this in the middle of a scenario and leave the queue as
// it was.
bool queueEmpty(const Kiln::TChan<Event> &q) {
  return Kiln::atomically([&] { return Kiln::isEmptyTChan(q); });
}

// "KeyInput [a]" etc.
std::string shown(const Event &e) {
  return Kiln::show(e);
}

// Whether the thread with kernel id tid sleeps in the kernel now.
bool sleeps(pid_t tid) {
  // The kernel lists each thread of the process under its kernel id. If the thread is gone, the
  // file does not open, the text stays empty and the answer is false.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself contain a closing one, so the last one
  // is searched for. In "12 (a) b) S 1" the state letter is two places after it.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// A source that says when it runs, blocks until killed, and records the kill.
struct BlockingSource {
  // Filled at the start of each run. A test takes it to know that the reader is inside the source
  // before it ends the wait some other way.
  Kiln::MVar<Kiln::Unit> started = Kiln::newEmptyMVar<Kiln::Unit>();
  // Shared, so that the copy of the source that the reader runs and the test's own object see the
  // same flag.
  std::shared_ptr<std::atomic<bool>> killed = std::make_shared<std::atomic<bool>>(false);

  EventSource source() const {
    return [started = started, killed = killed]() -> std::vector<Event> {
      Kiln::putMVar(started, Kiln::unit);
      // Nobody else holds this MVar, so the take can end only by an exception. It is a wait of the
      // runtime, the kind of place where a kill can land.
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
  // One event for each of the two waits below, so neither finds the queue empty and the source has
  // no reason to run.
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
    // Calls 1 and 2 give nothing and must not end the wait; call 3 gives two events, of which the
    // first wait returns one and leaves the other queued.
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
  // The original exception is kept inside the event with its type, so the receiver can still tell
  // the end of input from other failures.
  const auto *io = Kiln::fromException<Kiln::IOError>(std::get<ErrorEvent>(e).exception);
  ASSERT_TRUE(io);
  EXPECT_TRUE(Kiln::isEOFError(*io));
}

TEST(TermEventLoop, AnEventFromElsewhereEndsTheWaitAndReapsTheReader) {
  const auto q = queueOf({});
  const BlockingSource src;
  // The print is posted only once the source is running. Posted earlier, it could be found already
  // queued, and no reader would be there to reap.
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
  // q and src are captured by reference, which holds because the test takes the outcome before it
  // leaves their scope.
  const Kiln::ThreadId waiter = Kiln::forkIO([&, outcome] {
    try {
      keyEventLoop(src.source(), q);
      Kiln::putMVar(outcome, std::string("returned"));
    } catch (const Interrupt &) {
      // The flag is read in the handler itself: the reader must have ended before the exception
      // leaves keyEventLoop, not some time later.
      Kiln::putMVar(outcome,
                    std::string(src.killed->load() ? "interrupted, reaped" : "interrupted"));
    }
  });
  // Without this the Interrupt could arrive before the reader is in the source, and `killed` would
  // stay false.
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
      // The outcome is stored before the rethrow, since the rethrow ends this thread and the test
      // would otherwise wait for ever.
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
  // The steps are forced in order by three signals: `input` gives the reader its character,
  // `taken` says that the reader holds it, and `mayFinish` lets the reader return it.
  const auto input = Kiln::newEmptyMVar<char32_t>();
  const auto taken = Kiln::newEmptyMVar<Kiln::Unit>();
  std::atomic<bool> mayFinish{false};
  std::atomic<int> calls{0};
  const EventSource source = [&]() -> std::vector<Event> {
    if (++calls > 1) // a second reader: the first one's input was lost
      return {KeyInput{{simpleChar(U'?')}}};
    // From here on the character exists only in this local variable; if the read were abandoned
    // now, the key would be gone.
    const char32_t c = Kiln::takeMVar(input);
    Kiln::putMVar(taken, Kiln::unit);
    while (!mayFinish.load()) // no wait of the runtime: the kill cannot land here
      std::this_thread::yield();
    return {KeyInput{{simpleChar(c)}}};
  };
  const auto tid = Kiln::newEmptyMVar<pid_t>();
  const auto results = Kiln::newEmptyMVar<std::vector<std::string>>();
  Kiln::forkIO([&, tid, results] {
    // sleeps() looks in /proc and so needs the kernel's thread id, not the runtime's.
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
  // Nothing announces the moment the waiter begins to wait for the reader, so it is polled, up to
  // 20000 times with a pause of 1 ms, about 20 seconds at the least. After that the expectation
  // fails, but the test still runs to its end.
  for (int i = 0; i < 20000 && !waiting; ++i) {
    waiting = queueEmpty(q) && sleeps(waiter);
    if (!waiting)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(waiting);
  // Released only now, so the reader finishes its read after the wait has already been decided by
  // the print.
  mayFinish.store(true);
  EXPECT_EQ(Kiln::takeMVar(results),
            (std::vector<std::string>{"ExternalPrint \"p\"", "KeyInput [k]"}));
  // One call in all: the second wait was served from the queue with the key that the first reader
  // had posted.
  EXPECT_EQ(calls.load(), 1);
}

// Typed characters for a source that takes one at a time, blocking while
// there are none, and records which threads ran it and whether a kill
// reached it.
struct Keyboard {
  // Holds one character. A test can fill it before the wait begins, and whatever no read has taken
  // can be found in it afterwards.
  Kiln::MVar<char32_t> typed = Kiln::newEmptyMVar<char32_t>();
  Kiln::MVar<Kiln::Unit> reading = Kiln::newEmptyMVar<Kiln::Unit>();
  // Written by the thread that runs the source and read by the test's thread, hence the mutex
  // around each access.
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
        // Counted before the source blocks, so a read that is killed without a key counts as well.
        ++record->reads;
      }
      // Does not block when an earlier signal was never taken. A test that wants to see the second
      // read must therefore have taken the first signal.
      Kiln::tryPutMVar(reading, Kiln::unit);
      try {
        const char32_t c = Kiln::takeMVar(typed);
        // The character has already left the MVar when the error is thrown, so the next read does
        // not meet it again.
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
      // The MVar is filled before the wait, and each wait empties it, so this put never blocks and
      // each of the 26 waits needs exactly one read.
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
    // Gives a reader that wrongly went on reading a chance to run and take the 'b', which the
    // checks below would then notice.
    Kiln::yield();
  });
  EXPECT_EQ(kb.reads(), 1);
  EXPECT_TRUE(queueEmpty(q));
  // tryTakeMVar, so that a lost key fails the comparison instead of blocking the test.
  EXPECT_EQ(Kiln::tryTakeMVar(kb.typed), std::optional<char32_t>(U'b'));
}

TEST(TermKeyReader, AfterAnErrorTheNextWaitReadsAgain) {
  const auto q = queueOf({});
  const Keyboard kb;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    // The failed read makes an ErrorEvent, and the request goes on: the same `next` must start
    // another read for the 'x'.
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
      // Waits until the read has started, so the resize ends a wait that has a read under way.
      Kiln::takeMVar(reading);
      Kiln::atomically([&] { Kiln::writeTChan(q, Event(WindowResize{})); });
    });
    EXPECT_EQ(shown(next()), "WindowResize");
    Kiln::putMVar(kb.typed, U'y');
    EXPECT_EQ(shown(next()), "KeyInput [y]");
  });
  EXPECT_EQ(kb.kills(), 1) << "the first read was stopped, not left to take the key";
  EXPECT_EQ(kb.reads(), 2);
  // The kill stopped the read but not the reader: the same thread ran the source again for the
  // second wait.
  EXPECT_EQ(kb.threads(), 1u);
  EXPECT_TRUE(queueEmpty(q));
}

// A request run in a thread of its own that handles an Interrupt of its
// first wait and then waits again; outcome says what happened.
struct InterruptibleRequest {
  Kiln::MVar<std::string> outcome;
  // The target for throwTo, whereas `tid` is the kernel id of the same thread, for sleeps().
  Kiln::ThreadId waiter;
  pid_t tid;
};

using WithReader = std::function<void(const std::function<void(const GetEvent &)> &)>;

// The callers' functions refer to a queue and a keyboard on the test's stack, so a test must take
// the outcome before it returns.
InterruptibleRequest startInterruptibleRequest(WithReader withReader) {
  const auto ids = Kiln::newEmptyMVar<std::pair<Kiln::ThreadId, pid_t>>();
  const auto outcome = Kiln::newEmptyMVar<std::string>();
  Kiln::forkIO([ids, outcome, withReader = std::move(withReader)] {
    // Sent before the request starts, so the caller has both ids while the first wait is still
    // going on.
    Kiln::putMVar(ids, std::pair{Kiln::myThreadId(), ::gettid()});
    std::string got;
    withReader([&](const GetEvent &next) {
      // Only the first wait is guarded. An Interrupt during the second would leave the thread
      // without an outcome.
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
  const auto [waiter, tid] = Kiln::takeMVar(ids);
  return InterruptibleRequest{outcome, waiter, tid};
}

TEST(TermKeyReader, AnInterruptHandledInsideTheRequestLeavesItReading) {
  const auto q = queueOf({});
  const Keyboard kb;
  const InterruptibleRequest r =
      startInterruptibleRequest([&](const auto &body) { withKeyReader(kb.source(), q, body); });
  // Taking the signal also empties it, so that the second take below can succeed only when the
  // second wait's read has started.
  Kiln::takeMVar(kb.reading);
  Kiln::throwTo(r.waiter, Interrupt());
  Kiln::takeMVar(kb.reading); // the second wait's read
  Kiln::putMVar(kb.typed, U'z');
  EXPECT_EQ(Kiln::takeMVar(r.outcome), "interrupted, then KeyInput [z]");
  EXPECT_EQ(kb.kills(), 1);
  // The interrupted read and the one that got 'z'; the first was killed and took no key.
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
      // Here the body has no handler, so the Interrupt passes out through withKeyReader, which
      // must end the reader on the way.
      withKeyReader(src.source(), q, [&](const GetEvent &next) { next(); });
      Kiln::putMVar(outcome, std::string("returned"));
    } catch (const Interrupt &) {
      Kiln::putMVar(outcome,
                    std::string(src.killed->load() ? "interrupted, reaped" : "interrupted"));
    }
  });
  const Kiln::ThreadId w = Kiln::takeMVar(waiter);
  Kiln::takeMVar(src.started);
  // Sent only after `started` was taken, so there is a blocked read to reap.
  Kiln::throwTo(w, Interrupt());
  EXPECT_EQ(Kiln::takeMVar(outcome), "interrupted, reaped");
}

// Keys typed into a pipe, for the descriptor reader: each read takes every
// byte waiting, '!' fails the read, and the record says which threads read.
struct PipeKeyboard {
  PipeKeyboard() {
    EXPECT_EQ(::pipe(fds), 0);
    // The read end does not block, so the loops that drain the pipe stop when it is empty instead
    // of waiting for another byte.
    EXPECT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  }
  ~PipeKeyboard() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // The destructor closes both descriptors and source() keeps a pointer to the object; a copy
  // would close them twice.
  PipeKeyboard(const PipeKeyboard &) = delete;
  PipeKeyboard &operator=(const PipeKeyboard &) = delete;

  void type(const std::string &keys) const {
    ASSERT_EQ(::write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // What is still waiting in the pipe.
  std::string left() const {
    // The bytes are taken out while they are collected, so a second call returns only what was
    // typed since.
    std::string out;
    char c;
    while (::read(fds[0], &c, 1) == 1)
      out += c;
    return out;
  }

  DescriptorSource source() {
    // The functions of the source use this object through `this`, so the keyboard must outlive the
    // request that reads from it.
    return DescriptorSource{fds[0], [this] { return buffered.load(); },
                            [this]() -> Event {
                              {
                                std::lock_guard g(record->m);
                                record->threads.insert(Kiln::myThreadId().number());
                                ++record->reads;
                              }
                              // Cleared by each read, so input announced as buffered lets one read
                              // through; the next wait depends on the descriptor again.
                              buffered.store(false);
                              std::vector<Key> keys;
                              char c;
                              while (::read(fds[0], &c, 1) == 1) {
                                // Keys collected earlier in the same read are dropped with the
                                // exception, so the test types '!' by itself.
                                if (c == '!')
                                  throw Kiln::IOError(Kiln::IOErrorType::HardwareFault, "hGetChar",
                                                      "input error");
                                keys.push_back(simpleChar(static_cast<char32_t>(c)));
                              }
                              return KeyInput{std::move(keys)};
                            }};
  }
  int reads() const {
    std::lock_guard g(record->m);
    return record->reads;
  }
  std::set<std::uint64_t> threads() const {
    std::lock_guard g(record->m);
    return record->threads;
  }

  int fds[2] = {-1, -1};
  std::atomic<bool> buffered{false};
  std::shared_ptr<Keyboard::Record> record = std::make_shared<Keyboard::Record>();
};

TEST(TermDescriptorReader, TheWaitingThreadReadsWhatWasTypedAndNothingMore) {
  const auto q = queueOf({});
  PipeKeyboard kb;
  std::string got;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    // Both bytes are in the pipe before the wait, so one read takes them and they arrive as a
    // single event, "KeyInput [a,b]".
    kb.type("ab");
    got += shown(next()) + " ";
    Kiln::forkIO([&] {
      // 10 ms, so that the second wait has normally begun and is waiting on an empty pipe when the
      // key comes.
      Kiln::threadDelay(10'000);
      kb.type("c");
    });
    got += shown(next()) + " ";
    // Typed while the request does not wait: it stays in the pipe.
    kb.type("d");
  });
  EXPECT_EQ(got, "KeyInput [a,b] KeyInput [c] ");
  EXPECT_EQ(kb.reads(), 2);
  // The only thread that read is the test's own, the one that called next().
  EXPECT_EQ(kb.threads(), std::set<std::uint64_t>{Kiln::myThreadId().number()});
  EXPECT_EQ(kb.left(), "d");
  EXPECT_TRUE(queueEmpty(q));
}

TEST(TermDescriptorReader, QueuedAndPostedEventsComeBeforeAnyRead) {
  const auto q = queueOf({ExternalPrint{U"first"}});
  PipeKeyboard kb;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    // The key is typed before the first wait, so both the print and the input are ready, and the
    // queue has to win.
    kb.type("k");
    EXPECT_EQ(shown(next()), "ExternalPrint \"first\"");
    EXPECT_EQ(kb.reads(), 0);
    EXPECT_EQ(shown(next()), "KeyInput [k]");
    Kiln::forkIO([&] {
      Kiln::threadDelay(10'000);
      Kiln::atomically([&] { Kiln::writeTChan(q, Event(WindowResize{})); });
    });
    EXPECT_EQ(shown(next()), "WindowResize");
    // Still the one read for 'k': the wait that the resize ended did not touch the pipe.
    EXPECT_EQ(kb.reads(), 1);
  });
}

// A wait made in another thread than the request's also ends at an event
// posted meanwhile, before any input comes.
TEST(TermDescriptorReader, AWaitInAnotherThreadEndsAtAPostedEvent) {
  const auto q = queueOf({});
  PipeKeyboard kb;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    // These MVars and `next` are used by reference in the forked thread, so the body may not
    // return before both results have been taken.
    const auto first = Kiln::newEmptyMVar<std::string>();
    const auto second = Kiln::newEmptyMVar<std::string>();
    Kiln::forkIO([&] {
      Kiln::putMVar(first, shown(next()));
      Kiln::putMVar(second, shown(next()));
    });
    // 20 ms for the other thread to reach its first wait, so that the event is posted into a wait
    // already begun.
    Kiln::threadDelay(20'000);
    Kiln::atomically([&] { Kiln::writeTChan(q, Event(WindowResize{})); });
    std::optional<std::string> beforeInput;
    // At most 200 polls 5 ms apart, about one second. Polling with a limit lets the test go on and
    // report "nothing" if the event does not end the wait.
    for (int i = 0; i < 200 && !beforeInput; ++i) {
      Kiln::threadDelay(5'000);
      beforeInput = Kiln::tryTakeMVar(first);
    }
    // Typed only after the polling, so a result in `beforeInput` cannot have been caused by input.
    kb.type("k");
    EXPECT_EQ(beforeInput.value_or("nothing"), "WindowResize");
    // If the event did not end the first wait, the key now does; its result is taken so that the
    // other thread can go on to the second.
    if (!beforeInput)
      Kiln::takeMVar(first);
    EXPECT_EQ(Kiln::takeMVar(second), "KeyInput [k]");
  });
}

// An event another thread posts while the waiting thread reads its keys
// goes before them; a key read with nothing posted meanwhile comes at once,
// and what the queue holds then comes after it.
TEST(TermDescriptorReader, AnEventPostedDuringTheReadGoesBeforeTheKeysRead) {
  const auto q = queueOf({});
  PipeKeyboard kb;
  DescriptorSource plain = kb.source();
  // The number of coming reads that are to have a print posted in the middle; 1 arms just the next
  // read.
  std::atomic<int> postDuringRead{0};
  const DescriptorSource source{
      plain.fd, plain.ready, [&]() -> Event {
        if (postDuringRead.load() > 0) {
          postDuringRead.fetch_sub(1);
          const auto posted = Kiln::newEmptyMVar<Kiln::Unit>();
          Kiln::forkIO([&] {
            Kiln::atomically([&] { Kiln::writeTChan(q, Event(ExternalPrint{U"meanwhile"})); });
            Kiln::putMVar(posted, Kiln::unit);
          });
          // Waits until the print is in the queue, so it is certain to be there before the bytes
          // are taken from the pipe.
          Kiln::takeMVar(posted);
        }
        return plain.read();
      }};
  std::vector<std::string> got;
  withKeyReader(source, q, [&](const GetEvent &next) {
    kb.type("a");
    got.push_back(shown(next()));
    postDuringRead.store(1);
    kb.type("b");
    got.push_back(shown(next()));
    // No key is typed for this wait: it gets the 'b' that the wait before had read and set aside
    // in favour of the print.
    got.push_back(shown(next()));
    kb.type("c");
    got.push_back(shown(next()));
  });
  EXPECT_EQ(got, (std::vector<std::string>{"KeyInput [a]", "ExternalPrint \"meanwhile\"",
                                           "KeyInput [b]", "KeyInput [c]"}));
  // One read each for a, b and c, although there were four waits.
  EXPECT_EQ(kb.reads(), 3);
  EXPECT_TRUE(queueEmpty(q));
}

TEST(TermDescriptorReader, BufferedInputIsReadWithoutWaitingForTheDescriptor) {
  const auto q = queueOf({});
  PipeKeyboard kb;
  // Stands for input already taken from the descriptor but not yet handed out, which a wait on the
  // descriptor would not notice.
  kb.buffered.store(true);
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    // Nothing in the pipe: a wait on it alone would never end.
    EXPECT_EQ(shown(next()), "KeyInput []");
  });
  EXPECT_EQ(kb.reads(), 1);
}

TEST(TermDescriptorReader, AFailedReadIsAnErrorEventAndTheNextWaitReadsAgain) {
  const auto q = queueOf({});
  PipeKeyboard kb;
  withKeyReader(kb.source(), q, [&](const GetEvent &next) {
    // Typed alone, so the failing read leaves the pipe empty and the second wait sees only the
    // 'x'.
    kb.type("!");
    const Event e = next();
    ASSERT_TRUE(std::holds_alternative<ErrorEvent>(e)) << shown(e);
    kb.type("x");
    EXPECT_EQ(shown(next()), "KeyInput [x]");
  });
  EXPECT_EQ(kb.reads(), 2);
}

TEST(TermDescriptorReader, AnInterruptEndsTheWaitWithNothingRead) {
  const auto q = queueOf({});
  PipeKeyboard kb;
  const InterruptibleRequest r =
      startInterruptibleRequest([&](const auto &body) { withKeyReader(kb.source(), q, body); });
  // This reader gives no signal before it reads, so the test watches the kernel state instead:
  // once the thread sleeps, it is taken to be in its first wait. The loop is bounded, like the one
  // for the lost input.
  for (int i = 0; i < 20000 && !sleeps(r.tid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Kiln::throwTo(r.waiter, Interrupt());
  // Typed after the Interrupt was sent, so the first wait has no input to return and the key is
  // left for the second.
  kb.type("z");
  EXPECT_EQ(Kiln::takeMVar(r.outcome), "interrupted, then KeyInput [z]");
  // Only the second wait read anything; with no input there, the interrupted one had not called
  // read at all.
  EXPECT_EQ(kb.reads(), 1);
}

TEST(TermEventLoop, SavedKeysGoBehindWhatIsQueued) {
  const auto q = queueOf({ExternalPrint{U"first"}});
  saveKeys(q, {simpleChar(U'a')});
  // An empty block is queued too and is not dropped: it comes out as "KeyInput []" in the third
  // wait.
  saveKeys(q, {});
  // Gives only empty batches, which never end a wait, so each of the three events below has to
  // come from the queue.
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
  // A newline is added to every print, even to one that already ends in a newline: "x" gives "x\n"
  // and "y\n" gives "y\n\n". The key and the resize are taken from the queue as well, but nothing
  // is written for them.
  EXPECT_EQ(written, (std::vector<Kiln::Text>{U"x\n", U"y\n\n"}));
  EXPECT_TRUE(queueEmpty(q));
}

} // namespace

} // namespace TermEventloopTest
