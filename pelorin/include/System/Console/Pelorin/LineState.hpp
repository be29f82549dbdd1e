// Graphemes, line states and the editing operations on them.
//
// A grapheme is a base character with the combining marks typed after it.
// The line states are immutable values over persistent grapheme lists
// (Graphemes.hpp): an edit returns a new state that shares nearly all its
// nodes with the old one, so old states can be kept (undo) or compared
// (redrawing) at little cost.
//
//   InsertMode   the insert-mode line: graphemes before the cursor, nearest
//                first, and after it, in reading order
//   CommandMode  CMode (a grapheme under the cursor) or CEmpty
//   ArgMode<S>   a pending repeat count over another state
//   Password     the characters typed so far and an optional mask
//   Message      a state that only shows a text
//
// Interfaces (specialised per state type; the free functions below forward):
//   LineState<S>  beforeCursor(prefix, s), afterCursor(s), and optionally
//                 shownLine(prefix, s) (see ShownLine)
//   Result<S>     toResult(s): the finished line
//   Save<S>       save(s) to an InsertMode, restore<S>(im) from one
//   Move<S>       goLeft, goRight, moveToStart, moveToEnd
//
// Inserting, deleting and moving by one grapheme, and moveToStart and
// moveToEnd, take logarithmic time; the finished text walks the line.
// Predicates on characters are always applied to base characters.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Graphemes.hpp>

#include <Kiln/List.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace System::Console::Pelorin::LineState {

using Graphemes::Grapheme;
using Graphemes::GraphemeList;
// The operations on grapheme lists, for the users of this module.
using Graphemes::append;
using Graphemes::cells;
using Graphemes::commonPrefix;
using Graphemes::cons;
using Graphemes::drop;
using Graphemes::graphemesToString;
using Graphemes::listFromVector;
using Graphemes::reverse;
using Graphemes::reverseOnto;
using Graphemes::showGrapheme;
using Graphemes::splitAt;
using Graphemes::take;
using Graphemes::takeCells;
using Graphemes::toVector;

// The prompt as graphemes.
using Prefix = GraphemeList;
// What is shown left of the cursor (prompt included) and right of it.
using LineChars = std::pair<GraphemeList, GraphemeList>;

// A line as the renderers get it: the prompt, the graphemes between the
// prompt and the cursor nearest first, and the graphemes right of the
// cursor in reading order. A state hands over its own lists, so building one
// is O(1) and the line of one keystroke shares its nodes with the line of
// the keystroke before; a renderer finds the change without reading the
// shared nodes (commonPrefix).
//
// A LineChars converts to it (its left part becomes the prompt), and it
// converts back to the LineChars of the same screen (a walk of the line).
struct ShownLine {
  Prefix prompt;
  GraphemeList before; // after the prompt, nearest the cursor first
  GraphemeList after;  // in reading order

  ShownLine() = default;
  ShownLine(Prefix p, GraphemeList b, GraphemeList a)
      : prompt(std::move(p)), before(std::move(b)), after(std::move(a)) {}
  // NOLINTNEXTLINE(google-explicit-constructor): LineChars is its older form
  ShownLine(const LineChars &lc) : prompt(lc.first), after(lc.second) {}
  // NOLINTNEXTLINE(google-explicit-constructor)
  operator LineChars() const { return {screenBefore(), after}; }

  // Everything left of the cursor, prompt included, in reading order.
  GraphemeList screenBefore() const {
    return before.empty() ? prompt : append(prompt, reverse(before));
  }
  bool empty() const { return prompt.empty() && before.empty() && after.empty(); }
};

inline char32_t baseChar(const Grapheme &g) {
  return g.gBaseChar;
}

// A non-spacing mark (Mn) at or below U+10FFFD.
PELORIN_EXPORT bool isCombiningChar(char32_t c);

// The graphemes of a text: leading combining marks are dropped, U+0001 is
// dropped (and the marks right after it), and an escape followed later by a
// U+0002 becomes one grapheme whose marks are the characters between them.
PELORIN_EXPORT GraphemeList stringToGraphemes(Kiln::TextView s);
template <class F> Grapheme modifyBaseChar(F &&f, Grapheme g) {
  g.gBaseChar = f(g.gBaseChar);
  return g;
}
template <class F> GraphemeList mapBaseChars(F &&f, const GraphemeList &gs) {
  std::vector<Grapheme> out;
  out.reserve(gs.size());
  for (Grapheme g : gs)
    out.push_back(modifyBaseChar(f, std::move(g)));
  return listFromVector(out);
}

// ---------------------------------------------------------------------------
// The line states

struct InsertMode {
  GraphemeList before; // left of the cursor, nearest first
  GraphemeList after;  // right of the cursor, in reading order

  friend bool operator==(const InsertMode &a, const InsertMode &b) {
    return a.before == b.before && a.after == b.after;
  }
};

inline InsertMode IMode(GraphemeList before, GraphemeList after) {
  return InsertMode{std::move(before), std::move(after)};
}
inline const InsertMode emptyIM{};

struct CMode {
  GraphemeList before; // left of the cursor, nearest first
  Grapheme current;    // under the cursor
  GraphemeList after;  // right of the cursor, in reading order
};
// The empty command-mode line.
struct CEmpty {};
using CommandMode = std::variant<CMode, CEmpty>;

template <class S> struct ArgMode {
  std::int64_t arg;
  S argState;
};

struct Message {
  Kiln::Text messageText;
};

struct Password {
  Kiln::List<char32_t> passwordState;   // most recent first
  std::optional<char32_t> passwordChar; // the mask; nothing is echoed without one
};

// Mapping over an ArgMode changes the inner state and keeps the count.
template <class F, class S>
auto fmap(F &&f, const ArgMode<S> &a) -> ArgMode<std::decay_t<decltype(f(a.argState))>> {
  return {a.arg, f(a.argState)};
}
template <class T, class S> ArgMode<T> replaceState(T t, const ArgMode<S> &a) {
  return {a.arg, std::move(t)};
}

// ---------------------------------------------------------------------------
// Interfaces

template <class S> struct LineState;
template <class S> struct Result;
template <class S> struct Save;
template <class S> struct Move;

template <class S>
concept HasLineState = requires(const Prefix &p, const S &s) {
  { LineState<S>::beforeCursor(p, s) } -> std::convertible_to<GraphemeList>;
  { LineState<S>::afterCursor(s) } -> std::convertible_to<GraphemeList>;
};
template <class S>
concept HasResult = HasLineState<S> && requires(const S &s) {
  { Result<S>::toResult(s) } -> std::convertible_to<Kiln::Text>;
};
template <class S>
concept HasSave = HasLineState<S> && requires(const S &s, const InsertMode &im) {
  { Save<S>::save(s) } -> std::convertible_to<InsertMode>;
  { Save<S>::restore(im) } -> std::convertible_to<S>;
};
template <class S>
concept HasMove = requires(const S &s) {
  { Move<S>::goLeft(s) } -> std::convertible_to<S>;
  { Move<S>::goRight(s) } -> std::convertible_to<S>;
  { Move<S>::moveToStart(s) } -> std::convertible_to<S>;
  { Move<S>::moveToEnd(s) } -> std::convertible_to<S>;
};

template <HasLineState S> GraphemeList beforeCursor(const Prefix &p, const S &s) {
  return LineState<S>::beforeCursor(p, s);
}
template <HasLineState S> GraphemeList afterCursor(const S &s) {
  return LineState<S>::afterCursor(s);
}
template <HasResult S> Kiln::Text toResult(const S &s) {
  return Result<S>::toResult(s);
}
template <HasSave S> InsertMode save(const S &s) {
  return Save<S>::save(s);
}
template <HasSave S> S restore(const InsertMode &im) {
  return Save<S>::restore(im);
}
template <HasMove S> S goLeft(const S &s) {
  return Move<S>::goLeft(s);
}
template <HasMove S> S goRight(const S &s) {
  return Move<S>::goRight(s);
}
template <HasMove S> S moveToStart(const S &s) {
  return Move<S>::moveToStart(s);
}
template <HasMove S> S moveToEnd(const S &s) {
  return Move<S>::moveToEnd(s);
}

template <HasLineState S> LineChars lineChars(const Prefix &p, const S &s) {
  return {beforeCursor(p, s), afterCursor(s)};
}
template <class S>
concept HasShownLine = HasLineState<S> && requires(const Prefix &p, const S &s) {
  { LineState<S>::shownLine(p, s) } -> std::convertible_to<ShownLine>;
};
// The line a state shows, for the renderers: in O(1) for a state that gives
// its own lists, else built from beforeCursor and afterCursor.
template <HasLineState S> ShownLine shownLine(const Prefix &p, const S &s) {
  if constexpr (HasShownLine<S>)
    return LineState<S>::shownLine(p, s);
  else
    return ShownLine(Prefix(beforeCursor(p, s)), GraphemeList{}, GraphemeList(afterCursor(s)));
}
// The whole line of a state, in reading order.
template <HasSave S> GraphemeList listSave(const S &s) {
  const InsertMode im = save(s);
  return reverseOnto(im.before, im.after);
}
// The state of a line with the cursor at its end.
template <HasSave S> S listRestore(const GraphemeList &gs) {
  return restore<S>(InsertMode{reverse(gs), {}});
}

// ---------------------------------------------------------------------------
// Conversions between insert and command mode

// The insert cursor before the grapheme that was under the command cursor;
// CEmpty gives emptyIM.
PELORIN_EXPORT InsertMode insertFromCommandMode(const CommandMode &s);
// The grapheme after the insert cursor goes under the command cursor, or the
// last grapheme when the cursor is at the end; the empty line gives CEmpty.
PELORIN_EXPORT CommandMode enterCommandModeRight(const InsertMode &s);
// The grapheme before the insert cursor goes under the command cursor, or the
// first one when the cursor is at the start; the empty line gives CEmpty.
PELORIN_EXPORT CommandMode enterCommandMode(const InsertMode &s);
// The insert cursor after the grapheme that was under the command cursor.
PELORIN_EXPORT InsertMode appendFromCommandMode(const CommandMode &s);

PELORIN_EXPORT std::size_t lengthToEnd(const InsertMode &s);

// ---------------------------------------------------------------------------
// Motions (the Move instances) and the shown parts of the concrete states

PELORIN_EXPORT InsertMode goLeft(const InsertMode &s);
PELORIN_EXPORT InsertMode goRight(const InsertMode &s);
PELORIN_EXPORT InsertMode moveToStart(const InsertMode &s);
PELORIN_EXPORT InsertMode moveToEnd(const InsertMode &s);
PELORIN_EXPORT CommandMode goLeft(const CommandMode &s);
PELORIN_EXPORT CommandMode goRight(const CommandMode &s);
PELORIN_EXPORT CommandMode moveToStart(const CommandMode &s);
PELORIN_EXPORT CommandMode moveToEnd(const CommandMode &s);

PELORIN_EXPORT GraphemeList beforeCursor(const Prefix &p, const InsertMode &s);
PELORIN_EXPORT GraphemeList afterCursor(const InsertMode &s);
PELORIN_EXPORT Kiln::Text toResult(const InsertMode &s);
PELORIN_EXPORT GraphemeList beforeCursor(const Prefix &p, const CommandMode &s);
PELORIN_EXPORT GraphemeList afterCursor(const CommandMode &s);
PELORIN_EXPORT Kiln::Text toResult(const CommandMode &s);
PELORIN_EXPORT GraphemeList beforeCursor(const Prefix &p, const Password &s);
PELORIN_EXPORT Kiln::Text toResult(const Password &s);
PELORIN_EXPORT GraphemeList beforeCursor(const Prefix &p, const Message &s);
// The prompt of a pending count n: the graphemes of "(arg: ", n, ") ".
PELORIN_EXPORT Prefix argPrompt(std::int64_t n);

template <> struct LineState<InsertMode> {
  static GraphemeList beforeCursor(const Prefix &p, const InsertMode &s) {
    return ::System::Console::Pelorin::LineState::beforeCursor(p, s);
  }
  static ShownLine shownLine(const Prefix &p, const InsertMode &s) {
    return ShownLine(p, s.before, s.after);
  }
  static GraphemeList afterCursor(const InsertMode &s) {
    return ::System::Console::Pelorin::LineState::afterCursor(s);
  }
};
template <> struct Result<InsertMode> {
  static Kiln::Text toResult(const InsertMode &s) {
    return ::System::Console::Pelorin::LineState::toResult(s);
  }
};
template <> struct Save<InsertMode> {
  static InsertMode save(const InsertMode &s) { return s; }
  static InsertMode restore(const InsertMode &s) { return s; }
};
template <> struct Move<InsertMode> {
  static InsertMode goLeft(const InsertMode &s) {
    return ::System::Console::Pelorin::LineState::goLeft(s);
  }
  static InsertMode goRight(const InsertMode &s) {
    return ::System::Console::Pelorin::LineState::goRight(s);
  }
  static InsertMode moveToStart(const InsertMode &s) {
    return ::System::Console::Pelorin::LineState::moveToStart(s);
  }
  static InsertMode moveToEnd(const InsertMode &s) {
    return ::System::Console::Pelorin::LineState::moveToEnd(s);
  }
};

template <> struct LineState<CommandMode> {
  static GraphemeList beforeCursor(const Prefix &p, const CommandMode &s) {
    return ::System::Console::Pelorin::LineState::beforeCursor(p, s);
  }
  static ShownLine shownLine(const Prefix &p, const CommandMode &s) {
    if (const CMode *c = std::get_if<CMode>(&s))
      return ShownLine(p, c->before, cons(c->current, c->after));
    return ShownLine(p, {}, {});
  }
  static GraphemeList afterCursor(const CommandMode &s) {
    return ::System::Console::Pelorin::LineState::afterCursor(s);
  }
};
template <> struct Result<CommandMode> {
  static Kiln::Text toResult(const CommandMode &s) {
    return ::System::Console::Pelorin::LineState::toResult(s);
  }
};
template <> struct Save<CommandMode> {
  static InsertMode save(const CommandMode &s) { return insertFromCommandMode(s); }
  static CommandMode restore(const InsertMode &s) { return enterCommandModeRight(s); }
};
template <> struct Move<CommandMode> {
  static CommandMode goLeft(const CommandMode &s) {
    return ::System::Console::Pelorin::LineState::goLeft(s);
  }
  static CommandMode goRight(const CommandMode &s) {
    return ::System::Console::Pelorin::LineState::goRight(s);
  }
  static CommandMode moveToStart(const CommandMode &s) {
    return ::System::Console::Pelorin::LineState::moveToStart(s);
  }
  static CommandMode moveToEnd(const CommandMode &s) {
    return ::System::Console::Pelorin::LineState::moveToEnd(s);
  }
};

template <> struct LineState<Password> {
  static GraphemeList beforeCursor(const Prefix &p, const Password &s) {
    return ::System::Console::Pelorin::LineState::beforeCursor(p, s);
  }
  static GraphemeList afterCursor(const Password &) { return {}; }
};
template <> struct Result<Password> {
  static Kiln::Text toResult(const Password &s) {
    return ::System::Console::Pelorin::LineState::toResult(s);
  }
};

template <> struct LineState<Message> {
  static GraphemeList beforeCursor(const Prefix &p, const Message &s) {
    return ::System::Console::Pelorin::LineState::beforeCursor(p, s);
  }
  // The message stands in the prompt's place.
  static ShownLine shownLine(const Prefix &p, const Message &s) {
    return ShownLine(beforeCursor(p, s), {}, {});
  }
  static GraphemeList afterCursor(const Message &) { return {}; }
};

// An ArgMode shows its inner state with the count prompt in place of the
// prompt; the count is dropped from the finished text and when saving, and a
// restored ArgMode has count 0.
template <HasLineState S> struct LineState<ArgMode<S>> {
  static GraphemeList beforeCursor(const Prefix &, const ArgMode<S> &a) {
    return LineState<S>::beforeCursor(argPrompt(a.arg), a.argState);
  }
  static ShownLine shownLine(const Prefix &, const ArgMode<S> &a) {
    return ::System::Console::Pelorin::LineState::shownLine(argPrompt(a.arg), a.argState);
  }
  static GraphemeList afterCursor(const ArgMode<S> &a) {
    return LineState<S>::afterCursor(a.argState);
  }
};
template <HasResult S> struct Result<ArgMode<S>> {
  static Kiln::Text toResult(const ArgMode<S> &a) { return Result<S>::toResult(a.argState); }
};
template <HasSave S> struct Save<ArgMode<S>> {
  static InsertMode save(const ArgMode<S> &a) { return Save<S>::save(a.argState); }
  static ArgMode<S> restore(const InsertMode &im) { return {0, Save<S>::restore(im)}; }
};

// ---------------------------------------------------------------------------
// Editing an insert state

// A non-combining c becomes a new grapheme before the cursor; a combining c
// joins the marks of the grapheme before the cursor, or is dropped when
// there is none.
PELORIN_EXPORT InsertMode insertChar(char32_t c, const InsertMode &s);
// insertChar of each character of cs in turn (typing them).
PELORIN_EXPORT InsertMode insertTyped(Kiln::TextView cs, const InsertMode &s);
// The graphemes of stringToGraphemes(s) before the cursor, in order.
PELORIN_EXPORT InsertMode insertString(Kiln::TextView text, const InsertMode &s);
PELORIN_EXPORT InsertMode insertGraphemes(const GraphemeList &gs, const InsertMode &s);
// Overwrite: a non-combining c replaces the grapheme after the cursor (or is
// appended at the end) and the cursor moves past it; a combining c joins the
// marks of the grapheme before the cursor, else of the one after it.
PELORIN_EXPORT InsertMode replaceCharIM(char32_t c, const InsertMode &s);
PELORIN_EXPORT InsertMode deleteNext(const InsertMode &s);
PELORIN_EXPORT InsertMode deletePrev(const InsertMode &s);
// Exchanges the graphemes around the cursor and moves past both; at the end
// of the line exchanges the last two.
PELORIN_EXPORT InsertMode transposeChars(const InsertMode &s);

// Moves the cursor left over the run of graphemes before it whose base
// characters satisfy f.
template <std::predicate<char32_t> F> InsertMode skipLeft(F &&f, InsertMode s) {
  while (!s.before.empty() && f(s.before.head().gBaseChar)) {
    s.after = cons(s.before.head(), std::move(s.after));
    s.before = s.before.tail();
  }
  return s;
}
template <std::predicate<char32_t> F> InsertMode skipRight(F &&f, InsertMode s) {
  while (!s.after.empty() && f(s.after.head().gBaseChar)) {
    s.before = cons(s.after.head(), std::move(s.before));
    s.after = s.after.tail();
  }
  return s;
}

// Moves left at least one grapheme (when it can), then on until p holds of
// the state reached; p is never applied at the start of the line.
template <std::predicate<const InsertMode &> P> InsertMode goLeftUntil(P &&p, InsertMode s) {
  while (!s.before.empty()) {
    s = goLeft(s);
    if (s.before.empty() || p(static_cast<const InsertMode &>(s)))
      break;
  }
  return s;
}
template <std::predicate<const InsertMode &> P> InsertMode goRightUntil(P &&p, InsertMode s) {
  while (!s.after.empty()) {
    s = goRight(s);
    if (s.after.empty() || p(static_cast<const InsertMode &>(s)))
      break;
  }
  return s;
}

// f fails on the grapheme before the cursor and holds on the one after it.
template <std::predicate<char32_t> F> bool atStart(F &&f, const InsertMode &s) {
  return !s.before.empty() && !s.after.empty() && !f(s.before.head().gBaseChar) &&
         f(s.after.head().gBaseChar);
}
// f holds on the grapheme after the cursor and fails on the one after that.
template <std::predicate<char32_t> F> bool atEnd(F &&f, const InsertMode &s) {
  if (s.after.empty() || s.after.tail().empty())
    return false;
  return f(s.after.head().gBaseChar) && !f(s.after.tail().head().gBaseChar);
}
// f holds on the grapheme right after the cursor.
template <std::predicate<char32_t> F> bool overChar(F &&f, const InsertMode &s) {
  return !s.after.empty() && f(s.after.head().gBaseChar);
}
// f holds on the second grapheme after the cursor.
template <std::predicate<char32_t> F> bool beforeChar(F &&f, const InsertMode &s) {
  return !s.after.empty() && !s.after.tail().empty() && f(s.after.tail().head().gBaseChar);
}
// f holds on the grapheme right before the cursor.
template <std::predicate<char32_t> F> bool afterChar(F &&f, const InsertMode &s) {
  return !s.before.empty() && f(s.before.head().gBaseChar);
}

// ---------------------------------------------------------------------------
// Editing a command state

// f on the insert form of the line (cursor before the grapheme under the
// command cursor), and back with enterCommandModeRight.
template <class F> CommandMode withCommandMode(F &&f, const CommandMode &s) {
  return enterCommandModeRight(f(insertFromCommandMode(s)));
}
// Removes the grapheme under the cursor; the next one comes under the cursor,
// at the end of the line the previous one.
PELORIN_EXPORT CommandMode deleteChar(const CommandMode &s);
// A non-combining c replaces the grapheme under the cursor; a combining c
// joins its marks.
PELORIN_EXPORT CommandMode replaceChar(char32_t c, const CommandMode &s);
// Inserts gs before (after) the grapheme under the cursor; the cursor ends on
// the last inserted grapheme. On CEmpty the line becomes gs.
PELORIN_EXPORT CommandMode pasteGraphemesBefore(const GraphemeList &gs, const CommandMode &s);
PELORIN_EXPORT CommandMode pasteGraphemesAfter(const GraphemeList &gs, const CommandMode &s);

// ---------------------------------------------------------------------------
// Counts

template <class S> ArgMode<S> startArg(std::int64_t n, S s) {
  return {n, std::move(s)};
}

// Appends the digit d to a count below 1000; from 1000 on the digit is
// ignored. The arithmetic wraps around like the machine integer it models.
template <class S> ArgMode<S> addNum(std::int64_t d, ArgMode<S> a) {
  if (a.arg < 1000)
    a.arg = static_cast<std::int64_t>(static_cast<std::uint64_t>(a.arg) * 10u +
                                      static_cast<std::uint64_t>(d));
  return a;
}

// f applied n times in a row; exactly once when n is 1 or less.
template <class F, class S> S repeatN(std::int64_t n, F &&f, S s) {
  s = f(std::move(s));
  for (std::int64_t i = 1; i < n; ++i)
    s = f(std::move(s));
  return s;
}

template <class F, class S> S applyArg(F &&f, const ArgMode<S> &a) {
  return repeatN(a.arg, f, a.argState);
}

// The repetitions of f run on the insert form; the conversion to it and back
// happens once.
template <class F> CommandMode applyCmdArg(F &&f, const ArgMode<CommandMode> &a) {
  return withCommandMode([&](InsertMode im) { return repeatN(a.arg, f, std::move(im)); },
                         a.argState);
}

// ---------------------------------------------------------------------------
// Passwords

inline Password addPasswordChar(char32_t c, const Password &p) {
  return Password{cons(c, p.passwordState), p.passwordChar};
}
inline Password deletePasswordChar(const Password &p) {
  return p.passwordState.empty() ? p : Password{p.passwordState.tail(), p.passwordChar};
}

// Text forms of insert states and command states.
PELORIN_EXPORT std::string showInsertMode(int d, const InsertMode &s);
PELORIN_EXPORT std::string showCommandMode(int d, const CommandMode &s);

} // namespace System::Console::Pelorin::LineState

// IMode and CMode forms are parenthesised at precedence above 10.
template <> struct Kiln::Show<System::Console::Pelorin::LineState::InsertMode> {
  static std::string showsPrec(int d, const System::Console::Pelorin::LineState::InsertMode &s) {
    return System::Console::Pelorin::LineState::showInsertMode(d, s);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::LineState::CommandMode> {
  static std::string showsPrec(int d, const System::Console::Pelorin::LineState::CommandMode &s) {
    return System::Console::Pelorin::LineState::showCommandMode(d, s);
  }
};
