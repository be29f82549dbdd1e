// The vi motions over insert-mode lines, bracket matching, the motion
// commands of command mode and the kill targets of the operators.
#include <System/Console/Pelorin/Vi.hpp>

#include "Vi/Moves.hpp"

#include <Kiln/Unicode.hpp>

namespace System::Console::Pelorin::Vi {

namespace LS = LineState;
using Key::simpleChar;
using Key::simpleKey;

bool isWordChar(char32_t c) {
  return Kiln::isAlphaNum(c) || c == U'_';
}
bool isBigWordChar(char32_t c) {
  return !Kiln::isSpace(c);
}
bool isOtherChar(char32_t c) {
  return !Kiln::isSpace(c) && !isWordChar(c);
}

// ---------------------------------------------------------------------------
// Brackets

std::optional<char32_t> matchingRightBrace(char32_t c) {
  for (const auto &[l, r] : braceList)
    if (l == c)
      return r;
  return std::nullopt;
}

std::optional<char32_t> matchingLeftBrace(char32_t c) {
  for (const auto &[l, r] : braceList)
    if (r == c)
      return l;
  return std::nullopt;
}

std::optional<std::pair<GraphemeList, GraphemeList>> scanBraces(char32_t c, char32_t d,
                                                                const GraphemeList &gs) {
  std::size_t depth = 1;
  GraphemeList consumed;
  for (GraphemeList rest = gs; !rest.empty();) {
    const Grapheme &g = rest.head();
    consumed = cons(g, std::move(consumed));
    if (g.gBaseChar == c)
      ++depth;
    else if (g.gBaseChar == d)
      --depth;
    rest = rest.tail();
    if (depth == 0)
      return std::pair{std::move(consumed), std::move(rest)};
  }
  return std::nullopt;
}

InsertMode findMatchingBrace(const InsertMode &s) {
  if (s.after.empty())
    return s;
  const Grapheme &y = s.after.head();
  if (const auto d = matchingRightBrace(y.gBaseChar)) {
    if (auto found = scanBraces(y.gBaseChar, *d, s.after.tail())) {
      // found->first: the partner, then the graphemes between, nearest first.
      const GraphemeList &consumed = found->first;
      return InsertMode{LS::append(consumed.tail(), cons(y, s.before)),
                        cons(consumed.head(), std::move(found->second))};
    }
    return s;
  }
  if (const auto d = matchingLeftBrace(y.gBaseChar)) {
    // Scanning leftwards, the consumed graphemes come out in reading order.
    if (auto found = scanBraces(y.gBaseChar, *d, s.before))
      return InsertMode{std::move(found->second), LS::append(found->first, s.after)};
  }
  return s;
}

// ---------------------------------------------------------------------------
// Word motions and the first non-blank

namespace {

bool wordStart(const InsertMode &s) {
  return LS::atStart(isWordChar, s) || LS::atStart(isOtherChar, s);
}
bool bigWordStart(const InsertMode &s) {
  return LS::atStart(isBigWordChar, s);
}
bool wordEnd(const InsertMode &s) {
  return LS::atEnd(isWordChar, s) || LS::atEnd(isOtherChar, s);
}
bool bigWordEnd(const InsertMode &s) {
  return LS::atEnd(isBigWordChar, s);
}

// The scans that stop where the boundary test P holds.
template <bool (*P)(const InsertMode &)> InsertMode rightUntil(const InsertMode &s) {
  return LS::goRightUntil(P, s);
}
template <bool (*P)(const InsertMode &)> InsertMode leftUntil(const InsertMode &s) {
  return LS::goLeftUntil(P, s);
}

// The cursor after the leading white space of the line.
InsertMode firstNonBlank(const InsertMode &s) {
  return LS::skipRight(Kiln::isSpace, LS::moveToStart(s));
}

// A motion whose repetitions are cheap to shorten: the motions that depend
// on the line only ('0', '$', '^') give the same line however often they
// run, and '%' run twice returns to where it started (or never moved). A
// count of 9999 on a long line thus costs one or two scans, not 9999.
std::int64_t effectiveCount(const Key::Key &k, std::int64_t n) {
  if (k == simpleChar(U'0') || k == simpleChar(U'$') || k == simpleChar(U'^'))
    return 1;
  if (k == simpleChar(U'%'))
    return n > 1 && n % 2 == 0 ? 2 : 1;
  return n;
}

const Key::Key firstNonBlankKey = simpleChar(U'^');

} // namespace

const std::vector<std::pair<Key::Key, Motion>> &movements() {
  // Never destroyed: key maps built from it may outlive static destruction.
  static const auto *table = new std::vector<std::pair<Key::Key, Motion>>{
      {simpleChar(U'h'), imLeft},
      {simpleChar(U'l'), imRight},
      {simpleChar(U' '), imRight},
      {simpleKey(Key::LeftKey), imLeft},
      {simpleKey(Key::RightKey), imRight},
      {simpleChar(U'0'), imToStart},
      {simpleChar(U'$'), imToEnd},
      {firstNonBlankKey, firstNonBlank},
      {simpleChar(U'%'), findMatchingBrace},
      {simpleChar(U'w'), rightUntil<wordStart>},
      {simpleChar(U'W'), rightUntil<bigWordStart>},
      {simpleChar(U'b'), leftUntil<wordStart>},
      {simpleChar(U'B'), leftUntil<bigWordStart>},
      {simpleChar(U'e'), rightUntil<wordEnd>},
      {simpleChar(U'E'), rightUntil<bigWordEnd>},
  };
  return *table;
}

// ---------------------------------------------------------------------------
// Target characters

namespace {

// The motion for a target key: the scan direction and where the target
// stands when it stops. For the kill extents, 'f' stops after the target and
// 't' on it, so that the target itself is or is not killed.
std::optional<Motion> targetRule(char32_t k, char32_t t, bool forKill) {
  const auto is = [t](char32_t c) { return c == t; };
  const auto over = [is](const InsertMode &x) { return LS::overChar(is, x); };
  const auto before = [is](const InsertMode &x) { return LS::beforeChar(is, x); };
  const auto after = [is](const InsertMode &x) { return LS::afterChar(is, x); };
  const auto right = [](auto stop) {
    return Motion([stop](const InsertMode &s) { return LS::goRightUntil(stop, s); });
  };
  const auto left = [](auto stop) {
    return Motion([stop](const InsertMode &s) { return LS::goLeftUntil(stop, s); });
  };
  switch (k) {
  case U'f':
    return forKill ? right(after) : right(over);
  case U'F':
    return left(over);
  case U't':
    return forKill ? right(over) : right(before);
  case U'T':
    return left(after);
  default:
    return std::nullopt;
  }
}

using A = ArgCommandMode;
using MoveCmd = Cmd::Command<A, CommandMode>;
using MoveMap = Cmd::KeyCommand<A, CommandMode>;

// The motion run count times on the insert view (fewer where that gives
// the same line), and the line redrawn without the count.
MoveCmd motionCommand(const Key::Key &k, Motion m) {
  return MoveCmd([k, m = std::move(m)](const A &a) {
    return Cmd::setState(LS::applyCmdArg(m, A{effectiveCount(k, a.arg), a.argState}));
  });
}

} // namespace

std::optional<Motion> targetMotion(char32_t k, char32_t t) {
  return targetRule(k, t, false);
}

std::optional<Motion> targetKillMotion(char32_t k, char32_t t) {
  return targetRule(k, t, true);
}

Cmd::KeyCommand<ArgCommandMode, CommandMode> pureMovements() {
  std::vector<MoveMap> maps;
  const MoveCmd cancel([](const A &a) { return Cmd::setState(a.argState); });
  for (char32_t k : {U'f', U'F', U't', U'T'}) {
    const MoveMap target =
        Cmd::useChar([k](char32_t t) { return motionCommand(simpleChar(k), *targetMotion(k, t)); });
    maps.push_back(
        Cmd::bindKey(simpleChar(k), Cmd::keyChoiceCmd({target, Cmd::withoutConsuming(cancel)})));
  }
  for (const auto &[key, motion] : movements())
    maps.push_back(Cmd::bindKey(key, motionCommand(key, motion)));
  return Cmd::choiceCmd(std::move(maps));
}

// ---------------------------------------------------------------------------
// Kill targets

InsertMode goToWordDelEnd(const InsertMode &s) {
  return LS::goRightUntil(
      [](const InsertMode &x) {
        return !x.before.empty() && !x.after.empty() &&
               ((isWordChar(x.before.head().gBaseChar) && !isWordChar(x.after.head().gBaseChar)) ||
                (isOtherChar(x.before.head().gBaseChar) && !isOtherChar(x.after.head().gBaseChar)));
      },
      s);
}

InsertMode goToBigWordDelEnd(const InsertMode &s) {
  return LS::goRightUntil(
      [](const InsertMode &x) {
        return !x.before.empty() && !x.after.empty() && !Kiln::isSpace(x.before.head().gBaseChar) &&
               Kiln::isSpace(x.after.head().gBaseChar);
      },
      s);
}

std::pair<GraphemeList, InsertMode> deleteMatchingBrace(const InsertMode &s) {
  if (s.after.empty())
    return {{}, s};
  const Grapheme &y = s.after.head();
  if (const auto d = matchingRightBrace(y.gBaseChar)) {
    if (auto found = scanBraces(y.gBaseChar, *d, s.after.tail()))
      return {cons(y, LS::reverse(found->first)), InsertMode{s.before, std::move(found->second)}};
  } else if (const auto e = matchingLeftBrace(y.gBaseChar)) {
    if (auto found = scanBraces(y.gBaseChar, *e, s.before))
      return {LS::append(found->first, GraphemeList{y}),
              InsertMode{std::move(found->second), s.after.tail()}};
  }
  return {{}, s};
}

KillHelper wordErase() {
  return Cmd::KillRing::SimpleMove{leftUntil<bigWordStart>};
}

const std::vector<std::pair<Key::Key, KillHelper>> &detail::plainKillTargets() {
  using Cmd::KillRing::GenericKill;
  using Cmd::KillRing::SimpleMove;
  static const auto *table = [] {
    auto *t = new std::vector<std::pair<Key::Key, KillHelper>>{
        {simpleChar(U'e'), SimpleMove{goToWordDelEnd}},
        {simpleChar(U'E'), SimpleMove{goToBigWordDelEnd}},
        {simpleChar(U'%'), GenericKill{deleteMatchingBrace}},
    };
    for (const auto &[key, motion] : movements()) {
      if (key == simpleChar(U'e') || key == simpleChar(U'E') || key == simpleChar(U'%'))
        continue;
      if (key == firstNonBlankKey) {
        // '^' depends on the line only, so a count changes nothing: killing
        // what one run reaches is what count runs reach, at the cost of one.
        t->emplace_back(key, GenericKill{[m = motion](const InsertMode &s) {
                          return Cmd::KillRing::deleteFromDiff_(s, m(s));
                        }});
        continue;
      }
      t->emplace_back(key, SimpleMove{motion});
    }
    return t;
  }();
  return *table;
}

} // namespace System::Console::Pelorin::Vi
