#include "Backend/Shown.hpp"

#include <System/Console/Pelorin/Backend/WCWidth.hpp>

#include <vector>

namespace System::Console::Pelorin::Backend::Shown {

namespace {

using LineState::Grapheme;
using LineState::GraphemeList;

// The visible text of a control character c, added to out.
template <class F> void visible(char32_t c, F out) {
  if (c >= 0x80) {
    constexpr char hex[] = "0123456789abcdef";
    out(U'\\');
    out(U'x');
    out(char32_t(hex[c >> 4]));
    out(char32_t(hex[c & 0xF]));
  } else {
    out(U'^');
    out(c == 0x7F ? U'?' : char32_t(c + 0x40));
  }
}

// The shown graphemes of g pushed, one after another, onto a list kept
// nearest first.
GraphemeList pushShown(const Grapheme &g, GraphemeList onto) {
  if (showsAsIs(g))
    return cons(g, std::move(onto));
  for (const Grapheme &s : shownGraphemes(g))
    onto = cons(s, std::move(onto));
  return onto;
}

} // namespace

GraphemeList shownGraphemes(const Grapheme &g) {
  if (showsAsIs(g))
    return GraphemeList{g};
  std::vector<Grapheme> out;
  const auto add = [&](char32_t c) {
    if (isControl(c))
      visible(c, [&](char32_t v) { out.push_back(Grapheme{v, {}}); });
    else if (!out.empty() && LineState::isCombiningChar(c))
      out.back().combiningChars += c;
    else
      out.push_back(Grapheme{c, {}});
  };
  add(g.gBaseChar);
  for (char32_t c : g.combiningChars)
    add(c);
  return Kiln::listFromVector(out);
}

GraphemeList shownList(const GraphemeList &gs) {
  GraphemeList xs = gs;
  while (!xs.empty() && showsAsIs(xs.head()))
    xs = xs.tail();
  if (xs.empty())
    return gs;
  GraphemeList reversed;
  for (const Grapheme &g : gs)
    reversed = pushShown(g, std::move(reversed));
  return Kiln::reverse(reversed);
}

GraphemeList shownFront(std::int64_t n, const GraphemeList &gs) {
  std::int64_t used = 0;
  GraphemeList xs = gs;
  for (; !xs.empty() && used <= n && showsAsIs(xs.head()); xs = xs.tail())
    used += WCWidth::gWidth(xs.head());
  if (xs.empty() || used > n)
    return gs; // the front shows as it is
  used = 0;
  GraphemeList reversed;
  for (xs = gs; !xs.empty() && used <= n; xs = xs.tail()) {
    const GraphemeList before = reversed;
    reversed = pushShown(xs.head(), std::move(reversed));
    for (GraphemeList p = reversed; !p.sharesWith(before); p = p.tail())
      used += WCWidth::gWidth(p.head());
  }
  return Kiln::reverse(reversed);
}

Kiln::Text shownText(Kiln::TextView t) {
  Kiln::Text out;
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
