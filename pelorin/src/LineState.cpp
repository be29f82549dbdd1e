/*
 * Edits and moves within a line held as graphemes on two sides of a cursor; each operation returns
 * a new state and leaves its argument alone. The side before the cursor is stored nearest first
 * and the side after it in reading order, so a single step or edit at the cursor works on list
 * heads. An insert state has its cursor between graphemes, while a command state has it on one, or
 * is CEmpty when the line has none. Text enters through stringToGraphemes, insertChar or
 * insertTyped and leaves through toResult.
 */
#include <System/Console/Pelorin/LineState.hpp>

#include <Kiln/Unicode.hpp>

#include <string>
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
GraphemeList pushAll(const GraphemeList &gs, const GraphemeList &before) {
  // With gs a b and before holding z, the result is b a z, which reads z a b up to the cursor.
  return reverseOnto(gs, before);
}

// A non-empty list in reading order as (all but the last, nearest first; last).
std::pair<GraphemeList, Grapheme> splitLast(const GraphemeList &gs, const GraphemeList &onto) {
  // Reversing puts the last grapheme at the head. head() needs one to be there, so the paste
  // functions return early on an empty gs.
  GraphemeList rev = pushAll(gs, onto);
  return {rev.tail(), rev.head()};
}

} // namespace

bool isCombiningChar(char32_t c) {
  // Spacing and enclosing marks do not count as combining here. The bound is tested first, so
  // larger values never reach the category lookup.
  return c <= 0x10FFFD && Kiln::generalCategory(c) == Kiln::GeneralCategory::NonSpacingMark;
}

// Splits text into base characters with their marks: a, U+0301, b gives two graphemes. An escape
// closed by U+0002 becomes a single grapheme, and U+0001 is left out.
GraphemeList stringToGraphemes(Kiln::TextView s) {
  Graphemes::GraphemeBuilder out;
  const std::size_t n = s.size();
  std::size_t i = 0;
  // Once an escape has found no U+0002 after it, no later escape will.
  std::size_t noStxFrom = n + 1;
  // Marks at the start, after U+0001 or after a closing U+0002 have no base to join. Without this
  // they would become bases themselves in the main loop.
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
        out.push(c);
        // The whole sequence hangs on the escape as marks, whatever its characters are, so ESC [ 1
        // m U+0002 counts as one grapheme. The U+0002 is dropped.
        for (std::size_t j = i + 1; j < stx; ++j)
          out.addMark(s[j]);
        i = stx + 1;
        dropMarks();
        continue;
      }
      // This unclosed escape falls through and becomes an ordinary grapheme. As i only grows,
      // later escapes skip the search, which keeps a text full of them from being scanned to its
      // end each time.
      noStxFrom = i;
    }
    out.push(c);
    for (++i; i < n && isCombiningChar(s[i]); ++i)
      out.addMark(s[i]);
  }
  return out.finish();
}

// ---------------------------------------------------------------------------
// Conversions

InsertMode insertFromCommandMode(const CommandMode &s) {
  // The current grapheme goes to the right of the cursor here, and to the left in
  // appendFromCommandMode: a[b]c becomes a|bc here and ab|c there.
  if (const CMode *c = std::get_if<CMode>(&s))
    return InsertMode{c->before, cons(c->current, c->after)};
  return emptyIM;
}

// Puts the cursor on the grapheme after it, or on the last one when it stood at the end of the
// line: ab|c becomes ab[c], and abc| becomes ab[c] too.
CommandMode enterCommandModeRight(const InsertMode &s) {
  if (!s.after.empty())
    return CMode{s.before, s.after.head(), s.after.tail()};
  if (!s.before.empty())
    return CMode{s.before.tail(), s.before.head(), {}};
  return CEmpty{};
}

// Prefers the grapheme before the cursor, so ab|c becomes a[b]c. At the start of a line there is
// none, and the first grapheme is taken instead.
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
  // Counts graphemes, so a base with its marks is one.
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
  return InsertMode{{}, reverseOnto(s.before, s.after)};
}

InsertMode moveToEnd(const InsertMode &s) {
  return InsertMode{reverseOnto(s.after, s.before), {}};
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
  // The line holds at least the current grapheme, so head() and tail() are valid even when both
  // sides are empty.
  const GraphemeList line = reverseOnto(c->before, cons(c->current, c->after));
  return CMode{{}, line.head(), line.tail()};
}

CommandMode moveToEnd(const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c)
    return s;
  const GraphemeList rev = reverseOnto(c->after, cons(c->current, c->before));
  return CMode{rev.tail(), rev.head(), {}};
}

// ---------------------------------------------------------------------------
// What the states show

GraphemeList beforeCursor(const Prefix &p, const InsertMode &s) {
  return append(p, reverse(s.before));
}
GraphemeList afterCursor(const InsertMode &s) {
  return s.after;
}
Kiln::Text toResult(const InsertMode &s) {
  // One text the size of the line, filled from both sides' trees: no text
  // of each side beside it, and no growing copy of them joined.
  Kiln::Text out;
  // The sizes count graphemes, so a line with marks needs more room than this and the text can
  // still grow.
  out.reserve(s.before.size() + s.after.size());
  Graphemes::appendGraphemes(out, reverse(s.before));
  Graphemes::appendGraphemes(out, s.after);
  return out;
}

GraphemeList beforeCursor(const Prefix &p, const CommandMode &s) {
  if (const CMode *c = std::get_if<CMode>(&s))
    return append(p, reverse(c->before));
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
  // Without a mask character nothing typed is shown, not even its length.
  if (!s.passwordChar || s.passwordState.empty())
    return p;
  // One mask character stands for each typed character, marks included, since passwordState holds
  // characters and not graphemes.
  const Kiln::Text mask(s.passwordState.size(), *s.passwordChar);
  return append(p, stringToGraphemes(mask));
}
Kiln::Text toResult(const Password &s) {
  // The typed characters are stored latest first, so they are turned round for the result.
  const Kiln::List<char32_t> typed = Kiln::reverse(s.passwordState);
  return Kiln::Text(typed.begin(), typed.end());
}

// A message takes the place of the prompt, so the prefix is not used.
GraphemeList beforeCursor(const Prefix &, const Message &s) {
  return stringToGraphemes(s.messageText);
}

Prefix argPrompt(std::int64_t n) {
  const std::string text = "(arg: " + std::to_string(n) + ") ";
  std::vector<Grapheme> gs;
  for (char c : text)
    gs.push_back(single(static_cast<char32_t>(c)));
  return listFromVector(gs);
}

// ---------------------------------------------------------------------------
// Editing an insert state

InsertMode insertChar(char32_t c, const InsertMode &s) {
  // A mark joins the grapheme before the cursor and does not move it; with nothing before the
  // cursor the mark is dropped.
  if (!isCombiningChar(c))
    return InsertMode{cons(single(c), s.before), s.after};
  if (s.before.empty())
    return s;
  return InsertMode{cons(addCombiner(s.before.head(), c), s.before.tail()), s.after};
}

InsertMode insertTyped(Kiln::TextView cs, const InsertMode &s) {
  // The new graphemes are gathered and put before the cursor at once.
  GraphemeList before = s.before;
  // Gives what insertChar would give for each character in turn. Leading marks join the grapheme
  // already before the cursor, later ones the newest typed grapheme. Unlike insertString, escapes
  // get no special treatment.
  Graphemes::GraphemeBuilder typed;
  for (const char32_t c : cs) {
    if (!isCombiningChar(c))
      typed.push(c);
    else if (!typed.empty())
      typed.addMark(c);
    else if (!before.empty())
      before = cons(addCombiner(before.head(), c), before.tail());
  }
  return InsertMode{pushAll(typed.finish(), before), s.after};
}

InsertMode insertString(Kiln::TextView text, const InsertMode &s) {
  return insertGraphemes(stringToGraphemes(text), s);
}

InsertMode insertGraphemes(const GraphemeList &gs, const InsertMode &s) {
  return InsertMode{pushAll(gs, s.before), s.after};
}

// Overwrites the grapheme after the cursor and steps past it, or simply inserts at the end of the
// line. A mark overwrites nothing: it joins the grapheme before the cursor, or the one after it at
// the start of the line.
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
    // At the end of the line abc| becomes acb|; a lone grapheme has no partner and stays.
    const GraphemeList rest = s.before.tail();
    if (rest.empty())
      return s;
    // The last two graphemes of the line change places.
    return InsertMode{cons(rest.head(), cons(x, rest.tail())), s.after};
  }
  // ... x | y ... becomes ... y x | ...
  const Grapheme &y = s.after.head();
  // The list is nearest first, so x is put in front of y to be read after it: ab|c becomes acb|.
  return InsertMode{cons(x, cons(y, s.before.tail())), s.after.tail()};
}

// ---------------------------------------------------------------------------
// Editing a command state

CommandMode deleteChar(const CommandMode &s) {
  const CMode *c = std::get_if<CMode>(&s);
  if (!c)
    return s;
  // The next grapheme moves under the cursor. When the last one is deleted the cursor falls back
  // to the one before it, and deleting the only one leaves CEmpty.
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
  // A mark is added to the current grapheme and keeps it; other characters replace it together
  // with its marks.
  return CMode{c->before, isCombiningChar(ch) ? addCombiner(c->current, ch) : single(ch), c->after};
}

CommandMode pasteGraphemesBefore(const GraphemeList &gs, const CommandMode &s) {
  if (gs.empty())
    return s;
  if (const CMode *c = std::get_if<CMode>(&s)) {
    // The cursor ends on the last pasted grapheme, with the old current one after it: pasting xy
    // into a[b]c gives ax[y]bc.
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
    // The old current grapheme goes before the pasted ones: pasting xy into a[b]c gives abx[y]c.
    auto [before, last] = splitLast(gs, cons(c->current, c->before));
    return CMode{std::move(before), std::move(last), c->after};
  }
  auto [before, last] = splitLast(gs, {});
  return CMode{std::move(before), std::move(last), {}};
}

// ---------------------------------------------------------------------------
// Text forms

std::string showInsertMode(int d, const InsertMode &s) {
  // The first list is shown as stored, nearest the cursor first, so it reads backwards.
  return Kiln::showCon(d, "IMode", s.before, s.after);
}

std::string showCommandMode(int d, const CommandMode &s) {
  if (const CMode *c = std::get_if<CMode>(&s))
    return Kiln::showCon(d, "CMode", c->before, c->current, c->after);
  return "CEmpty";
}

} // namespace System::Console::Pelorin::LineState
