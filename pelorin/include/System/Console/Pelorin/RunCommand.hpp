// The command loop: the interpreter of command trees at a terminal.
//
//   A r = runCommandLoop(termOps, prompt, keyCommand, initialState, ctx);
//
// For one request it draws the prompt and the initial line, reads events
// from the back end, translates each key through the preferences'
// customBindings, feeds the keys to the request's key command, carries out
// the effects the commands emit, handles window resizes and external prints,
// and returns the command's result after handing the keys it did not use back
// to the back end (saveUnusedKeys, also when there are none) and moving the
// output below the line.
//
//   - A run of line changes with nothing between them is drawn once, for the
//     last (a paste of any size draws once).
//   - Where the waiting map answers for a run of the keys that wait
//     (Command::KeyMap::lookupRun, e.g. a run of typed characters), they are
//     used up in one step.
//   - A key the waiting map does not bind rings the bell as the preferences'
//     bellStyle says and drops the rest of that event's keys.
//   - A key bound NotConsumed is offered again to what follows.
//   - A resize stores the new Layout (get and put of the context's Layout
//     state) and redraws only when the size changed.
//   - A failure while waiting for an event, or an ErrorEvent, moves the output
//     to a fresh line and raises the same exception; an exception from a
//     command's action or from drawing leaves without moving.
//
// ctx is the request's command context: it answers ask<Prefs>, get and put of
// Layout, and whatever the commands ask of it. The walk is a loop: a key costs
// no stack, and nothing is built for keys that have not arrived.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Term.hpp>

namespace System::Console::Pelorin::RunCommand {

using Monads::Ctx;

namespace detail {
PELORIN_EXPORT Command::detail::Value runCommandLoopU(const Term::TermOps &ops,
                                                      const LineState::Prefix &prompt,
                                                      const LineState::ShownLine &initial,
                                                      const Command::detail::KeyMapU &start,
                                                      Ctx ctx);
} // namespace detail

template <LineState::HasLineState S, class A>
A runCommandLoop(const Term::TermOps &ops, const LineState::Prefix &prompt,
                 const Command::KeyCommand<S, A> &kc, const S &initial, Ctx ctx) {
  const Command::detail::KeyMapU start = Command::detail::mapAfter<Command::detail::Tree>(
      [initial](const Command::Command<S, A> &c) { return c(initial).tree(); }, kc);
  return Command::detail::takeValue<A>(
      detail::runCommandLoopU(ops, prompt, LineState::shownLine(prompt, initial), start, ctx));
}

} // namespace System::Console::Pelorin::RunCommand
