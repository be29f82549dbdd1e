// The contract between the line-editing engine and the terminal back ends,
// and the machinery the back ends share.
//
// An open back end is a RunTerm: a way to write text, either terminal-style
// operations (TermOps) or file-style ones (FileOps), an interrupt wrapper and
// a release step. The engine reaches a terminal back end only through
// TermOps, and the back end's drawing only through the EvalTerm bridge and
// the Term interface of its drawing context.
//
// Contexts (Monads.hpp) are the same C++ type everywhere, so an operation
// "for any context m" is an operation taking the Ctx it runs in. A command
// context (CommandMonad) is a Ctx that answers ask<Prefs>, ask<Layout> and
// ask<RunCompletion>; a drawing context reaches those through the context it
// was made from, since lookups pass down through every layer.
//
// Actions "of any result type" (wrapInterrupt, withGetEvent, eval, ...) are
// stored as functions on a void body; the helpers runWrapped, withGetEvent,
// evalIn and liftEIn give the body's result back.
//
//   // A back end's drawing context: a state layer on the caller's context.
//   struct MyTerm final : Term { ... drawLineDiff(Ctx n, from, to) reads
//                                 get<Column>(n) and ask<Layout>(n) ... };
//   EvalTerm bridge{std::make_shared<MyTerm>(),
//                   [](Ctx m, const std::function<void(Ctx)> &body) {
//                     evalStateT_(Column{0}, m, body);     // eval: m -> n
//                   },
//                   [](Ctx n, const std::function<void(Ctx)> &body) {
//                     body(n.below());                     // liftE: n -> m
//                   }};
//
// Event machinery shared by terminal back ends (the event queue is a
// Kiln::TChan<Event> the back end creates once):
//   withKeyReader(source, q, body)   body(getEvent) with one reader thread
//                             for the request, running source only while a
//                             getEvent waits; reaped when body ends
//   withKeyReader(DescriptorSource, q, body)   the same for input from a
//                             descriptor, read by the waiting thread itself
//   keyEventLoop(source, q)   the next event, with a reader for that wait only
//   saveKeys(q, keys)         one KeyInput at the end of the queue
//   flushEventQueue(out, q)   writes the queued external prints, drops the rest
//   bracketSet, hWithBinaryMode, returnOnEOF, guardedEOF, hGetLocaleLine,
//   hGetByte, hMaybeReadNewline   handle helpers (any handle type that has the
//                             operations listed at InputHandle below)
//   matchInit(xs, ys)         both lists without their common beginning
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/List.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace System::Console::Pelorin::Completion {
// The completion candidates (each a replacement, a display and isFinished);
// defined with the completion functions.
class CompletionList;
} // namespace System::Console::Pelorin::Completion

namespace System::Console::Pelorin::Term {

using Key::Key;
using LineState::LineChars;
using LineState::Prefix;
using LineState::ShownLine;
using Monads::Ctx;
using Pelorin::Key::KeyBlock;

// ---------------------------------------------------------------------------
// Values

// The size of the terminal window.
struct Layout {
  std::int64_t width = 0;  // columns
  std::int64_t height = 0; // rows

  friend bool operator==(const Layout &, const Layout &) = default;
};

// The window size may have changed.
struct WindowResize {
  friend bool operator==(const WindowResize &, const WindowResize &) = default;
};
// Keys decoded from one block of terminal input, in the order typed (maybe
// none).
struct KeyInput {
  KeyBlock keys;
};
// Reading the terminal failed in the reader thread.
struct ErrorEvent {
  Kiln::SomeException exception;
};
// A text another thread asked to print above the edited line.
struct ExternalPrint {
  Kiln::Text text;
};
// The program was stopped (ctrl-z) and has continued while a request had
// the terminal: the back end has taken the terminal back, and the line is
// to be drawn anew where the cursor now is, so that ctrl-z and fg leave an
// editable line.
struct Continued {
  friend bool operator==(const Continued &, const Continued &) = default;
};
using Event = std::variant<WindowResize, KeyInput, ErrorEvent, ExternalPrint, Continued>;

// Raised in the thread that runs an action under wrapInterrupt when the user
// presses the interrupt key. Any two are equal; the text form is "Interrupt".
class PELORIN_EXPORT Interrupt final : public Kiln::Exception {
public:
  ~Interrupt() override;
  std::string showsPrec(int) const override { return "Interrupt"; }
  friend bool operator==(const Interrupt &, const Interrupt &) { return true; }
};

PELORIN_EXPORT std::string showLayout(int d, const Layout &l);
PELORIN_EXPORT std::string showEvent(int d, const Event &e);

// ---------------------------------------------------------------------------
// Command contexts

// What runCompletion gives: the part of the left text the completion did not
// consume (reversed) and the candidates.
using CompletionResult = std::pair<Kiln::Text, Completion::CompletionList>;

// The completion operation of a command context, held as a reader layer of
// type RunCompletion: a Completion::CompletionFunction serves as its run.
// (A template only so that this header does not need the candidates'
// definition.)
template <class L = Completion::CompletionList> struct RunCompletionOf {
  std::function<std::pair<Kiln::Text, L>(Kiln::TextView leftReversed, Kiln::TextView right)> run;
};
using RunCompletion = RunCompletionOf<>;

// Completes at the cursor: leftReversed is the text left of the cursor,
// nearest character first; right the text right of it.
template <class L = Completion::CompletionList>
std::pair<Kiln::Text, L> runCompletion(Ctx c, Kiln::TextView leftReversed, Kiln::TextView right) {
  return Monads::ask<RunCompletionOf<L>>(c).run(leftReversed, right);
}

// ---------------------------------------------------------------------------
// Drawing

// The drawing interface of a back end's drawing context. Each operation gets
// the drawing context it runs in (n), through which it reads the current
// Layout and its own layers; the command loop is its only caller. Lines come
// as ShownLines: the line of one keystroke shares its lists with the line
// before, so a renderer finds what changed without walking the rest (a
// LineChars converts to one).
class PELORIN_EXPORT Term {
public:
  virtual ~Term();
  // The window changed from `old` to the Layout now read through n: redraw s
  // so that it is right for the new size.
  virtual void reposition(Ctx n, const Layout &old, const ShownLine &s) const = 0;
  // Move the output position to the start of a fresh line below the whole
  // drawn line s.
  virtual void moveToNextLine(Ctx n, const ShownLine &s) const = 0;
  // Print each text as one line at the output position, leaving the position
  // at the start of the line after the last.
  virtual void printLines(Ctx n, const std::vector<Kiln::Text> &ls) const = 0;
  // Change the screen from `from` to `to` and leave the cursor after the left
  // part of `to`.
  virtual void drawLineDiff(Ctx n, const ShownLine &from, const ShownLine &to) const = 0;
  // drawLineDiff where `to` is `from` with one grapheme (to.before's head)
  // typed before the cursor: the same prompt, to.before.tail() equal to
  // from.before and the same list after the cursor. A renderer may draw the
  // grapheme without comparing the lines; the default compares them.
  virtual void drawTyped(Ctx n, const ShownLine &from, const ShownLine &to) const {
    drawLineDiff(n, from, to);
  }
  // Clear the screen; the next drawing starts at its top left.
  virtual void clearLayout(Ctx n) const = 0;
  // Alert the user: audible when true, visual when false.
  virtual void ringBell(Ctx n, bool audible) const = 0;
  // What was drawn is no longer known to be on the screen (the program was
  // stopped and others used the terminal): draw s anew, from the start of
  // the row the cursor is in, as on a fresh line. The default draws s as
  // drawLine does. Used for the Continued event.
  virtual void redrawLine(Ctx n, const ShownLine &s) const;
};

// drawLineDiff from the empty line to s.
inline void drawLine(const Term &t, Ctx n, const ShownLine &s) {
  t.drawLineDiff(n, ShownLine{}, s);
}
// drawLineDiff from s to the empty line.
inline void clearLine(const Term &t, Ctx n, const ShownLine &s) {
  t.drawLineDiff(n, s, ShownLine{});
}

// A conversion of actions between two contexts: hoist(from, body) runs body
// in the other context, reached from the context `from`.
using Hoist = std::function<void(Ctx from, const std::function<void(Ctx)> &body)>;

// The bridge from a caller's context m to a back end's drawing context n.
struct EvalTerm {
  // The Term interface of n. (Its command-context operations need no table:
  // n answers them through m's layers.)
  std::shared_ptr<const Term> term;
  // eval(m, body): runs body in n, made from m.
  Hoist eval;
  // liftE(n, body): runs body, an action of m, from inside n.
  Hoist liftE;
};

namespace detail {
// The result of a body run by a wrapper that stores functions on a void
// body; a wrapper that did not run its body is a misuse.
template <class R> class Slot {
public:
  template <class F, class... A> void run(F &f, A &&...a) { r_.emplace(f(std::forward<A>(a)...)); }
  R take() {
    if (!r_)
      throw Kiln::ErrorCall("pelorin: a wrapper did not run its action");
    return std::move(*r_);
  }

private:
  std::optional<R> r_;
};
template <> class Slot<void> {
public:
  template <class F, class... A> void run(F &f, A &&...a) {
    f(std::forward<A>(a)...);
    done_ = true;
  }
  void take() {
    if (!done_)
      throw Kiln::ErrorCall("pelorin: a wrapper did not run its action");
  }

private:
  bool done_ = false;
};
} // namespace detail

// body(n) run through eval from m; gives body's result.
template <class F> auto evalIn(const EvalTerm &et, Ctx m, F &&body) {
  detail::Slot<std::invoke_result_t<F &, Ctx>> slot;
  et.eval(m, [&](Ctx n) { slot.run(body, n); });
  return slot.take();
}

// body(m) run through liftE from n; gives body's result.
template <class F> auto liftEIn(const EvalTerm &et, Ctx n, F &&body) {
  detail::Slot<std::invoke_result_t<F &, Ctx>> slot;
  et.liftE(n, [&](Ctx m) { slot.run(body, m); });
  return slot.take();
}

// mapEvalTerm(nToM, mToN, et): the bridge et (from n) moved out to m. Its
// eval is nToM applied after et's eval; its liftE is et's liftE applied after
// mToN.
PELORIN_EXPORT EvalTerm mapEvalTerm(Hoist nToM, Hoist mToN, EvalTerm et);

// ---------------------------------------------------------------------------
// Back ends

// Wraps an action of any result type: w(body) runs body once, inside
// whatever w sets up and undoes.
using Wrapper = std::function<void(const std::function<void()> &)>;

// body run inside w; gives body's result.
template <class F> auto runWrapped(const Wrapper &w, F &&body) {
  detail::Slot<std::invoke_result_t<F &>> slot;
  w([&] { slot.run(body); });
  return slot.take();
}

// Reads the next event (blocking).
using GetEvent = std::function<Event()>;

// The operations of a terminal back end.
struct TermOps {
  // The current window size.
  std::function<Layout()> getLayout;
  // withGetEvent(c, body) runs body(getEvent) in c with the terminal in
  // key-reading mode and the resize notification installed; both are undone
  // when body ends, normally or by an exception. c is a command context.
  std::function<void(Ctx, const std::function<void(const GetEvent &)> &)> withGetEvent;
  // The bridge to the drawing context, for any command context.
  EvalTerm evalTerm;
  // Queues keys so that the next event read returns them (one KeyInput at the
  // end of the queue).
  std::function<void(KeyBlock)> saveUnusedKeys;
  // Queues an ExternalPrint; any thread may call it. It never draws.
  std::function<void(Kiln::Text)> externalPrint;
};

// body(getEvent) through ops.withGetEvent in c; gives body's result.
template <class F> auto withGetEvent(const TermOps &ops, Ctx c, F &&body) {
  detail::Slot<std::invoke_result_t<F &, const GetEvent &>> slot;
  ops.withGetEvent(c, [&](const GetEvent &ge) { slot.run(body, ge); });
  return slot.take();
}

// The operations of a file back end.
struct FileOps {
  // Runs an action with input echo off; echo is restored afterwards.
  Wrapper withoutInputEcho;
  // Placed around reads of file input: prepares the input handle and restores
  // it afterwards.
  Wrapper wrapFileInput;
  // The next line without its terminator; absent at end of input.
  std::function<std::optional<Kiln::Text>()> getLocaleLine;
  // The next character; absent at end of input.
  std::function<std::optional<char32_t>()> getLocaleChar;
  // Consumes a line feed if one is available at once; else nothing.
  std::function<void()> maybeReadNewline;
};

// An open back end.
struct RunTerm {
  // Writes text to the output the back end draws on.
  std::function<void(const Kiln::Text &)> putStrOut;
  std::variant<TermOps, FileOps> termOps;
  // Runs an action with the interrupt key enabled: an interrupt raises
  // Interrupt in the thread that runs it. The previous handling is restored
  // however the action ends.
  Wrapper wrapInterrupt;
  // Releases the back end; called once.
  std::function<void()> closeTerm;
};

inline bool isTerminalStyle(const RunTerm &rt) {
  return std::holds_alternative<TermOps>(rt.termOps);
}

// ---------------------------------------------------------------------------
// The event queue

// Blocks until input arrives and gives the events it makes (maybe none).
using EventSource = std::function<std::vector<Event>()>;

// Runs body with the event reader of one request: each call of the
// GetEvent it gives takes the next event of the queue. When the queue is
// empty, a reader thread runs source (again while it gives no events) and
// appends the first non-empty batch whole, in one transaction; the wait
// ends with the first event of the queue, whoever posted it. The thread is
// started by the first wait that needs it and serves every later wait of
// the request; it runs source only while a wait is open, so nothing is
// read between waits nor outside the request. A wait that ends otherwise
// (an event from elsewhere, or an exception such as Interrupt raised in the
// waiting thread) kills the read in progress before it returns or lets the
// exception go on. However body ends, the reader thread has ended before
// withKeyReader returns. A failure of source becomes an ErrorEvent, and the
// next wait runs source again.
//
// The reader runs source with asynchronous exceptions masked
// interruptibly: a kill reaches it only at a wait that blocks. So a
// source that waits first and then takes only what is already there (it
// does not wait again after taking input) never loses input: what it took
// is posted whole before the kill lands.
PELORIN_EXPORT void withKeyReader(const EventSource &source, const Kiln::TChan<Event> &q,
                                  const std::function<void(const GetEvent &)> &body);

// A key source whose input comes from a descriptor, so that the waiting
// thread can wait for it and for the queue at once.
struct DescriptorSource {
  int fd;                      // the descriptor input arrives on
  std::function<bool()> ready; // whether input waits elsewhere than at fd
                               // (buffered), so that read would not wait
  // As a reader thread's source (one wait, then only what is there
  // already), giving its input as one event.
  std::function<Event()> read;
};

// withKeyReader with no reader thread: a wait takes the first queued
// event; when there is none, it waits for the queue and for input at
// source.fd at once, and once input waits it runs source.read itself and
// appends the event it gives, in one transaction, ending with the first
// event of the queue. So, as with a reader thread, nothing is read
// between waits nor outside the request, a failure of read becomes an
// ErrorEvent (the next wait reads again), and an exception raised in the
// waiting thread (such as Interrupt) ends the wait with no input taken.
// read runs with asynchronous exceptions masked (interruptibly), and only
// when input waits, so it does not block: input it takes is never lost.
PELORIN_EXPORT void withKeyReader(const DescriptorSource &source, const Kiln::TChan<Event> &q,
                                  const std::function<void(const GetEvent &)> &body);

// The next event of the queue: withKeyReader for a single wait.
PELORIN_EXPORT Event keyEventLoop(const EventSource &source, const Kiln::TChan<Event> &q);

// Appends KeyInput keys at the end of the queue (also for no keys).
PELORIN_EXPORT void saveKeys(const Kiln::TChan<Event> &q, KeyBlock keys);

// Yields once, then takes every queued event: each ExternalPrint text is
// written by out followed by "\n"; other events are dropped.
PELORIN_EXPORT void flushEventQueue(const std::function<void(const Kiln::Text &)> &out,
                                    const Kiln::TChan<Event> &q);

// ---------------------------------------------------------------------------
// Handle helpers

// Runs body with a setting changed: read() gives the old value, write(v)
// sets one. The old value is written back however body ends.
template <class Read, class Write, class V, class Body>
auto bracketSet(Read read, Write write, V newValue, Body body) {
  using Old = std::invoke_result_t<Read &>;
  return Control::Monad::Catch::IO::bracket([&] { return read(); }, [&](Old &old) { write(old); },
                                            [&](Old &) {
                                              write(newValue);
                                              return body();
                                            });
}

// The operations the handle helpers use, found by argument-dependent lookup
// for a handle type H:
//   hIsEOF(h) -> bool              at end of input (waits for input if none
//                                  is buffered)
//   hReady(h) -> bool              input available without waiting
//   hLookAhead(h) -> char32_t      the next character, not consumed
//   hGetChar(h) -> char32_t
//   hGetLine(h) -> Kiln::Text      one line through the handle's decoding,
//                                  line feed consumed and not included
//   hGetLineBytes(h) -> std::string  the same, raw bytes
//   hIsUnbuffered(h) -> bool
//   hGetEncoding(h) -> std::optional<E>  absent in binary mode
//   hSetEncoding(h, E), hSetBinaryMode(h, bool)
// End of input while reading is an IOError of kind EndOfFile.
template <class H>
concept InputHandle = requires(H &h) {
  { hIsEOF(h) } -> std::convertible_to<bool>;
  { hReady(h) } -> std::convertible_to<bool>;
  { hLookAhead(h) } -> std::convertible_to<char32_t>;
  { hGetChar(h) } -> std::convertible_to<char32_t>;
  { hGetLine(h) } -> std::convertible_to<Kiln::Text>;
  { hGetLineBytes(h) } -> std::convertible_to<std::string>;
  { hIsUnbuffered(h) } -> std::convertible_to<bool>;
};

// Runs body with h in binary mode (each byte one character, no decoding);
// the encoding it had is set again afterwards, and a handle that was already
// in binary mode stays so.
template <class H, class Body> auto hWithBinaryMode(H &h, Body body) {
  using Enc = decltype(hGetEncoding(h));
  return Control::Monad::Catch::IO::bracket([&] { return hGetEncoding(h); },
                                            [&](Enc &old) {
                                              if (old)
                                                hSetEncoding(h, *old);
                                            },
                                            [&](Enc &) {
                                              hSetBinaryMode(h, true);
                                              return body();
                                            });
}

// action(), or def when it raises an end-of-file IOError. Other errors pass.
template <class T, class F> T returnOnEOF(T def, F action) {
  return Control::Monad::Catch::IO::catchIf<Kiln::IOError>(
      [](const Kiln::IOError &e) { return Kiln::isEOFError(e); }, [&]() -> T { return action(); },
      [&](const Kiln::IOError &) -> T { return def; });
}

// Absent at end of input; otherwise read(h).
template <class Read, InputHandle H>
auto guardedEOF(Read read, H &h) -> std::optional<std::decay_t<std::invoke_result_t<Read &, H &>>> {
  if (hIsEOF(h))
    return std::nullopt;
  return read(h);
}

// One line as bytes: through the handle's decoding, each character's low 8
// bits, when h is unbuffered; raw bytes otherwise. Absent at end of input.
template <InputHandle H> std::optional<std::string> hGetLocaleLine(H &h) {
  return guardedEOF(
      [](H &hh) -> std::string {
        if (hIsUnbuffered(hh)) {
          const Kiln::Text line = hGetLine(hh);
          std::string bytes;
          bytes.reserve(line.size());
          for (char32_t c : line)
            bytes.push_back(static_cast<char>(static_cast<unsigned char>(c & 0xFF)));
          return bytes;
        }
        return hGetLineBytes(hh);
      },
      h);
}

// One byte of a handle in binary mode; absent at end of input.
template <InputHandle H> std::optional<unsigned char> hGetByte(H &h) {
  return guardedEOF([](H &hh) { return static_cast<unsigned char>(hGetChar(hh) & 0xFF); }, h);
}

// Consumes a line feed that is available at once; does nothing otherwise or
// at end of input.
template <InputHandle H> void hMaybeReadNewline(H &h) {
  returnOnEOF(Kiln::unit, [&] {
    if (hReady(h) && hLookAhead(h) == U'\n')
      hGetChar(h);
    return Kiln::unit;
  });
}

// The two lists without their longest common beginning.
template <class T>
std::pair<Kiln::List<T>, Kiln::List<T>> matchInit(Kiln::List<T> xs, Kiln::List<T> ys) {
  while (!xs.empty() && !ys.empty() && !xs.sharesWith(ys) && xs.head() == ys.head()) {
    xs = xs.tail();
    ys = ys.tail();
  }
  if (xs.sharesWith(ys))
    return {Kiln::List<T>{}, Kiln::List<T>{}};
  return {std::move(xs), std::move(ys)};
}

// The same for grapheme lists: shared nodes are skipped unread.
inline std::pair<LineState::GraphemeList, LineState::GraphemeList>
matchInit(const LineState::GraphemeList &xs, const LineState::GraphemeList &ys) {
  const std::size_t k = LineState::commonPrefix(xs, ys);
  return {LineState::drop(k, xs), LineState::drop(k, ys)};
}

} // namespace System::Console::Pelorin::Term

template <> struct Kiln::Show<System::Console::Pelorin::Term::Layout> {
  static std::string showsPrec(int d, const System::Console::Pelorin::Term::Layout &l) {
    return System::Console::Pelorin::Term::showLayout(d, l);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Term::Event> {
  static std::string showsPrec(int d, const System::Console::Pelorin::Term::Event &e) {
    return System::Console::Pelorin::Term::showEvent(d, e);
  }
};
