#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Thread.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace System::Console::Pelorin::Term {

using Control::Monad::Catch::IO;
using Control::Monad::Catch::IORestore;

Interrupt::~Interrupt() = default;
Term::~Term() = default;

void Term::redrawLine(Ctx n, const ShownLine &s) const {
  drawLine(*this, n, s);
}

std::string showLayout(int d, const Layout &l) {
  return Kiln::showRecord(d, "Layout", Kiln::field("width", l.width),
                          Kiln::field("height", l.height));
}

std::string showEvent(int d, const Event &e) {
  switch (e.index()) {
  case 0:
    return "WindowResize";
  case 1:
    return Kiln::showCon(d, "KeyInput", std::get<KeyInput>(e).keys);
  case 2:
    return Kiln::showCon(d, "ErrorEvent", std::get<ErrorEvent>(e).exception);
  case 3:
    return Kiln::showCon(d, "ExternalPrint", std::get<ExternalPrint>(e).text);
  default:
    return "Continued";
  }
}

EvalTerm mapEvalTerm(Hoist nToM, Hoist mToN, EvalTerm et) {
  Hoist eval = [nToM = std::move(nToM),
                inner = std::move(et.eval)](Ctx m, const std::function<void(Ctx)> &body) {
    nToM(m, [&](Ctx n) { inner(n, body); });
  };
  Hoist liftE = [mToN = std::move(mToN),
                 inner = std::move(et.liftE)](Ctx d, const std::function<void(Ctx)> &body) {
    inner(d, [&](Ctx n) { mToN(n, body); });
  };
  return EvalTerm{std::move(et.term), std::move(eval), std::move(liftE)};
}

namespace {

// What a request's waiter and its reader thread share. `wanted` is set by
// a waiter that found the queue empty and cleared in the transaction that
// ends that demand: the reader's posting, or the waiter's taking an event
// that came from elsewhere. The reader runs the source only while a demand
// is open, so no key is taken from the terminal while nobody waits for one.
struct ReaderState {
  ReaderState(EventSource s, Kiln::TChan<Event> queue)
      : source(std::move(s)), q(std::move(queue)) {}
  const EventSource source;
  const Kiln::TChan<Event> q;
  const Kiln::TVar<bool> wanted = Kiln::newTVarIO(false);
  // Set before the kill that ends the thread; any other kill only stops
  // the read in progress.
  std::atomic<bool> ending{false};
  const Kiln::MVar<Kiln::Unit> done = Kiln::newEmptyMVar<Kiln::Unit>();
};

// Appends events whole and ends the open demand, in one transaction.
void postAnswer(const ReaderState &r, std::vector<Event> events) {
  // Moved in: a key block can be large (a paste), and posting never runs
  // the transaction twice, since it never retries.
  Kiln::atomically([&] {
    for (Event &e : events)
      Kiln::writeTChan(r.q, std::move(e));
    Kiln::writeTVar(r.wanted, false);
  });
}

// Inside a transaction: closes the demand and says whether it was still
// open (the reader had not answered it).
bool closeDemand(const ReaderState &r) {
  const bool open = Kiln::readTVar(r.wanted);
  Kiln::writeTVar(r.wanted, false);
  return open;
}

// The body of a reader thread: for each demand, runs the source until it
// gives events and posts them whole. Only the source and the wait for a
// demand run where a kill can land; posting cannot be interrupted.
void readEvents(ReaderState &r) {
  Kiln::maskUninterruptible([&] {
    for (;;) {
      try {
        Kiln::withMaskingState(Kiln::MaskingState::MaskedInterruptible, [&] {
          Kiln::atomically([&] {
            if (!Kiln::readTVar(r.wanted))
              Kiln::retry();
          });
        });
        std::vector<Event> events;
        while (events.empty())
          events = Kiln::withMaskingState(Kiln::MaskingState::MaskedInterruptible, r.source);
        postAnswer(r, std::move(events));
      } catch (const Kiln::ThreadKilled &) {
        if (r.ending.load())
          break;
        // The waiter took another event and closed the demand: the read
        // is dropped before it took anything.
      } catch (...) {
        postAnswer(r, {ErrorEvent{Kiln::SomeException::current()}});
      }
    }
    Kiln::putMVar(r.done, Kiln::unit);
  });
}

// The reader of one request, started by the first wait that needs it.
class RequestReader {
public:
  RequestReader(EventSource source, Kiln::TChan<Event> q)
      : state_(std::make_shared<ReaderState>(std::move(source), std::move(q))) {}

  Event next() {
    const ReaderState &r = *state_;
    // Take a queued event, or open a demand, in one transaction.
    if (auto e = Kiln::atomically([&]() -> std::optional<Event> {
          if (auto queued = Kiln::tryReadTChan(r.q))
            return queued;
          Kiln::writeTVar(r.wanted, true);
          return std::nullopt;
        }))
      return std::move(*e);
    return IO::mask([&](const IORestore &restore) -> Event {
      try {
        if (!reader_)
          reader_ = Kiln::forkIO([s = state_] { readEvents(*s); });
        auto [e, open] = restore([&] {
          return Kiln::atomically([&] {
            Event taken = Kiln::readTChan(r.q);
            return std::pair{std::move(taken), closeDemand(r)};
          });
        });
        if (open)
          stopRead();
        return std::move(e);
      } catch (...) {
        if (Kiln::atomically([&] { return closeDemand(r); }))
          stopRead();
        throw;
      }
    });
  }

  // Ends the reader thread and waits until it has ended; nothing
  // interrupts this.
  void reap() {
    if (!reader_)
      return;
    Kiln::maskUninterruptible([&] {
      state_->ending.store(true);
      Kiln::killThread(*reader_);
      Kiln::takeMVar(state_->done);
    });
    reader_.reset();
  }

private:
  // The demand is closed: a read in progress is stopped where it waits.
  // Input it has already taken is posted before the kill lands.
  void stopRead() {
    if (reader_)
      Kiln::maskUninterruptible([&] { Kiln::killThread(*reader_); });
  }

  std::shared_ptr<ReaderState> state_;
  std::optional<Kiln::ThreadId> reader_;
};

// The reader of one request whose input comes from a descriptor: the
// waiting thread reads, so a key costs no hand-over between threads. The
// queue is looked at in a transaction only when a commit came since it was
// last seen empty; the reader's commit watch wakes its descriptor wait at
// every commit of another thread, so the usual key (no other thread posted)
// costs no transaction at all.
class DescriptorReader {
public:
  DescriptorReader(const DescriptorSource &source, const Kiln::TChan<Event> &q)
      : source_(source), q_(q) {}

  Event next() {
    if (!watch_.wakesCaller())
      return nextElsewhere();
    for (;;) {
      if (Kiln::detail::commitSequence() != seenEmpty_) {
        std::uint64_t at = 0;
        if (auto e = Kiln::atomically([&] {
              at = Kiln::detail::commitSequence();
              return Kiln::tryReadTChan(q_);
            }))
          return std::move(*e);
        seenEmpty_ = at;
      }
      // Woken without input: something may have been posted.
      if (!inputWaits() && !Kiln::detail::waitReadableOrWoken(source_.fd))
        continue;
      return firstInLine(readWaiting(), seenEmpty_);
    }
  }

private:
  // next() in a thread other than the one that made the reader (and its
  // watch): the wait for the queue and the descriptor is one transaction's.
  Event nextElsewhere() {
    std::uint64_t seenEmpty = 0;
    const auto queued = [&] {
      seenEmpty = Kiln::detail::commitSequence();
      return Kiln::tryReadTChan(q_);
    };
    if (auto e =
            inputWaits() ? Kiln::atomically(queued) : Kiln::atomicallyOrRead(source_.fd, queued))
      return std::move(*e);
    return firstInLine(readWaiting(), seenEmpty);
  }

  // Queues the event read and gives the first event in line. When nothing
  // was queued before it, the event read is given as it is: reading it back
  // from the queue would copy it (a paste's keys, all at once). An event
  // read while no commit at all came after the queue was seen empty (no
  // other thread posted: the usual key) needs no transaction.
  Event firstInLine(Event e, std::uint64_t seenEmpty) {
    if (Kiln::detail::commitSequence() == seenEmpty)
      return e;
    const bool wasEmpty = Kiln::atomically([&] {
      const bool empty = Kiln::isEmptyTChan(q_);
      if (!empty)
        Kiln::writeTChan(q_, std::move(e));
      return empty;
    });
    if (wasEmpty)
      return e;
    // Never retries: the queue is not empty.
    return Kiln::atomically([&] { return Kiln::readTChan(q_); });
  }

  // Runs f; when f itself fails, gives onFailure() (called in the handler),
  // while an exception raised in this thread from outside goes on.
  template <class F, class G> static std::invoke_result_t<F &> orOnFailure(F &&f, G &&onFailure) {
    const std::uint64_t since = Kiln::detail::asyncRaiseCount();
    try {
      return f();
    } catch (...) {
      if (Kiln::detail::handlingAsyncRaisedSince(since))
        throw;
      return onFailure();
    }
  }

  // A failing test is left to read, which meets the failure and reports it.
  bool inputWaits() const {
    return orOnFailure(source_.ready, [] { return true; });
  }

  // Runs read, masked so that what it takes is kept; its failure becomes
  // an ErrorEvent.
  Event readWaiting() const {
    return orOnFailure(
        [&] {
          if (Kiln::getMaskingState() == Kiln::MaskingState::Unmasked)
            return Kiln::maskAsyncExceptions(source_.read);
          return source_.read();
        },
        [] { return Event{ErrorEvent{Kiln::SomeException::current()}}; });
  }

  const DescriptorSource &source_;
  const Kiln::TChan<Event> &q_;
  const Kiln::detail::CommitWatch watch_;
  // The commits counted when the queue was last seen empty; none yet.
  std::uint64_t seenEmpty_ = ~std::uint64_t{0};
};

} // namespace

void withKeyReader(const DescriptorSource &source, const Kiln::TChan<Event> &q,
                   const std::function<void(const GetEvent &)> &body) {
  DescriptorReader reader(source, q);
  body([&] { return reader.next(); });
}

void withKeyReader(const EventSource &source, const Kiln::TChan<Event> &q,
                   const std::function<void(const GetEvent &)> &body) {
  RequestReader reader(source, q);
  IO::finally([&] { body([&] { return reader.next(); }); }, [&] { reader.reap(); });
}

Event keyEventLoop(const EventSource &source, const Kiln::TChan<Event> &q) {
  RequestReader reader(source, q);
  return IO::finally([&] { return reader.next(); }, [&] { reader.reap(); });
}

void saveKeys(const Kiln::TChan<Event> &q, KeyBlock keys) {
  Kiln::atomically([&] { Kiln::writeTChan(q, Event{KeyInput{std::move(keys)}}); });
}

void flushEventQueue(const std::function<void(const Kiln::Text &)> &out,
                     const Kiln::TChan<Event> &q) {
  Kiln::yield();
  while (auto e = Kiln::atomically([&] { return Kiln::tryReadTChan(q); }))
    if (const auto *p = std::get_if<ExternalPrint>(&*e))
      out(p->text + U"\n");
}

} // namespace System::Console::Pelorin::Term
