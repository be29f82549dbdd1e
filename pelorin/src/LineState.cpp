#include <System/Console/Pelorin/LineState.hpp>

#include <Kiln/Unicode.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace System::Console::Pelorin::LineState {
namespace {

Grapheme single(char32_t c) {
  return Grapheme{c, {}};
}

Grapheme addCombiner(Grapheme g, char32_t c) {
  g.combiningChars += c;
  return g;
}

// gs in reading order pushed, one after another, onto a nearest-first list:
// the result is the list with gs standing right before the cursor.
GraphemeList pushAll(const GraphemeList &gs, GraphemeList before) {
  for (const Grapheme &g : gs)
    before = cons(g, std::move(before));
  return before;
}

// A non-empty list in reading order as (all but the last, nearest first; last).
std::pair<GraphemeList, Grapheme> splitLast(const GraphemeList &gs, GraphemeList onto) {
  GraphemeList rev = pushAll(gs, std::move(onto));
  return {rev.tail(), rev.head()};
}

} // namespace

bool isCombiningChar(char32_t c) {
  return c <= 0x10FFFD && Kiln::generalCategory(c) == Kiln::GeneralCategory::NonSpacingMark;
}

GraphemeList stringToGraphemes(Kiln::TextView s) {
  std::vector<Grapheme> out;
  const std::size_t n = s.size();
  std::size_t i = 0;
  // Once an escape has found no U+0002 after it, no later escape will.
  std::size_t noStxFrom = n + 1;
  const auto dropMarks = [&] {
    while (i < n && isCombiningChar(s[i]))
      ++i;
  };
  dropMarks();
  while (i < n) {
    const char32_t c = s[i];
    if (c == 0x01) {
      ++i;
      dropMarks();
      continue;
    }
    if (c == 0x1B && i < noStxFrom) {
      const std::size_t stx = s.find(char32_t(0x02), i + 1);
      if (stx != Kiln::TextView::npos) {
        out.push_back(Grapheme{c, Kiln::Text(s.substr(i + 1, stx - i - 1))});
        i = stx + 1;
        dropMarks();
        continue;
      }
      noStxFrom = i;
    }
    std::size_t j = i + 1;
    while (j < n && isCombiningChar(s[j]))
      ++j;
    out.push_back(Grapheme{c, Kiln::Text(s.substr(i + 1, j - i - 1))});
    i = j;
  }
  return Kiln::listFromVector(out);
}

Divergence divergence(const GraphemeList &a, const GraphemeList &b) {
  // The usual edits first: the same list, one grapheme added, removed or
  // replaced at the head.
  if (a.sharesWith(b))
    return {0, 0, true};
  if (!a.empty() && a.tail().sharesWith(b))
    return {1, 0, true};
  if (!b.empty() && b.tail().sharesWith(a))
    return {0, 1, true};
  if (!a.empty() && !b.empty() && a.tail().sharesWith(b.tail()))
    return {1, 1, true};
  // Both lists walked a node at a time in turn, each remembering where it
  // saw its nodes (a node is known by the address of its grapheme), until
  // one reaches a node the other has seen: that is the first shared node,
  // found after about twice the longer of the two distances to it.
  std::unordered_map<const Grapheme *, std::size_t> seenA, seenB;
  GraphemeList x = a, y = b;
  std::size_t i = 0, j = 0;
  while (!x.empty() || !y.empty()) {
    if (!x.empty()) {
      if (const auto it = seenB.find(&x.head()); it != seenB.end())
        return {i, it->second, true};
      seenA.emplace(&x.head(), i++);
      x = x.tail();
    }
    if (!y.empty()) {
      if (const auto it = seenA.find(&y.head()); it != seenA.end())
        return {it->second, j, true};
      seenB.emplace(&y.head(), j++);
      y = y.tail();
    }
  }
  return {i, j, false};
}

bool sameGraphemes(const GraphemeList &a, const GraphemeList &b) {
  // Most lists that differ do so near their heads: a short walk decides.
  GraphemeList x = a, y = b;
  for (int k = 0; k < 32; ++k, x = x.tail(), y = y.tail()) {
    if (x.sharesWith(y))
      return true;
    if (x.empty() || y.empty() || !(x.head() == y.head()))
      return false;
  }
  // Lists that share a tail at different distances differ in length.
  const Divergence d = divergence(x, y);
  if (d.left != d.right)
    return false;
  for (std::size_t k = 0; k < d.left; ++k, x = x.tail(), y = y.tail())
    if (!(x.head() == y.head()))
      return false;
  return true;
}

Kiln::Text graphemesToString(const GraphemeList &gs) {
  Kiln::Text out;
  for (const Grapheme &g : gs) {
    out += g.gBaseChar;
    out += g.combiningChars;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Conversions

InsertMode insertFromCommandMode(const CommandMode &s) {
  if (const CMode *c = std::get_if<CMode>(&s))
    return InsertMode{c->before, cons(c->current, c->after)};
  return emptyIM;
}

CommandMode enterCommandModeRight(const InsertMode &s) {
  if (!s.after.empty())
    return CMode{s.before, s.after.head(), s.after.tail()};
  if (!s.before.empty())
    return CMode{s.before.tail(), s.before.head(), {}};
  return CEmpty{};
}

CommandMode enterCommandMode(const InsertMode &s) {
  if (!s.before.empty())
    return CMode{s.before.tail(), s.before.head(), s.after};
  if (!s.after.empty())
    return CMode{{}, s.after.head(), s.after.tail()};
  return CEmpty{};
}

InsertMode appendFromCommandMode(const CommandMode &s) {
  if (const CMode *c = std::get_if<CMode>(&s))
    return InsertMode{cons(c->current, c->before), c->after};
  return emptyIM;
}

std::size_t lengthToEnd(const InsertMode &s) {
  return s.after.size();
}

// ---------------------------------------------------------------------------
// Motions

InsertMode goLeft(const InsertMode &s) {
  if (s.before.empty())
    return s;
  return InsertMode{s.before.tail(), cons(s.before.head(), s.after)};
}

InsertMode goRight(const InsertMode &s) {
  if (s.after.empty())
    return s;
  return InsertMode{cons(s.after.head(), s.before), s.after.tail()};
}

InsertMode moveToStart(const InsertMode &s) {
  return InsertMode{{}, Kiln::reverseOnto(s.before, s.after)};
}

InsertMode moveToEnd(const InsertMode &s) {
  return InsertMode{Kiln::reverseOnto(s.after, s.before), {}};
}

CommandMode goLeft(const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c || c->before.empty())
    return s;
  return CMode{c->before.tail(), c->before.head(), cons(c->current, c->after)};
}

CommandMode goRight(const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c || c->after.empty())
    return s;
  return CMode{cons(c->current, c->before), c->after.head(), c->after.tail()};
}

CommandMode moveToStart(const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c)
    return s;
  const GraphemeList line = Kiln::reverseOnto(c->before, cons(c->current, c->after));
  return CMode{{}, line.head(), line.tail()};
}

CommandMode moveToEnd(const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c)
    return s;
  const GraphemeList rev = Kiln::reverseOnto(c->after, cons(c->current, c->before));
  return CMode{rev.tail(), rev.head(), {}};
}

// ---------------------------------------------------------------------------
// What the states show

GraphemeList beforeCursor(const Prefix &p, const InsertMode &s) {
  return Kiln::append(p, Kiln::reverse(s.before));
}
GraphemeList afterCursor(const InsertMode &s) {
  return s.after;
}
Kiln::Text toResult(const InsertMode &s) {
  // Straight into the text: no list of the whole line is built for it.
  std::vector<const Grapheme *> before;
  for (const Grapheme &g : s.before)
    before.push_back(&g);
  Kiln::Text out;
  out.reserve(before.size());
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    out += (*it)->gBaseChar;
    out += (*it)->combiningChars;
  }
  out += graphemesToString(s.after);
  return out;
}

GraphemeList beforeCursor(const Prefix &p, const CommandMode &s) {
  if (const CMode *c = std::get_if<CMode>(&s))
    return Kiln::append(p, Kiln::reverse(c->before));
  return p;
}
GraphemeList afterCursor(const CommandMode &s) {
  if (const CMode *c = std::get_if<CMode>(&s))
    return cons(c->current, c->after);
  return {};
}
Kiln::Text toResult(const CommandMode &s) {
  return toResult(insertFromCommandMode(s));
}

GraphemeList beforeCursor(const Prefix &p, const Password &s) {
  if (!s.passwordChar || s.passwordState.empty())
    return p;
  const Kiln::Text mask(s.passwordState.size(), *s.passwordChar);
  return Kiln::append(p, stringToGraphemes(mask));
}
Kiln::Text toResult(const Password &s) {
  const Kiln::List<char32_t> typed = Kiln::reverse(s.passwordState);
  return Kiln::Text(typed.begin(), typed.end());
}

GraphemeList beforeCursor(const Prefix &, const Message &s) {
  return stringToGraphemes(s.messageText);
}

Prefix argPrompt(std::int64_t n) {
  const std::string text = "(arg: " + std::to_string(n) + ") ";
  std::vector<Grapheme> gs;
  for (char c : text)
    gs.push_back(single(static_cast<char32_t>(c)));
  return Kiln::listFromVector(gs);
}

// ---------------------------------------------------------------------------
// Editing an insert state

InsertMode insertChar(char32_t c, const InsertMode &s) {
  if (!isCombiningChar(c))
    return InsertMode{cons(single(c), s.before), s.after};
  if (s.before.empty())
    return s;
  return InsertMode{cons(addCombiner(s.before.head(), c), s.before.tail()), s.after};
}

InsertMode insertTyped(Kiln::TextView cs, const InsertMode &s) {
  InsertMode t = s;
  for (const char32_t c : cs)
    t = insertChar(c, t);
  return t;
}

InsertMode insertString(Kiln::TextView text, const InsertMode &s) {
  return insertGraphemes(stringToGraphemes(text), s);
}

InsertMode insertGraphemes(const GraphemeList &gs, const InsertMode &s) {
  return InsertMode{pushAll(gs, s.before), s.after};
}

InsertMode replaceCharIM(char32_t c, const InsertMode &s) {
  if (!isCombiningChar(c))
    return InsertMode{cons(single(c), s.before), s.after.empty() ? s.after : s.after.tail()};
  if (!s.before.empty())
    return InsertMode{cons(addCombiner(s.before.head(), c), s.before.tail()), s.after};
  if (!s.after.empty())
    return InsertMode{s.before, cons(addCombiner(s.after.head(), c), s.after.tail())};
  return s;
}

InsertMode deleteNext(const InsertMode &s) {
  return s.after.empty() ? s : InsertMode{s.before, s.after.tail()};
}

InsertMode deletePrev(const InsertMode &s) {
  return s.before.empty() ? s : InsertMode{s.before.tail(), s.after};
}

InsertMode transposeChars(const InsertMode &s) {
  if (s.before.empty())
    return s;
  const Grapheme &x = s.before.head();
  if (s.after.empty()) {
    const GraphemeList rest = s.before.tail();
    if (rest.empty())
      return s;
    // The last two graphemes of the line change places.
    return InsertMode{cons(rest.head(), cons(x, rest.tail())), s.after};
  }
  // ... x | y ... becomes ... y x | ...
  const Grapheme &y = s.after.head();
  return InsertMode{cons(x, cons(y, s.before.tail())), s.after.tail()};
}

// ---------------------------------------------------------------------------
// Editing a command state

CommandMode deleteChar(const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c)
    return s;
  if (!c->after.empty())
    return CMode{c->before, c->after.head(), c->after.tail()};
  if (!c->before.empty())
    return CMode{c->before.tail(), c->before.head(), {}};
  return CEmpty{};
}

CommandMode replaceChar(char32_t ch, const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c)
    return s;
  return CMode{c->before, isCombiningChar(ch) ? addCombiner(c->current, ch) : single(ch), c->after};
}

CommandMode pasteGraphemesBefore(const GraphemeList &gs, const CommandMode &s) {
  if (gs.empty())
    return s;
  if (const CMode *c = std::get_if<CMode>(&s)) {
    auto [before, last] = splitLast(gs, c->before);
    return CMode{std::move(before), std::move(last), cons(c->current, c->after)};
  }
  auto [before, last] = splitLast(gs, {});
  return CMode{std::move(before), std::move(last), {}};
}

CommandMode pasteGraphemesAfter(const GraphemeList &gs, const CommandMode &s) {
  if (gs.empty())
    return s;
  if (const CMode *c = std::get_if<CMode>(&s)) {
    auto [before, last] = splitLast(gs, cons(c->current, c->before));
    return CMode{std::move(before), std::move(last), c->after};
  }
  auto [before, last] = splitLast(gs, {});
  return CMode{std::move(before), std::move(last), {}};
}

// ---------------------------------------------------------------------------
// Text forms

std::string showGrapheme(const Grapheme &g) {
  Kiln::Text t(1, g.gBaseChar);
  t += g.combiningChars;
  return Kiln::showLitString(t);
}

std::string showInsertMode(int d, const InsertMode &s) {
  return Kiln::showCon(d, "IMode", s.before, s.after);
}

std::string showCommandMode(int d, const CommandMode &s) {
  if (const CMode *c = std::get_if<CMode>(&s))
    return Kiln::showCon(d, "CMode", c->before, c->current, c->after);
  return "CEmpty";
}

} // namespace System::Console::Pelorin::LineState
