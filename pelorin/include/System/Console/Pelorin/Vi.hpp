// The vi edit mode.
//
// A vi line starts in insert mode and moves between insert mode (the map
// viKeyCommands) and command mode (the command viCommandActions) until
// Enter or ctrl-D ends it. Its commands run in the vi context: the request's
// command context with a state layer of ViState on top (runViT), which
// holds the last repeatable command (replayed by '.') and the last search
// text (reused by 'n' and 'N'); both live for one request.
//
//   ViState, emptyViState()   the state; nothing recorded, no search text
//   EitherMode        a command-mode result: Left stays in command mode,
//                     Right goes on in insert mode
//   SavedCommand      a recordable command, from a counted command-mode
//                     line to either mode; it takes the count it is run with
//
// Counts: foreachDigit binds digit keys; reinputArg reads a count typed
// after an operator, replacing the count before it; noArg gives count 1.
// Counts never exceed 9999 (addNum ignores digits from 1000 on).
//
// Recording for '.': storeLastCmd replaces the recorded command;
// storedAction, storedCmdAction and storedIAction record a command (marked
// as ending in command or insert mode) and then run it; killAndStoreCmd,
// killAndStoreI and killAndStoreIE kill (undo point, kill ring) and record.
// insertChars types a run of printable characters and records the run's
// insertion when a key that is not one ends it.
//
// Single-character commands: eofIfEmpty (ctrl-D), replaceOnce ('r'),
// flipCase ('~'), replaceLoop ('R', replace mode).
//
// History search: '/' and '?' open a SearchEntry (viEnterSearch); Enter
// searches (viSearchHist); 'n' and 'N' repeat the last successful search.
//
// Key maps: viKeyCommands (insert mode), viCommandActions (command mode),
// simpleInsertions, simpleCmdActions, exitingCommands, and the counted
// commands: repeatedCommands (count prefix), repeatableCommands,
// repeatableCmdMode, repeatableCmdToIMode, the operators deletionCmd ('d'),
// yankCommand ('y') and deletionToInsertCmd ('c'), repeatableChange,
// copyAndStore, runLastCommand ('.').
//
//   std::optional<Kiln::Text> line = runViT(ctx, [&](Ctx v) {
//     return RunCommand::runCommandLoop(ops, prompt, viKeyCommands(),
//                                       LineState::emptyIM, v);
//   });
//
// Motions are pure functions from an insert-mode line to an insert-mode
// line; they look at base characters only. A command-mode cursor on
// grapheme i is the insert position i (insertFromCommandMode), and an insert
// position p goes back to the grapheme p, or to the last grapheme at the end
// of the line (enterCommandModeRight).
//
//   isWordChar      a letter, a number or '_'
//   isBigWordChar   anything but white space
//   isOtherChar     neither white space nor a word character
//   predOr(f, g)    the predicate "f or g" (f tested first)      `.||.`
//
//   movements()     the fifteen single-key motions, in their order:
//                   h l space Left Right 0 $ ^ % w W b B e E
//   targetMotion(k, t)  the motion of 'f', 'F', 't' or 'T' k with target t
//   pureMovements() the motions as commands on a counted command-mode line:
//                   the motion runs count times, the line is redrawn and the
//                   count dropped; 'f', 'F', 't', 'T' wait for the target,
//                   and any key that is not a printable character cancels
//                   them without being consumed
//
// Kill targets: what the operators d, y and c act on when a motion key
// follows them.
//
//   useMovementsForKill(a, u)  the operator's motion keys: each gives
//                   u(helper) for the extent of its motion; a key after 'f',
//                   'F', 't', 'T' that is not a printable character runs a
//                   without being consumed
//   goToWordDelEnd, goToBigWordDelEnd   the ends of 'e' and 'E' as extents
//   deleteMatchingBrace   the bracketed text from the bracket under the
//                   cursor through its partner
//   targetKillMotion(k, t)  the extent of 'f', 'F', 't' or 'T' k: 'f' and
//                   't' may take the grapheme under the cursor as target
//   wordErase()     the extent of the 'B' motion (ctrl-W)
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>

#include <Control/Monad/Catch/Either.hpp>

#include <Kiln/Text.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Vi {

namespace Cmd = ::System::Console::Pelorin::Command;
using Cmd::KillRing::KillHelper;
using LineState::ArgMode;
using LineState::CommandMode;
using LineState::Grapheme;
using LineState::GraphemeList;
using LineState::InsertMode;

using Monads::Ctx;

// A command-mode line with its count.
using ArgCommandMode = ArgMode<CommandMode>;
// Where a command-mode command leaves the line: Left in command mode, Right
// in insert mode.
using EitherMode = Control::Monad::Catch::Either<CommandMode, InsertMode>;
// A command '.' can replay.
using SavedCommand = Cmd::Command<ArgCommandMode, EitherMode>;
// What a line request gives: the line, or nothing at end of input.
using LineResult = std::optional<Kiln::Text>;

// ---------------------------------------------------------------------------
// The vi state

struct ViState {
  SavedCommand lastCommand;
  GraphemeList lastSearch; // in reading order
};

// Nothing recorded (the command gives back the line, drawing nothing) and no
// search text.
PELORIN_EXPORT ViState emptyViState();

// body(c') where c' is c with a state layer starting at emptyViState().
template <class F> decltype(auto) runViT(Ctx c, F &&body) {
  return Monads::evalStateT_(emptyViState(), c, std::forward<F>(body));
}

// ---------------------------------------------------------------------------
// Counts

// One binding per character d of ds (a plain character key): the state
// becomes f(d - '0', state), redrawn.
template <class S, class F>
auto foreachDigit(F f, std::u32string_view ds)
    -> Cmd::KeyCommand<S, std::decay_t<std::invoke_result_t<F &, std::int64_t, const S &>>> {
  using T = std::decay_t<std::invoke_result_t<F &, std::int64_t, const S &>>;
  std::vector<Cmd::KeyCommand<S, T>> maps;
  for (char32_t d : ds)
    maps.push_back(Cmd::bindKey(Key::simpleChar(d), Cmd::Command<S, T>([f, d](const S &s) {
                                  return Cmd::setState(f(static_cast<std::int64_t>(d - U'0'), s));
                                })));
  return Cmd::choiceCmd(std::move(maps));
}

// A count typed after an operator: a first digit '1' to '9' replaces the
// count, further digits are appended (addNum), and the first other key ends
// it unconsumed.
PELORIN_EXPORT Cmd::KeyCommand<ArgCommandMode, ArgCommandMode> reinputArg();

// Count 1 over s, without a redraw.
template <class S> Cmd::CmdM<ArgMode<S>> noArg(const S &s) {
  return Cmd::pure(ArgMode<S>{1, s});
}

// ---------------------------------------------------------------------------
// Recording for '.'

// Records act as the last command and gives the state back, drawing nothing.
template <class S> Cmd::Command<S, S> storeLastCmd(SavedCommand act) {
  return Cmd::Command<S, S>([act = std::move(act)](const S &s) {
    return Cmd::cmdM([act, s](Ctx c) {
      Monads::modify<ViState>(c, [&](ViState v) {
        v.lastCommand = act;
        return v;
      });
      return Cmd::pure(s);
    });
  });
}

PELORIN_EXPORT SavedCommand storedAction(SavedCommand act);
PELORIN_EXPORT Cmd::Command<ArgCommandMode, CommandMode>
storedCmdAction(Cmd::Command<ArgCommandMode, CommandMode> act);
PELORIN_EXPORT Cmd::Command<ArgCommandMode, InsertMode>
storedIAction(Cmd::Command<ArgCommandMode, InsertMode> act);

PELORIN_EXPORT Cmd::Command<ArgCommandMode, CommandMode> killAndStoreCmd(KillHelper h);
PELORIN_EXPORT Cmd::Command<ArgCommandMode, InsertMode> killAndStoreI(KillHelper h);
PELORIN_EXPORT SavedCommand killAndStoreIE(KillHelper h);

// Printable characters typed in insert mode; the run is recorded when a key
// that is not a printable character ends it (that key is left unconsumed).
PELORIN_EXPORT Cmd::KeyCommand<InsertMode, InsertMode> insertChars();

// ---------------------------------------------------------------------------
// Single-character commands

// End of input on an empty line, else the whole line, as Enter gives it.
template <LineState::HasSave S>
requires LineState::HasResult<S> Cmd::CmdM<LineResult> eofIfEmpty(const S &s) {
  const InsertMode im = LineState::save(s);
  if (im.before.empty() && im.after.empty())
    return Cmd::failCmd(s);
  return Cmd::finish(s);
}

// 'r': the next printable character replaces the grapheme under the cursor
// (a combining mark joins it); any other key is left unconsumed.
PELORIN_EXPORT Cmd::CmdM<CommandMode> replaceOnce(const CommandMode &s);
// The case of the grapheme under the cursor toggled (simple mappings).
PELORIN_EXPORT CommandMode flipCase(const CommandMode &s);
// 'R': typed characters overwrite the line, the arrows move, and any other
// key ends replace mode unconsumed; one undo point for all of it.
PELORIN_EXPORT Cmd::CmdM<CommandMode> replaceLoop(const CommandMode &s);

// ---------------------------------------------------------------------------
// History search

// The search text being typed after '/' or '?', shown after the prompt in
// place of the line.
struct SearchEntry {
  InsertMode entryState;
  char32_t searchChar;
};

PELORIN_EXPORT GraphemeList searchText(const SearchEntry &se);

// Opens the entry showing c; Enter searches in direction d, any key the entry
// does not bind cancels it (unconsumed) and shows the line again.
PELORIN_EXPORT Cmd::Command<CommandMode, CommandMode> viEnterSearch(char32_t c,
                                                                    Cmd::History::Direction d);
// Searches the history in direction d for text (the last search text when
// text is empty): the found entry with the cursor on the match, or the bell
// and the line again.
PELORIN_EXPORT Cmd::CmdM<CommandMode> viSearchHist(Cmd::History::Direction d,
                                                   const GraphemeList &text, const CommandMode &cm);

// ---------------------------------------------------------------------------
// Character classes

PELORIN_EXPORT bool isWordChar(char32_t c);
PELORIN_EXPORT bool isBigWordChar(char32_t c);
PELORIN_EXPORT bool isOtherChar(char32_t c);

// `.||.`
template <class F, class G> auto predOr(F f, G g) {
  return [f = std::move(f), g = std::move(g)](const auto &x) -> bool { return f(x) || g(x); };
}

// ---------------------------------------------------------------------------
// Motions

using Motion = std::function<InsertMode(const InsertMode &)>;

// The bracket pairs, left bracket first.
inline constexpr std::array<std::pair<char32_t, char32_t>, 3> braceList{
    {{U'(', U')'}, {U'[', U']'}, {U'{', U'}'}}};

// The partner of a left (right) bracket; absent for any other character.
PELORIN_EXPORT std::optional<char32_t> matchingRightBrace(char32_t c);
PELORIN_EXPORT std::optional<char32_t> matchingLeftBrace(char32_t c);

// Scans gs from the bracket c for its partner d, counting c up and d down
// from 1: the graphemes consumed through the partner (partner first) and the
// rest; absent when gs ends first.
PELORIN_EXPORT std::optional<std::pair<GraphemeList, GraphemeList>>
scanBraces(char32_t c, char32_t d, const GraphemeList &gs);

// The cursor onto the partner of the bracket after it; unmoved when there is
// no bracket there or no partner.
PELORIN_EXPORT InsertMode findMatchingBrace(const InsertMode &s);

// The key and motion pairs of the single-key motions.
PELORIN_EXPORT const std::vector<std::pair<Key::Key, Motion>> &movements();

// The cursor motion of the target key k ('f', 'F', 't' or 'T') for the
// target character t; absent for any other k.
PELORIN_EXPORT std::optional<Motion> targetMotion(char32_t k, char32_t t);

PELORIN_EXPORT Cmd::KeyCommand<ArgCommandMode, CommandMode> pureMovements();

// ---------------------------------------------------------------------------
// Kill targets

PELORIN_EXPORT InsertMode goToWordDelEnd(const InsertMode &s);
PELORIN_EXPORT InsertMode goToBigWordDelEnd(const InsertMode &s);
// (killed graphemes in reading order, the rest of the line).
PELORIN_EXPORT std::pair<GraphemeList, InsertMode> deleteMatchingBrace(const InsertMode &s);
// The extent of the target key k for the target t; absent for any other k.
PELORIN_EXPORT std::optional<Motion> targetKillMotion(char32_t k, char32_t t);
PELORIN_EXPORT KillHelper wordErase();

namespace detail {
// The extents of the keys that need no target, in lookup order: 'e', 'E',
// '%', then the other keys of movements().
PELORIN_EXPORT const std::vector<std::pair<Key::Key, KillHelper>> &plainKillTargets();
} // namespace detail

template <class T>
Cmd::KeyCommand<ArgCommandMode, T>
useMovementsForKill(Cmd::Command<ArgCommandMode, T> a,
                    std::function<Cmd::Command<ArgCommandMode, T>(KillHelper)> u) {
  using KC = Cmd::KeyCommand<ArgCommandMode, T>;
  const auto &plain = detail::plainKillTargets();
  std::vector<KC> maps;
  maps.reserve(plain.size() + 4);
  for (const auto &[key, helper] : plain)
    maps.push_back(Cmd::bindKey(key, u(helper)));
  for (char32_t k : {U'f', U'F', U't', U'T'}) {
    const auto target = Cmd::useChar(
        [k, u](char32_t t) { return u(Cmd::KillRing::SimpleMove{*targetKillMotion(k, t)}); });
    maps.push_back(
        Cmd::bindKey(Key::simpleChar(k), Cmd::keyChoiceCmd({target, Cmd::withoutConsuming(a)})));
  }
  return Cmd::choiceCmd(std::move(maps));
}

// ---------------------------------------------------------------------------
// Key maps

PELORIN_EXPORT Cmd::KeyCommand<InsertMode, LineResult> viKeyCommands();
PELORIN_EXPORT Cmd::Command<InsertMode, LineResult> viCommands();
PELORIN_EXPORT Cmd::Command<CommandMode, LineResult> viCommandActions();
PELORIN_EXPORT Cmd::KeyCommand<InsertMode, InsertMode> simpleInsertions();
PELORIN_EXPORT Cmd::KeyCommand<CommandMode, CommandMode> simpleCmdActions();
PELORIN_EXPORT Cmd::KeyCommand<CommandMode, InsertMode> exitingCommands();

// ---------------------------------------------------------------------------
// Counted commands, operators and repeat

PELORIN_EXPORT Cmd::KeyCommand<CommandMode, EitherMode> repeatedCommands();
PELORIN_EXPORT Cmd::KeyCommand<ArgCommandMode, EitherMode> repeatableCommands();
PELORIN_EXPORT Cmd::KeyCommand<ArgCommandMode, CommandMode> repeatableCmdMode();
PELORIN_EXPORT Cmd::KeyCommand<ArgCommandMode, EitherMode> repeatableCmdToIMode();
PELORIN_EXPORT Cmd::Command<ArgCommandMode, CommandMode> deletionCmd();
PELORIN_EXPORT Cmd::Command<ArgCommandMode, CommandMode> yankCommand();
PELORIN_EXPORT Cmd::Command<ArgCommandMode, EitherMode> deletionToInsertCmd();
// Records, then: an undo point, and f applied count times.
PELORIN_EXPORT Cmd::Command<ArgCommandMode, CommandMode>
    repeatableChange(CommandMode (*f)(const CommandMode &));
// Records, then copies what h would kill onto the kill ring.
PELORIN_EXPORT Cmd::Command<ArgCommandMode, CommandMode> copyAndStore(KillHelper h);
// The recorded command, run with the given count.
PELORIN_EXPORT SavedCommand runLastCommand();

} // namespace System::Console::Pelorin::Vi

namespace System::Console::Pelorin::LineState {

// The search entry shows its character and text after the prompt.
template <> struct LineState<Vi::SearchEntry> {
  static GraphemeList beforeCursor(const Prefix &p, const Vi::SearchEntry &se) {
    return Graphemes::append(
        p, cons(Grapheme{se.searchChar, {}}, Graphemes::reverse(se.entryState.before)));
  }
  static GraphemeList afterCursor(const Vi::SearchEntry &se) { return se.entryState.after; }
};

} // namespace System::Console::Pelorin::LineState
