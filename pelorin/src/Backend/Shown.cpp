/*
 * Rewrites text so that control characters appear as printable ones. One helper spells a single
 * control character and hands the pieces to a callback, which lets the grapheme functions and the
 * plain-text function share the spelling. The grapheme functions return their input unchanged when
 * it holds no control character, and otherwise rebuild it through a builder while counting cells.
 */
#include "Backend/Shown.hpp"

#include <System/Console/Pelorin/Backend/WCWidth.hpp>

namespace System::Console::Pelorin::Backend::Shown {

namespace {

using LineState::Grapheme;
using LineState::GraphemeList;

// The visible text of a control character c, added to out.
template <class F> void visible(char32_t c, F out) {
  // Needs a control character: from 0x80 up that means at most 0x9F, which keeps c >> 4 inside the
  // digit table. 0x9B gives \x9b.
  if (c >= 0x80) {
    constexpr char hex[] = "0123456789abcdef";
    out(U'\\');
    out(U'x');
    out(char32_t(hex[c >> 4]));
    out(char32_t(hex[c & 0xF]));
  } else {
    out(U'^');
    // 0x1B + 0x40 is 0x5B, so ESC shows as ^[. DEL would land outside ASCII that way, hence its
    // own case.
    out(c == 0x7F ? U'?' : char32_t(c + 0x40));
  }
}

// The shown graphemes of g added to out; gives the cells they take.
std::int64_t pushShown(const Grapheme &g, Graphemes::GraphemeBuilder &out) {
  std::int64_t used = 0;
  bool any = false; // a shown grapheme of g was pushed, to carry marks
  const auto push = [&](char32_t c) {
    out.push(c);
    used += WCWidth::gWidth(Grapheme{c, {}});
    any = true;
  };
  // A mark joins the last pushed grapheme, so U+0001 followed by U+0301 shows as ^ and an accented
  // A, two cells. With nothing pushed yet, a mark becomes a grapheme itself.
  const auto add = [&](char32_t c) {
    if (isControl(c))
      visible(c, push);
    else if (any && LineState::isCombiningChar(c))
      out.addMark(c);
    else
      push(c);
  };
  if (showsAsIs(g)) {
    push(g.gBaseChar);
    for (const char32_t c : g.combiningChars)
      out.addMark(c);
    return used;
  }
  add(g.gBaseChar);
  for (const char32_t c : g.combiningChars)
    add(c);
  return used;
}

} // namespace

GraphemeList shownGraphemes(const Grapheme &g) {
  if (showsAsIs(g))
    return GraphemeList{g};
  Graphemes::GraphemeBuilder out;
  pushShown(g, out);
  return out.finish();
}

GraphemeList shownList(const GraphemeList &gs) {
  if (showsAsIs(gs))
    return gs;
  Graphemes::GraphemeBuilder out;
  for (const Grapheme &g : gs)
    pushShown(g, out);
  return out.finish();
}

GraphemeList shownFront(std::int64_t n, const GraphemeList &gs) {
  if (showsAsIs(gs))
    return gs;
  Graphemes::GraphemeBuilder out;
  std::int64_t used = 0;
  // The test is <=, so filling n exactly does not stop the loop. With n = 3 and a, U+0001, b, c,
  // the count goes 1, 3, 4: b is included and c is not.
  for (auto it = gs.begin(); it != gs.end() && used <= n; ++it)
    used += pushShown(*it, out);
  return out.finish();
}

Kiln::Text shownText(Kiln::TextView t) {
  Kiln::Text out;
  // A lower bound only, as each control character grows to two or four characters.
  out.reserve(t.size());
  for (char32_t c : t) {
    if (isControl(c))
      visible(c, [&](char32_t v) { out.push_back(v); });
    else
      out.push_back(c);
  }
  return out;
}

} // namespace System::Console::Pelorin::Backend::Shown
