// The command loop over the event queue with real threads: keys typed by
// another thread, prints from another thread, and an interrupt while the
// request waits.
#include "CommandInterpreter.hpp"
#include "RecordingTerm.hpp"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RuncommandThreadsTest {

namespace {

using namespace System::Console::Pelorin::Command;
using namespace System::Console::Pelorin::Key;
using namespace System::Console::Pelorin::Term;
namespace LS = System::Console::Pelorin::LineState;
namespace PM = System::Console::Pelorin::Monads;
using LS::InsertMode;
using PelorinTest::charKeys;
using Line = std::optional<Kiln::Text>;

// A terminal whose input is what a test thread puts into `typed`; events go
// through the queue protocol of a real back end.
struct QueueTerm {
  // Copies of a QueueTerm are handles on the same queue, MVars and log, so a thread that captures
  // the terminal by value still talks to the request that runs on it.
  Kiln::TChan<Event> q = Kiln::newTChanIO<Event>();
  // Holds one batch at a time: a second putMVar blocks until the source has taken the first, which
  // keeps the batches in order.
  Kiln::MVar<std::vector<Key>> typed = Kiln::newEmptyMVar<std::vector<Key>>();
  Kiln::MVar<Kiln::Unit> reading = Kiln::newEmptyMVar<Kiln::Unit>(); // a reader waits for input
  std::shared_ptr<std::atomic<int>> readersKilled = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<PelorinTest::Log> log = std::make_shared<PelorinTest::Log>();

  TermOps ops() const {
    const EventSource source = [typed = typed, reading = reading,
                                killed = readersKilled]() -> std::vector<Event> {
      // tryPutMVar, because a test that never takes `reading` leaves it full, and a plain put
      // would then block the second read.
      Kiln::tryPutMVar(reading, Kiln::unit);
      try {
        return {KeyInput{Kiln::takeMVar(typed)}};
      } catch (const Kiln::ThreadKilled &) {
        // The kill is only counted here; the rethrow lets it end the read as it would without the
        // handler.
        ++*killed;
        throw;
      }
    };
    return TermOps{
        [] {
          return Layout{80, 24};
        },
        [q = q, source](Ctx, const std::function<void(const GetEvent &)> &body) {
          // Each wait goes through keyEventLoop on the shared queue, so the source runs only when
          // nothing is queued.
          body([&] { return keyEventLoop(source, q); });
        },
        PelorinTest::recordingEvalTerm(log),
        [q = q](System::Console::Pelorin::Key::KeyBlock ks) { saveKeys(q, std::move(ks)); },
        [q = q](Kiln::Text t) {
          // The print is posted, not drawn, so the thread that runs the request draws it between
          // its own key events.
          Kiln::atomically([&] { Kiln::writeTChan(q, Event(ExternalPrint{std::move(t)})); });
        }};
  }
};

KeyCommand<InsertMode, Line> editor() {
  const KeyCommand<InsertMode, InsertMode> edits = changeFromChar(LS::insertChar);
  const KeyCommand<InsertMode, Line> done = bindKey(simpleChar(U'\n'), finish<InsertMode>);
  // The key map refers to itself: after an inserted character the same map waits for the next key,
  // and only the newline leaves the loop with a result.
  return fixKeyMap<Command<InsertMode, Line>>(
      [edits, done](const KeyCommand<InsertMode, Line> &self) {
        return choiceCmd({done, andThen(edits, keyCommand(self))});
      });
}

// Each call starts with fresh preferences, layout and an empty line; what passes from one request
// to the next is held by t alone.
Line request(const QueueTerm &t) {
  return PM::runReaderT_(System::Console::Pelorin::Prefs::Prefs(), Ctx{}, [&](Ctx r) {
    return PM::evalStateT_(Layout{80, 24}, r, [&](Ctx m) {
      return System::Console::Pelorin::RunCommand::runCommandLoop(t.ops(), LS::Prefix{}, editor(),
                                                                  InsertMode{}, m);
    });
  });
}

TEST(RunCommandThreads, KeysAndPrintsFromOtherThreads) {
  const QueueTerm t;
  const TermOps ops = t.ops();
  Kiln::forkIO([t, ops] {
    Kiln::putMVar(t.typed, charKeys(U"ab"));
    // Posted before the newline is offered, so the print is already queued when the batch that
    // ends the request can first be read, and "hello" must appear in the log.
    ops.externalPrint(U"hello");
    Kiln::putMVar(t.typed, charKeys(U"\ncd"));
  });
  EXPECT_EQ(request(t), Line(U"ab"));
  EXPECT_NE(std::find(t.log->begin(), t.log->end(), "printLines [\"hello\"]"), t.log->end());
  EXPECT_EQ(t.log->back(), "moveToNextLine ab|");
  // The keys typed after Enter wait in the queue for the next request.
  t.log->clear();
  // Only the newline is typed now. The result "cd" therefore has to come from the saved keys, and
  // they must be handled before this new input.
  Kiln::forkIO([t] { Kiln::putMVar(t.typed, charKeys(U"\n")); });
  EXPECT_EQ(request(t), Line(U"cd"));
}

TEST(RunCommandThreads, AnInterruptWhileWaitingEndsTheRequest) {
  const QueueTerm t;
  const auto outcome = Kiln::newEmptyMVar<std::string>();
  const Kiln::ThreadId requester = Kiln::forkIO([t, outcome] {
    try {
      request(t);
      Kiln::putMVar(outcome, std::string("returned"));
    } catch (const Interrupt &) {
      // The count is read as soon as the exception leaves request(), so 1 means the reader had
      // received its kill by then.
      Kiln::putMVar(outcome,
                    "Interrupt, readers killed: " + std::to_string(t.readersKilled->load()));
    }
  });
  Kiln::takeMVar(t.reading); // the request waits, its reader is in the source
  Kiln::throwTo(requester, Interrupt());
  EXPECT_EQ(Kiln::takeMVar(outcome), "Interrupt, readers killed: 1");
  // The interrupted request still leaves the line: the empty prompt is drawn and the cursor is
  // moved below it before the exception gets out.
  EXPECT_EQ(*t.log, (PelorinTest::Log{"drawLineDiff | -> |", "moveToNextLine |"}));
}

} // namespace

} // namespace RuncommandThreadsTest
