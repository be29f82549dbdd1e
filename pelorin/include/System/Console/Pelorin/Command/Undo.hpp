// The undo history of one request.
//
// An Undo holds snapshots of the line in insert form (save), newest first:
// pastUndo, the lines undo goes back to, and futureRedo, the lines undo left
// and redo returns to. A request's context holds one in a state layer that
// starts as initialUndo, whose past already holds the empty line, so undo can
// always return to it. Commands that change the line run saveForUndo first.
//
//   saveToUndo(s, u)   u with save(s) on top of pastUndo, unless it equals the
//                      newest snapshot (same text, same cursor); a new
//                      snapshot empties futureRedo
//   undoPast(s, u)     (the state to show, the new Undo): one snapshot back,
//                      the current line onto futureRedo
//   redoFuture(s, u)   the same forwards
//   saveForUndo(s)     command: stores saveToUndo(s, get<Undo>), draws nothing
//   commandUndo(s)     command: undoPast through update, then setState (a line
//   commandRedo(s)     change is drawn even when there is nothing to undo)
//   runUndoT(c, body)  body(c') with a state layer of initialUndo
//
// Any state with a Save instance works: a command-mode line comes back as a
// command-mode line, an ArgMode without its count.
#pragma once

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>

#include <Kiln/List.hpp>

#include <utility>

namespace System::Console::Pelorin::Command::Undo {

using LineState::InsertMode;

struct Undo {
  Kiln::List<InsertMode> pastUndo;   // newest first
  Kiln::List<InsertMode> futureRedo; // newest first
};

inline const Undo initialUndo{Kiln::List<InsertMode>{LineState::emptyIM}, {}};

template <LineState::HasSave S> Undo saveToUndo(const S &s, const Undo &u) {
  InsertMode snapshot = LineState::save(s);
  if (!u.pastUndo.empty() && u.pastUndo.head() == snapshot)
    return u;
  return Undo{cons(std::move(snapshot), u.pastUndo), {}};
}

template <LineState::HasSave S> std::pair<S, Undo> undoPast(const S &s, const Undo &u) {
  if (u.pastUndo.empty())
    return {s, u};
  return {LineState::restore<S>(u.pastUndo.head()),
          Undo{u.pastUndo.tail(), cons(LineState::save(s), u.futureRedo)}};
}

template <LineState::HasSave S> std::pair<S, Undo> redoFuture(const S &s, const Undo &u) {
  if (u.futureRedo.empty())
    return {s, u};
  return {LineState::restore<S>(u.futureRedo.head()),
          Undo{cons(LineState::save(s), u.pastUndo), u.futureRedo.tail()}};
}

template <LineState::HasSave S> CmdM<S> saveForUndo(const S &s) {
  return cmdM([s](Ctx c) {
    Monads::put(c, saveToUndo(s, Monads::get<Undo>(c)));
    return pure(s);
  });
}

namespace detail {
// A simpleCommand that replaces the stored Undo by step's and shows its state.
template <class S, class Step> CmdM<S> stepUndo(Step step, const S &s) {
  return simpleCommand(
      [step](const S &t, Ctx c) -> EffectOr<S> {
        return Control::Monad::Catch::Right<S>{
            Monads::update<Undo>(c, [&](const Undo &u) { return step(t, u); })};
      },
      s);
}
} // namespace detail

template <LineState::HasSave S> CmdM<S> commandUndo(const S &s) {
  return detail::stepUndo(undoPast<S>, s);
}

template <LineState::HasSave S> CmdM<S> commandRedo(const S &s) {
  return detail::stepUndo(redoFuture<S>, s);
}

template <class F> decltype(auto) runUndoT(Ctx c, F &&body) {
  return Monads::evalStateT_(initialUndo, c, std::forward<F>(body));
}

} // namespace System::Console::Pelorin::Command::Undo
