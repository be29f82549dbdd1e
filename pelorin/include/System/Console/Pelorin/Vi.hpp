// The vi edit mode.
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
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>

#include <array>
#include <functional>
#include <optional>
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

// A command-mode line with its count.
using ArgCommandMode = ArgMode<CommandMode>;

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
  const auto bindPlain = [&](std::size_t i) {
    maps.push_back(Cmd::bindKey(plain[i].first, u(plain[i].second)));
  };
  for (std::size_t i = 0; i < 3; ++i)
    bindPlain(i);
  for (char32_t k : {U'f', U'F', U't', U'T'}) {
    const auto target = Cmd::useChar(
        [k, u](char32_t t) { return u(Cmd::KillRing::SimpleMove{*targetKillMotion(k, t)}); });
    maps.push_back(
        Cmd::bindKey(Key::simpleChar(k), Cmd::keyChoiceCmd({target, Cmd::withoutConsuming(a)})));
  }
  for (std::size_t i = 3; i < plain.size(); ++i)
    bindPlain(i);
  return Cmd::choiceCmd(std::move(maps));
}

} // namespace System::Console::Pelorin::Vi
