#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/Thread.hpp>

namespace System::Console::Pelorin::Term {

using Control::Monad::Catch::IO;
using Control::Monad::Catch::IORestore;

Interrupt::~Interrupt() = default;
Term::~Term() = default;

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
  default:
    return Kiln::showCon(d, "ExternalPrint", std::get<ExternalPrint>(e).text);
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

void post(const Kiln::TChan<Event> &q, std::vector<Event> events) {
  Kiln::atomically([&] {
    for (Event &e : events)
      Kiln::writeTChan(q, e);
  });
}

// The body of a reader thread: runs source until it gives events, posts them
// whole, and tells `done` that it has ended. Only the source runs where a
// kill can land; posting and the rest cannot be interrupted.
void readEvents(const EventSource &source, const Kiln::TChan<Event> &q,
                const Kiln::MVar<Kiln::Unit> &done) {
  Kiln::maskUninterruptible([&] {
    try {
      for (;;) {
        std::vector<Event> events =
            Kiln::withMaskingState(Kiln::MaskingState::MaskedInterruptible, source);
        if (!events.empty()) {
          post(q, std::move(events));
          break;
        }
      }
    } catch (const Kiln::ThreadKilled &) {
      // Killed because the wait ended: nothing to post.
    } catch (...) {
      post(q, {ErrorEvent{Kiln::SomeException::current()}});
    }
    Kiln::putMVar(done, Kiln::unit);
  });
}

} // namespace

Event keyEventLoop(const EventSource &source, const Kiln::TChan<Event> &q) {
  if (auto e = Kiln::atomically([&] { return Kiln::tryReadTChan(q); }))
    return std::move(*e);
  return IO::mask([&](const IORestore &restore) -> Event {
    const auto done = Kiln::newEmptyMVar<Kiln::Unit>();
    const Kiln::ThreadId reader = Kiln::forkIO([source, q, done] { readEvents(source, q, done); });
    // Kill the reader and wait until it has ended; nothing interrupts this.
    const auto reap = [&] {
      Kiln::maskUninterruptible([&] {
        Kiln::killThread(reader);
        Kiln::takeMVar(done);
      });
    };
    std::optional<Event> e;
    try {
      e.emplace(restore([&] { return Kiln::atomically([&] { return Kiln::readTChan(q); }); }));
    } catch (...) {
      reap();
      throw;
    }
    reap();
    return std::move(*e);
  });
}

void saveKeys(const Kiln::TChan<Event> &q, std::vector<Key> keys) {
  post(q, {KeyInput{std::move(keys)}});
}

void flushEventQueue(const std::function<void(const Kiln::Text &)> &out,
                     const Kiln::TChan<Event> &q) {
  Kiln::yield();
  while (auto e = Kiln::atomically([&] { return Kiln::tryReadTChan(q); }))
    if (const auto *p = std::get_if<ExternalPrint>(&*e))
      out(p->text + U"\n");
}

} // namespace System::Console::Pelorin::Term
