// The renderers against a reference written straight from the layout rules
// over the model (getHtmlElements), on random documents of small and large
// subtrees and long sequences, with texts, names and values that are ASCII
// or not, hold line feeds or code points that UTF-8 cannot encode.
#include "Node.hpp"
#include "Render.hpp"

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace RandomDocumentsTest {

namespace {

using namespace Text::XHtml::Internals;

Kiln::Text attrsText(const std::vector<HtmlAttr> &attrs) {
  Kiln::Text s;
  for (const HtmlAttr &a : attrs)
    s += U" " + a.name + U"=\"" + a.value + U"\"";
  return s;
}

bool selfClosing(const HtmlTag &t) {
  return isNoHtml(t.markupContent) && isValidHtmlITag(t.markupTag);
}

// A line feed, n div 8 tabs, n mod 8 spaces (n >= 0 here).
Kiln::Text whitespace(std::int64_t n) {
  return U"\n" + Kiln::Text(static_cast<std::size_t>(n / 8), U'\t') +
         Kiln::Text(static_cast<std::size_t>(n % 8), U' ');
}

// The compact text, or the indented text at indentation *n.
Kiln::Text markupOf(const Html &h, std::optional<std::int64_t> n) {
  const Kiln::Text ws = n ? whitespace(*n) : Kiln::Text();
  const std::optional<std::int64_t> inner = n ? std::optional(*n + 2) : std::nullopt;
  Kiln::Text s;
  for (const HtmlElement &e : getHtmlElements(h)) {
    if (const auto *str = std::get_if<HtmlString>(&e)) {
      s += str->text;
      continue;
    }
    const auto &t = std::get<HtmlTag>(e);
    s += U"<" + t.markupTag + attrsText(t.markupAttrs) + ws;
    if (selfClosing(t)) {
      s += U" />";
      continue;
    }
    s += U">" + markupOf(t.markupContent, inner) + U"</" + t.markupTag + ws + U">";
  }
  return s;
}

Kiln::Text withoutLineFeeds(Kiln::Text s) {
  std::erase(s, U'\n');
  return s;
}

void prettyLines(const Html &h, std::size_t depth, Kiln::Text &out) {
  const Kiln::Text prefix(3 * depth, U' ');
  for (const HtmlElement &e : getHtmlElements(h)) {
    if (const auto *str = std::get_if<HtmlString>(&e)) {
      out += prefix + str->text + U"\n";
      continue;
    }
    const auto &t = std::get<HtmlTag>(e);
    out += prefix + U"<" + withoutLineFeeds(t.markupTag + attrsText(t.markupAttrs));
    if (selfClosing(t)) {
      out += U" />\n";
      continue;
    }
    out += U">\n";
    prettyLines(t.markupContent, depth + 1, out);
    out += prefix + U"</" + withoutLineFeeds(t.markupTag) + U">\n";
  }
}

Kiln::Text reference(Layout l, const Html &h) {
  switch (l) {
  case Layout::Compact:
    return markupOf(h, std::nullopt);
  case Layout::Indented:
    return markupOf(h, 0);
  case Layout::Pretty:
    break;
  }
  Kiln::Text s;
  prettyLines(h, 0, s);
  return s;
}

// Random documents from a fixed seed.
class Generator {
public:
  explicit Generator(unsigned seed) : random_(seed) {}

  Html fragment(int depth) {
    switch (below(depth <= 0 ? 2 : 8)) {
    case 0:
      return toHtml(text(64));
    case 1:
      return primHtml(below(8) == 0 ? text(1500) : text(12));
    case 2:
    case 3:
      return element(depth);
    case 4:
      return fragment(depth - 1) + fragment(depth - 1);
    case 5: {
      std::vector<Html> parts;
      for (std::size_t n = below(60); n > 0; --n)
        parts.push_back(fragment(depth - 2));
      return concatHtml(parts);
    }
    case 6:
      return stimes(1 + static_cast<std::int64_t>(below(4)), fragment(depth - 1));
    default:
      return addAttrs(fragment(depth - 1), attrs());
    }
  }

private:
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  Html element(int depth) {
    static const Kiln::Text names[] = {U"p", U"td", U"br", U"img", U"t\u00e9", U"a\nb", U"div"};
    // Content longer than a flat copy takes makes the element a node of
    // its own.
    const std::size_t kind = below(4);
    const Html content = kind == 0   ? noHtml
                         : kind == 1 ? fragment(depth - 1) + primHtml(text(1500))
                                     : fragment(depth - 1);
    return addAttrs(tag(names[below(std::size(names))], content), attrs());
  }

  std::vector<HtmlAttr> attrs() {
    std::vector<HtmlAttr> as;
    for (std::size_t n = below(4); n > 0; --n) {
      if (below(2) == 0)
        as.push_back(strAttr(U"class", text(10)));
      else
        as.push_back(HtmlAttr{text(4), text(6)});
    }
    return as;
  }

  // Up to n code points: mostly ASCII, with markup characters, line feeds,
  // code points of two to four UTF-8 bytes and some UTF-8 cannot encode.
  Kiln::Text text(std::size_t n) {
    static const char32_t odd[] = {U'<',   U'&',    U'"',   U'\n',   0xE9,
                                   0x20AC, 0x1F600, 0xD800, 0x110000};
    Kiln::Text s;
    const bool plain = below(2) == 0;
    for (std::size_t k = below(n) + 1; k > 0; --k)
      s += !plain && below(6) == 0 ? odd[below(std::size(odd))]
                                   : static_cast<char32_t>(U'a' + below(26));
    return s;
  }

  std::mt19937 random_;
};

constexpr Layout layouts[] = {Layout::Compact, Layout::Indented, Layout::Pretty};

TEST(RandomDocuments, RenderersAgreeWithTheLayoutRules) {
  Generator g(2024);
  for (int i = 0; i < 150; ++i) {
    const Html h = g.fragment(6);
    for (const Layout l : layouts) {
      const Kiln::Text expected = reference(l, h);
      ASSERT_EQ(detail::renderFragment(l, h), expected) << "document " << i;
      ASSERT_EQ(detail::renderFragmentUtf8(l, h), Kiln::encodeUtf8Lossy(expected))
          << "document " << i;
      std::string streamed;
      writeHtmlFragmentUtf8(l, h, [&](std::string_view s) { streamed += s; });
      ASSERT_EQ(streamed, Kiln::encodeUtf8Lossy(expected)) << "document " << i;
    }
    // The size a node keeps of its compact rendering, which the renderers
    // reserve.
    ASSERT_EQ(detail::compactSizeOf(h), detail::renderFragmentUtf8(Layout::Compact, h).size())
        << "document " << i;
  }
}

// Elements whose content is a join or a sequence that begins with leaf
// elements (texts, empty tags, tags of one text) and goes on with nested
// ones, leaves after them, or ends there: the renderer writes the leading
// leaves of such content at once and leaves the rest pending.
TEST(RandomDocuments, LeavesBeforeNestedContentKeepTheirOrder) {
  const Html cell = tag(U"td", toHtml(U"a<b"));
  const Html wide = tag(U"t\u00e9", toHtml(U"\u20ac"));
  const Html nested = tag(U"tr", cell + itag(U"br"));
  const Html rows[] = {
      tag(U"tr", cell + wide),
      tag(U"tr", cell + nested),
      tag(U"tr", nested + cell),
      tag(U"tr", concatHtml({cell, itag(U"br"), tag(U"p", noHtml), toHtml(U"x")})),
      tag(U"tr", concatHtml({cell, wide, nested, cell, nested})),
      tag(U"tr", concatHtml({nested, cell, cell})),
      tag(U"tr", concatHtml({cell, cell, cell + nested})),
      tag(U"a\nb", cell + tag(U"p", toHtml(U"y"))),
  };
  for (const Html &row : rows) {
    const Html h = tag(U"table", row + row);
    for (const Layout l : layouts) {
      const Kiln::Text expected = reference(l, h);
      EXPECT_EQ(detail::renderFragment(l, h), expected);
      EXPECT_EQ(detail::renderFragmentUtf8(l, h), Kiln::encodeUtf8Lossy(expected));
      std::string streamed;
      writeHtmlFragmentUtf8(l, h, [&](std::string_view s) { streamed += s; });
      EXPECT_EQ(streamed, Kiln::encodeUtf8Lossy(expected));
    }
  }
}

// The element renderers start from an element value, outside any node.
TEST(RandomDocuments, ElementRenderersAgreeWithTheLayoutRules) {
  Generator g(7);
  for (int i = 0; i < 150; ++i) {
    const Html h = g.fragment(5);
    for (const HtmlElement &e : getHtmlElements(h)) {
      const Html one(e);
      EXPECT_EQ(showHtml_(e, U"|"), reference(Layout::Compact, one) + U"|") << "document " << i;
      EXPECT_EQ(renderHtml_(6, e), markupOf(one, 6)) << "document " << i;
      Kiln::Text lines;
      for (const Kiln::Text &line : prettyHtml_(e))
        lines += line + U"\n";
      EXPECT_EQ(lines, reference(Layout::Pretty, one)) << "document " << i;
    }
  }
}

} // namespace

} // namespace RandomDocumentsTest
