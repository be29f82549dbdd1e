// The UTF-8 renderers give the bytes of the text renderers' results as
// Kiln::encodeUtf8Lossy encodes them, in every layout, for fragments,
// documents, single elements and the streaming writers.
#include "Render.hpp"

#include <Text/XHtml/Frameset.hpp>
#include <Text/XHtml/Strict.hpp>
#include <Text/XHtml/Transitional.hpp>

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace Utf8Test {

namespace {

using namespace Text::XHtml::Internals;
using TagsmithTest::u8;

constexpr Layout layouts[] = {Layout::Compact, Layout::Indented, Layout::Pretty};

// Code points that UTF-8 cannot encode: lone surrogates, values above
// U+10FFFF.
constexpr char32_t unencodable[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, 0xFFFFFFFF};

Kiln::Text text(std::initializer_list<char32_t> cs) {
  return Kiln::Text(cs);
}

// Texts of 1 to 20 code points, with c at each position in turn among
// ASCII letters: the ASCII parts are narrowed eight at a time and in
// shorter runs, and a text holding c is encoded again.
Html everyPosition(char32_t c) {
  std::vector<Html> parts;
  for (std::size_t n = 1; n <= 20; ++n)
    for (std::size_t at = 0; at < n; ++at) {
      Kiln::Text t(n, U'a');
      t[at] = c;
      parts.push_back(primHtml(t));
    }
  return concatHtml(parts);
}

// Enough output for several chunks: many short elements, and one text
// longer than a chunk with non-ASCII code points along it.
Html large() {
  std::vector<Html> parts;
  for (int i = 0; i < 3000; ++i)
    parts.push_back(tag(i % 2 ? U"td" : U"t\u00e9", primHtml(i % 7 ? U"x" : U"\u20ac")));
  Kiln::Text longText;
  for (int i = 0; i < 50000; ++i)
    longText += i % 997 == 0 ? char32_t(0x1F600) : i % 1009 == 0 ? char32_t(0xD800) : U'y';
  return tag(U"div", concatHtml(parts)) + primHtml(longText);
}

// n elements one inside the other, each with a non-ASCII attribute.
Html nest(std::size_t n) {
  Html h = toHtml(U"x");
  for (std::size_t i = 0; i < n; ++i)
    h = addAttrs(tag(U"a", h), {HtmlAttr{U"t", U"\u00e9"}});
  return h;
}

struct Sample {
  const char *what;
  Html html;
};

std::vector<Sample> samples() {
  const Html hi = tag(U"p", toHtml(U"Hi"));
  Kiln::Text odd = U"a";
  for (const char32_t c : unencodable)
    odd += c, odd += U'b';
  return {
      {"nothing", noHtml},
      {"tags, attributes, void names",
       tag(U"div", addAttrs(hi, {strAttr(U"class", U"x")}) + itag(U"br") + itag(U"p")) +
           addAttrs(itag(U"img"), {strAttr(U"src", U"a.png"), strAttr(U"alt", U"")})},
      {"escaped text is ASCII", toHtml(U"\u00e9 < \u20ac & \U0001F600")},
      {"raw non-ASCII text, names and values",
       tag(U"\u00fcber", addAttrs(tag(U"p", primHtml(U"\u00e9\u20ac\U0001F600\u00a0")),
                                  {HtmlAttr{U"n\u00e4me", U"v\u00e4lue \U0001F600"}}))},
      {"line feeds in names, values and text",
       tag(U"div", addAttrs(tag(U"p\n\u00e9", primHtml(U"one\ntw\u00f6")),
                            {HtmlAttr{U"ti\ntle", U"a\n\u00e9"}}))},
      {"NUL and control characters", primHtml(text({U'a', 0, 1, 0x7F, 0x80, 0x7FF, 0x800}))},
      {"code points UTF-8 cannot encode",
       tag(text({U'x', 0xDFFF}), addAttrs(primHtml(odd) + tag(U"b", primHtml(odd)),
                                          {HtmlAttr{text({0xD800}), text({0x110000})}}))},
      {"every position of a two-byte code point", everyPosition(0xE9)},
      {"every position of a four-byte code point", everyPosition(0x1F600)},
      {"every position of a lone surrogate", everyPosition(0xDC00)},
      {"more than a chunk", large()},
      {"a nesting", nest(300)},
  };
}

// a == b, reported by the first difference rather than by printing both.
testing::AssertionResult same(const std::string &a, const std::string &b) {
  if (a == b)
    return testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
      a.begin());
  return testing::AssertionFailure()
         << "lengths " << a.size() << " and " << b.size() << ", first difference at byte " << at
         << ": \"" << a.substr(at, 40) << "\" and \"" << b.substr(at, 40) << "\"";
}

std::string streamFragment(Layout l, const Html &h) {
  std::string s;
  writeHtmlFragmentUtf8(l, h, [&](std::string_view piece) { s += piece; });
  return s;
}

std::string streamDocument(Layout l, Kiln::TextView docType, const Html &h) {
  std::string s;
  writeHtmlDocumentUtf8(l, docType, h, [&](std::string_view piece) { s += piece; });
  return s;
}

TEST(Utf8, FragmentsAreTheEncodedTexts) {
  for (const Sample &c : samples()) {
    EXPECT_TRUE(same(showHtmlFragmentUtf8(c.html), u8(showHtmlFragment(c.html)))) << c.what;
    EXPECT_TRUE(same(renderHtmlFragmentUtf8(c.html), u8(renderHtmlFragment(c.html)))) << c.what;
    EXPECT_TRUE(same(prettyHtmlFragmentUtf8(c.html), u8(prettyHtmlFragment(c.html)))) << c.what;
    for (const Layout l : layouts)
      EXPECT_TRUE(same(streamFragment(l, c.html), u8(detail::renderFragment(l, c.html)))) << c.what;
  }
}

TEST(Utf8, DocumentsAreTheEncodedTexts) {
  namespace S = Text::XHtml::Strict;
  namespace T = Text::XHtml::Transitional;
  namespace F = Text::XHtml::Frameset;
  for (const Sample &c : samples()) {
    EXPECT_TRUE(same(S::showHtmlUtf8(c.html), u8(S::showHtml(c.html)))) << c.what;
    EXPECT_TRUE(same(T::renderHtmlUtf8(c.html), u8(T::renderHtml(c.html)))) << c.what;
    EXPECT_TRUE(same(F::prettyHtmlUtf8(c.html), u8(F::prettyHtml(c.html)))) << c.what;
    for (const Layout l : layouts)
      EXPECT_TRUE(same(streamDocument(l, T::docType, c.html),
                       u8(detail::renderDocument(l, T::docType, c.html))))
          << c.what;
    for (const Kiln::TextView language : {U"en", U"\u00e9&x"})
      EXPECT_TRUE(same(S::renderHtmlWithLanguageUtf8(language, c.html),
                       u8(S::renderHtmlWithLanguage(language, c.html))))
          << c.what;
  }
}

TEST(Utf8, ExactBytes) {
  EXPECT_EQ(showHtmlFragmentUtf8(primHtml(U"\u00e9\u20ac\U0001F600")),
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // What UTF-8 cannot encode is written as "?".
  EXPECT_EQ(showHtmlFragmentUtf8(tag(text({U'p', 0xD800}), primHtml(text({U'a', 0x110000})))),
            "<p?>a?</p?>");
  EXPECT_EQ(prettyHtmlFragmentUtf8(tag(U"p", primHtml(U"\u00e9"))), "<p>\n   \xC3\xA9\n</p>\n");
}

// A piece handed to a sink ends where a code point ends, so each piece is
// UTF-8 of its own.
TEST(Utf8, SinkPiecesEndOnCodePoints) {
  const Html h = large() + nest(300);
  for (const Layout l : layouts) {
    std::size_t pieces = 0;
    writeHtmlFragmentUtf8(l, h, [&](std::string_view piece) {
      ++pieces;
      EXPECT_NO_THROW(Kiln::decodeUtf8(piece)) << "piece " << pieces;
    });
    EXPECT_GT(pieces, 1u);
  }
}

} // namespace

} // namespace Utf8Test
