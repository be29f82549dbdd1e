// Key reading, signals, terminal modes and the back-end records.
#include "Backend/Posix/Signals.hpp"

#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Control/Monad/Catch.hpp>

#include <Kiln/Signal.hpp>
#include <Kiln/Thread.hpp>

#include <csignal>

namespace System::Console::Pelorin::Backend::Posix {

namespace {

namespace C = Control::Monad::Catch;
namespace H = Backend::Handle;
using Term::Event;

} // namespace

namespace {

// One waiting read, then only what is there already: a kill reaches the
// reader in the wait, never after it has taken input.
Event readKeys(const H::Handle &in, const Kiln::Lazy<KeyTree> &table) {
  return Term::KeyInput{lexKeys(table.force(), getNextBlockOfChars(in))};
}

// The handle and the table are captured by value, so the source can be called after this function
// has returned. Each call gives exactly one event, which holds the keys of a whole block, so a
// paste read as one block arrives as one KeyInput.
Term::EventSource keySource(const H::Handle &in, const Kiln::Lazy<KeyTree> &table) {
  return [in, table]() -> std::vector<Event> {
    std::vector<Event> events;
    events.push_back(readKeys(in, table));
    return events;
  };
}

} // namespace

// Both origins of events meet here: keySource is the producer run for keys, and events is the
// channel that the window, continue and print actions of this back end write to.
Event getEvent(const H::Handle &in, const Kiln::Lazy<KeyTree> &table,
               const Kiln::TChan<Event> &events) {
  return Term::keyEventLoop(keySource(in, table), events);
}

// The handler is moved out in the acquire step, which is sound because that step runs once. The
// previous handler is the bracket's resource, so it goes back when body throws as well as when it
// returns, and nested uses unwind in reverse order.
void withHandler(int signal, std::function<void()> handler, const std::function<void()> &body) {
  C::IO::bracket([&] { return Kiln::installHandler(signal, std::move(handler)); },
                 [](const Kiln::PreviousHandler &previous) { Kiln::restoreHandler(previous); },
                 [&](const Kiln::PreviousHandler &) { body(); });
}

// The handler only posts to the channel. The new size is not carried in the event, so whoever
// takes WindowResize has to ask for the layout itself.
void withWindowHandler(const Kiln::TChan<Event> &events, const std::function<void()> &body) {
  withHandler(
      SIGWINCH,
      [events] {
        Kiln::atomically([&] { Kiln::writeTChan(events, Event{Term::WindowResize{}}); });
      },
      body);
}

// The thread id is taken here, on the thread that runs body, and not inside the handler, which
// need not run on that thread. The Interrupt therefore surfaces in body's own thread.
void withSigIntHandler(const std::function<void()> &body) {
  const Kiln::ThreadId target = Kiln::myThreadId();
  withHandler(
      SIGINT, [target] { Kiln::throwTo(target, Term::Interrupt()); }, body);
}

namespace {

// Adapts a body without a result to bracketSet, which wants one, hence the unit returned after it.
template <class Read, class Write, class V>
void setAround(Read read, Write write, V value, const std::function<void()> &body) {
  Term::bracketSet(read, write, value, [&] {
    body();
    return Kiln::unit;
  });
}

} // namespace

// Nests the changes from the outside in: input unbuffered, output line buffered, echo off, then
// the coding modes of both handles. They are undone in the opposite order.
void wrapTerminalOps(const Handles &h, const std::function<void()> &body) {
  const H::Handle in = ehIn(h), out = ehOut(h);
  const std::optional<int> fd = H::handleFd(in);
  setAround([&] { return H::hGetBuffering(in); }, [&](H::BufferMode m) { H::hSetBuffering(in, m); },
            H::BufferMode::NoBuffering,
            [&] {
              setAround([&] { return H::hGetBuffering(out); },
                        [&](H::BufferMode m) { H::hSetBuffering(out, m); },
                        H::BufferMode::LineBuffering,
                        [&] {
                          setAround([&] { return H::hGetEcho(in); },
                                    [&](bool e) { H::hSetEcho(in, e); }, false,
                                    [&] {
                                      const auto coded = [&] {
                                        Encoder::withCodingMode(
                                            h.hIn, [&] { Encoder::withCodingMode(h.hOut, body); });
                                      };
                                      // This has to be the innermost step: it records the
                                      // descriptor's settings as they are at the call, for use
                                      // after a stop and continue. Placed outside the echo change,
                                      // it would record a terminal that still echoes. A handle
                                      // without a descriptor has nothing to record, so body just
                                      // runs.
                                      if (fd)
                                        withReadingSettingsOnSignals(*fd, coded);
                                      else
                                        coded();
                                    });
                        });
            });
}

void withPosixGetEvent(const Kiln::TChan<Event> &events, const Handles &h,
                       const Kiln::Lazy<KeySequences> &databaseKeys, Monads::Ctx c,
                       const std::function<void(const Term::GetEvent &)> &body) {
  wrapTerminalOps(h, [&] {
    const H::Handle in = ehIn(h);
    // The call reads the terminal's control characters and the preferences at once, while the
    // merged tree is built only when first forced, in readKeys.
    const Kiln::Lazy<KeyTree> table =
        getKeySequences(unsafeHandleToFD(in), databaseKeys, Monads::ask<Prefs::Prefs>(c));
    withWindowHandler(events, [&] {
      // With a descriptor, the reader also gets a test for input already buffered in the handle:
      // such input has left the descriptor, so waiting on the descriptor alone would miss it.
      if (const std::optional<int> fd = H::handleFd(in))
        Term::withKeyReader(Term::DescriptorSource{*fd, [in] { return H::hInputBuffered(in); },
                                                   [&] { return readKeys(in, table); }},
                            events, body);
      else
        Term::withKeyReader(keySource(in, table), events, body);
    });
  });
}

Term::RunTerm posixRunTerm(Handles h, std::vector<LayoutGetter> getters,
                           Kiln::Lazy<KeySequences> databaseKeys, Term::Wrapper keyWrapper,
                           Term::EvalTerm bridge) {
  // One channel serves the whole RunTerm: resizes, continues, saved keys and external prints all
  // go into it, and closing flushes it. The closures below hold copies of this same channel, so
  // they must not be given separate ones.
  const auto events = Kiln::newTChanIO<Event>();
  // Only putStrOut is taken from this value. Its own close action is never run here, so
  // closeHandles is called from one place, the close action at the end.
  Term::RunTerm file = posixFileRunTerm(h);
  Term::TermOps ops;
  ops.getLayout = [getters] { return tryGetLayouts(getters); };
  ops.withGetEvent = [events, h, databaseKeys, keyWrapper](
                         Monads::Ctx c, const std::function<void(const Term::GetEvent &)> &body) {
    // The signal guard first, so that it covers the keypad mode too.
    withTerminalSignals(
        h,
        [events] { Kiln::atomically([&] { Kiln::writeTChan(events, Event{Term::Continued{}}); }); },
        [&] { keyWrapper([&] { withPosixGetEvent(events, h, databaseKeys, c, body); }); });
  };
  // The first function supplies the handles as a reader layer around the caller's context, and the
  // second strips that layer again with below(), so the bridge can move between the two contexts.
  ops.evalTerm = Term::mapEvalTerm(
      [h](Monads::Ctx m, const std::function<void(Monads::Ctx)> &body) {
        Monads::runReaderT_(h, m, body);
      },
      [](Monads::Ctx withHandles, const std::function<void(Monads::Ctx)> &body) {
        body(withHandles.below());
      },
      std::move(bridge));
  ops.saveUnusedKeys = [events](K::KeyBlock keys) { Term::saveKeys(events, std::move(keys)); };
  ops.externalPrint = [events](Kiln::Text t) {
    Kiln::atomically([&] { Kiln::writeTChan(events, Event{Term::ExternalPrint{std::move(t)}}); });
  };
  auto putStrOut = file.putStrOut;
  // The flush comes first because it prints through putStrOut, which needs the output handle still
  // open. The finally closes the handles even when the flush throws.
  return Term::RunTerm{putStrOut, std::move(ops), withSigIntHandler, [events, putStrOut, h] {
                         C::IO::finally([&] { Term::flushEventQueue(putStrOut, events); },
                                        [&] { h.closeHandles(); });
                       }};
}

Term::RunTerm posixFileRunTerm(Handles h) {
  const H::Handle in = ehIn(h), out = ehOut(h);
  Term::FileOps ops;
  ops.withoutInputEcho = [in](const std::function<void()> &body) {
    setAround([&] { return H::hGetEcho(in); }, [&](bool e) { H::hSetEcho(in, e); }, false, body);
  };
  ops.wrapFileInput = [hIn = h.hIn](const std::function<void()> &body) {
    Encoder::withCodingMode(hIn, body);
  };
  // End of input is tested before reading, so that it comes back as an empty optional instead of
  // reaching hGetLine. The character reader below follows the same rule.
  ops.getLocaleLine = [in]() -> std::optional<Kiln::Text> {
    if (H::hIsEOF(in))
      return std::nullopt;
    return H::hGetLine(in);
  };
  ops.getLocaleChar = [in]() -> std::optional<char32_t> {
    if (H::hIsEOF(in))
      return std::nullopt;
    return H::hGetChar(in);
  };
  // A captured handle is const inside the lambda, so a local copy is what gets passed on.
  ops.maybeReadNewline = [in] {
    H::Handle handle = in;
    Term::hMaybeReadNewline(handle);
  };
  // The flush stays inside the coding mode, so buffered text leaves while the handle's encoding is
  // still in force, and the text shows without waiting for a line end.
  return Term::RunTerm{[hOut = h.hOut, out](const Kiln::Text &text) {
                         Encoder::withCodingMode(hOut, [&] {
                           H::hPutStr(out, text);
                           H::hFlush(out);
                         });
                       },
                       std::move(ops), withSigIntHandler, [close = h.closeHandles] { close(); }};
}

// The close action is empty: the caller keeps ownership of the input handle, and standard output
// stays open for the rest of the program.
Term::RunTerm fileRunTerm(const H::Handle &in) {
  return posixFileRunTerm(
      Handles{Encoder::externalHandle(in), Encoder::externalHandle(H::stdoutHandle()), [] {}});
}

} // namespace System::Console::Pelorin::Backend::Posix
