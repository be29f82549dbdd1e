// The kill ring and the commands that kill, copy and paste.
//
// The kill ring is a Stack of grapheme lists (one entry per kill, in reading
// order, newest on top) without a size limit. It lives for a whole
// input-context run in a mutable cell that a reader layer holds
// (runKillRing), so commands reach it with get<KillRing> and put, and what a
// command stored stays stored even when an exception later ends the request.
//
//   push(x, st)  x on top          peek(st)  the top entry, if any
//   rotate(st)   the top entry to the bottom
//
// What a kill removes is a KillHelper: a cursor motion (SimpleMove; what lies
// between the cursor before and after it is killed) or a function giving the
// killed graphemes and the rest of the line (GenericKill, e.g. killAll).
//
//   killFromHelper<S, T>(h)     saveForUndo, kill on the insert form, push the
//                               killed graphemes (also none), setState the rest
//   killFromArgHelper<S, T>(h)  the same on an ArgMode: a motion repeats count
//                               times (at least once)
//   copyFromArgHelper<S>(h)     push what the kill would remove; the line stays
//   pasteCommand<S>(insert)     the top entry inserted count times; the ring is
//                               not rotated; nothing happens on an empty ring
//
// Each needs MonadState of KillRing (a reader of Kiln::IORef<KillRing> or a
// state layer) and, except the copy, of Undo.
#pragma once

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>

#include <Kiln/IORef.hpp>
#include <Kiln/List.hpp>
#include <Kiln/Show.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace System::Console::Pelorin::Command::KillRing {

using LineState::GraphemeList;
using LineState::InsertMode;

// Elements from the top: the front list, then the back list reversed.
template <class T> struct Stack {
  Kiln::List<T> front;
  Kiln::List<T> back;
};

template <class T> Stack<T> emptyStack() {
  return {};
}

template <class T> Stack<T> push(T x, const Stack<T> &st) {
  return {cons(std::move(x), st.front), st.back};
}

template <class T> std::optional<T> peek(const Stack<T> &st) {
  if (!st.front.empty())
    return st.front.head();
  if (st.back.empty())
    return std::nullopt;
  const T *last = nullptr;
  for (const T &x : st.back)
    last = &x;
  return *last;
}

template <class T> Stack<T> rotate(const Stack<T> &st) {
  if (!st.front.empty())
    return {st.front.tail(), cons(st.front.head(), st.back)};
  if (st.back.empty())
    return st;
  const Kiln::List<T> r = Kiln::reverse(st.back);
  return {r.tail(), Kiln::List<T>{r.head()}};
}

using KillRing = Stack<GraphemeList>;

// body(c') with a reader layer holding a new cell of the empty ring.
template <class F> decltype(auto) runKillRing(Monads::Ctx c, F &&body) {
  return Monads::runReaderT_(Kiln::newIORef(emptyStack<GraphemeList>()), c, std::forward<F>(body));
}

struct SimpleMove {
  std::function<InsertMode(const InsertMode &)> move;
};
struct GenericKill {
  std::function<std::pair<GraphemeList, InsertMode>(const InsertMode &)> kill;
};
using KillHelper = std::variant<SimpleMove, GenericKill>;

// Kills the whole line.
PELORIN_EXPORT KillHelper killAll();

// What a motion from oldState to newState kills (counts of graphemes before
// the cursor are compared): leftwards, the graphemes passed over, the cursor
// where the motion left it; rightwards, the graphemes passed over, the cursor
// where it was.
PELORIN_EXPORT std::pair<GraphemeList, InsertMode> deleteFromDiff_(const InsertMode &oldState,
                                                                   const InsertMode &newState);
PELORIN_EXPORT std::pair<GraphemeList, InsertMode> applyHelper(const KillHelper &h,
                                                               const InsertMode &s);
PELORIN_EXPORT std::pair<GraphemeList, InsertMode>
applyArgHelper(const KillHelper &h, const LineState::ArgMode<InsertMode> &a);

namespace detail {
inline void pushKilled(Monads::Ctx c, GraphemeList killed) {
  Monads::put(c, push(std::move(killed), Monads::get<KillRing>(c)));
}
} // namespace detail

template <LineState::HasSave S, LineState::HasSave T = S>
Command<S, T> killFromHelper(KillHelper h) {
  return Command<S, T>([h = std::move(h)](const S &s) {
    return bindCmd(Undo::saveForUndo(s), [h](const S &saved) {
      return cmdM([h, saved](Monads::Ctx c) {
        auto [killed, rest] = applyHelper(h, LineState::save(saved));
        detail::pushKilled(c, std::move(killed));
        return setState(LineState::restore<T>(rest));
      });
    });
  });
}

template <LineState::HasSave S, LineState::HasSave T = S>
Command<LineState::ArgMode<S>, T> killFromArgHelper(KillHelper h) {
  using A = LineState::ArgMode<S>;
  return Command<A, T>([h = std::move(h)](const A &a) {
    return bindCmd(Undo::saveForUndo(a), [h](const A &saved) {
      return cmdM([h, saved](Monads::Ctx c) {
        auto [killed, rest] = applyArgHelper(
            h, LineState::ArgMode<InsertMode>{saved.arg, LineState::save(saved.argState)});
        detail::pushKilled(c, std::move(killed));
        return setState(LineState::restore<T>(rest));
      });
    });
  });
}

template <LineState::HasSave S> Command<LineState::ArgMode<S>, S> copyFromArgHelper(KillHelper h) {
  using A = LineState::ArgMode<S>;
  return Command<A, S>([h = std::move(h)](const A &a) {
    return cmdM([h, a](Monads::Ctx c) {
      auto killed =
          applyArgHelper(h, LineState::ArgMode<InsertMode>{a.arg, LineState::save(a.argState)})
              .first;
      detail::pushKilled(c, std::move(killed));
      return setState(a.argState);
    });
  });
}

// insert(entry, state) pastes one copy of an entry.
template <LineState::HasSave S, class F> Command<LineState::ArgMode<S>, S> pasteCommand(F insert) {
  using A = LineState::ArgMode<S>;
  return Command<A, S>([insert = std::move(insert)](const A &a) {
    return cmdM([insert, a](Monads::Ctx c) -> CmdM<S> {
      const std::optional<GraphemeList> top = peek(Monads::get<KillRing>(c));
      if (!top)
        return pure(a.argState);
      Monads::modify<Undo::Undo>(
          c, [&](const Undo::Undo &u) { return Undo::saveToUndo(a.argState, u); });
      return setState(LineState::repeatN(
          a.arg, [&](const S &s) { return static_cast<S>(insert(*top, s)); }, a.argState));
    });
  });
}
template <LineState::HasSave S>
Command<LineState::ArgMode<S>, S> pasteCommand(S (*insert)(const GraphemeList &, const S &)) {
  return pasteCommand<S, S (*)(const GraphemeList &, const S &)>(insert);
}

} // namespace System::Console::Pelorin::Command::KillRing

// "Stack [..] [..]", parenthesised at precedence above 10.
template <Kiln::Showable T>
struct Kiln::Show<System::Console::Pelorin::Command::KillRing::Stack<T>> {
  static std::string showsPrec(int d,
                               const System::Console::Pelorin::Command::KillRing::Stack<T> &st) {
    return Kiln::showParen(d > Kiln::appPrec,
                           "Stack " + Kiln::showListOf(st.front) + " " + Kiln::showListOf(st.back));
  }
};
