// The three layouts, the document wrappers of the flavours and the text
// forms.
#include "Render.hpp"

#include <Text/XHtml/Frameset.hpp>
#include <Text/XHtml/Strict.hpp>
#include <Text/XHtml/Transitional.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace RenderTest {

namespace {

namespace X = Text::XHtml::Strict;
using namespace Text::XHtml::Internals;
using TagsmithTest::compact;
using TagsmithTest::indented;
using TagsmithTest::pretty;
using TagsmithTest::u8;

// One row pairs a fragment with its exact text in each layout. Rows are filled by position, so the
// field order must match the tables; what is printed when a row fails.
struct Layouts {
  const char *what;
  Html html;
  // These names hide the rendering helpers of the same name inside this struct only; in the tests,
  // compact(c.html) still calls the helper and c.compact reads the field.
  std::string compact, indented, pretty;
};

// The indented layout puts its line feed and spaces inside a tag, before the closing bracket, so
// no whitespace is added between elements. The pretty layout instead gives each tag and each text
// a line of its own. An element closes itself only if it is empty and its name is a void one in
// lower case, as the rows for p, br with content and BR show.
TEST(Layouts, ExactTexts) {
  const Html hi = tag(U"p", toHtml(U"Hi"));
  const std::vector<Layouts> cases = {
      {"div with p and br", tag(U"div", hi + itag(U"br")), "<div><p>Hi</p><br /></div>",
       "<div\n><p\n  >Hi</p\n  ><br\n   /></div\n>",
       "<div>\n   <p>\n      Hi\n   </p>\n   <br />\n</div>\n"},
      {"p with class and escaped text, br",
       addAttrs(tag(U"p", toHtml(U"a<b")), {strAttr(U"class", U"x")}) + itag(U"br"),
       "<p class=\"x\">a&lt;b</p><br />", "<p class=\"x\"\n>a&lt;b</p\n><br\n />",
       "<p class=\"x\">\n   a&lt;b\n</p>\n<br />\n"},
      {"void names: empty p, br with content, BR",
       itag(U"p") + tag(U"br", toHtml(U"x")) + itag(U"BR"), "<p></p><br>x</br><BR></BR>",
       "<p\n></p\n><br\n>x</br\n><BR\n></BR\n>", "<p>\n</p>\n<br>\n   x\n</br>\n<BR>\n</BR>\n"},
      {"img with src and empty alt",
       addAttrs(itag(U"img"), {strAttr(U"src", U"a.png"), strAttr(U"alt", U"")}),
       "<img src=\"a.png\" alt=\"\" />", "<img src=\"a.png\" alt=\"\"\n />",
       "<img src=\"a.png\" alt=\"\" />\n"},
      {"every void name self-closes when empty",
       concatHtml(std::vector<Html>{itag(U"area"), itag(U"base"), itag(U"basefont"), itag(U"col"),
                                    itag(U"frame"), itag(U"hr"), itag(U"input"), itag(U"isindex"),
                                    itag(U"link"), itag(U"meta"), itag(U"param")}),
       "<area /><base /><basefont /><col /><frame /><hr /><input /><isindex /><link /><meta "
       "/><param />",
       "<area\n /><base\n /><basefont\n /><col\n /><frame\n /><hr\n /><input\n /><isindex\n "
       "/><link\n /><meta\n /><param\n />",
       "<area />\n<base />\n<basefont />\n<col />\n<frame />\n<hr />\n<input />\n<isindex />\n"
       "<link />\n<meta />\n<param />\n"},
      {"text and raw markup stay as stored", toHtml(U"a\n b") + primHtml(U"<x\ny>"), "a\n b<x\ny>",
       "a\n b<x\ny>", "a\n b\n<x\ny>\n"},
      {"nothing", noHtml, "", "", ""},
  };
  for (const Layouts &c : cases) {
    EXPECT_EQ(compact(c.html), c.compact) << c.what;
    EXPECT_EQ(indented(c.html), c.indented) << c.what;
    EXPECT_EQ(pretty(c.html), c.pretty) << c.what;
  }
}

// Indentation grows by two columns a level and eight columns become one tab: d, at level 3, gets
// six spaces, and e, at level 4, gets a single tab. The pretty layout uses three spaces a level
// and no tabs, so e stands at column 12 and its text at 15.
TEST(Layouts, FiveLevelsUseATabAtEight) {
  const Html x = tag(U"a", tag(U"b", tag(U"c", tag(U"d", tag(U"e", toHtml(U"x"))))));
  EXPECT_EQ(indented(x), "<a\n><b\n  ><c\n    ><d\n      ><e\n\t>x</e\n\t></d\n      ></c\n    "
                         "></b\n  ></a\n>");
  EXPECT_EQ(compact(x), "<a><b><c><d><e>x</e></d></c></b></a>");
  EXPECT_EQ(pretty(x), "<a>\n   <b>\n      <c>\n         <d>\n            <e>\n               "
                       "x\n            </e>\n         </d>\n      </c>\n   </b>\n</a>\n");
}

TEST(Layouts, PrettyDropsLineFeedsFromTagLinesOnly) {
  const Html p = addAttrs(tag(U"p\n", primHtml(U"one\ntwo")), {strAttr(U"ti\ntle", U"a\nb")});
  // Indentation is written once per text, not once per line of it: "one" is indented by six
  // spaces, while "two" after the stored line feed starts at column 0.
  EXPECT_EQ(pretty(tag(U"div", p)),
            "<div>\n   <p title=\"ab\">\n      one\ntwo\n   </p>\n</div>\n");
  // The element form returns lines without their final line feed and starts at depth 0. A text
  // that holds a line feed stays a single entry.
  EXPECT_EQ(prettyHtml_(getHtmlElements(p)[0]),
            (std::vector<Kiln::Text>{U"<p title=\"ab\">", U"   one\ntwo", U"</p>"}));
}

TEST(Layouts, IndentationOfTheElementRenderer) {
  const HtmlElement br = getHtmlElements(itag(U"br"))[0];
  const HtmlElement p = getHtmlElements(tag(U"p", itag(U"br")))[0];
  struct Case {
    std::int64_t n;
    std::string br;
  };
  // The expected strings include the space that belongs to " />". Tabs and spaces come from n
  // divided by 8, with the remainder rounded to be non-negative: 10 gives one tab and 2 spaces, -1
  // gives no tab and 7 spaces, and -8 and INT64_MIN give neither.
  const std::vector<Case> cases = {
      {0, "<br\n />"},         {2, "<br\n   />"},     {8, "<br\n\t />"},
      {10, "<br\n\t   />"},    {17, "<br\n\t\t  />"}, {-1, "<br\n        />"},
      {-2, "<br\n       />"},  {-8, "<br\n />"},      {-9, "<br\n        />"},
      {INT64_MIN, "<br\n />"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(u8(renderHtml_(c.n, br)), c.br) << c.n;
  // Children at n + 2: -2 gives its child indentation 0.
  EXPECT_EQ(u8(renderHtml_(-2, p, U"|")), "<p\n      ><br\n /></p\n      >|");
  EXPECT_EQ(u8(showHtml_(p, U"|")), "<p><br /></p>|");
}

// The indented layout's whitespace at every depth up to past where a tag's
// indentation takes 64 columns, in UTF-8 and in code points, written whole
// and streamed; the names are ASCII or not, and a tag closes itself.
TEST(Layouts, IndentedWhitespaceAtEveryDepth) {
  // The innermost br is indented by 2 * 40 = 80 columns, which is ten tabs; the enclosing tags
  // reach 64 columns at level 32.
  constexpr std::size_t depth = 40;
  const auto ws = [](std::size_t n) {
    return "\n" + std::string(n / 8, '\t') + std::string(n % 8, ' ');
  };
  for (const Kiln::Text name : {U"a", U"t\u00e9"}) {
    const std::string name8 = u8(name);
    Html h = itag(U"br");
    std::string expected = "<br" + ws(2 * depth) + " />";
    // The document and its expected text grow together from the inside out. The test d-- > 0
    // compares before it decrements, so the body runs for 39 down to 0 without the unsigned
    // counter wrapping too early.
    for (std::size_t d = depth; d-- > 0;) {
      // The text after the nested tag checks that output resumes correctly once the child is
      // closed; it gets no whitespace of its own.
      h = tag(name, h + toHtml(U"x"));
      expected = "<" + name8 + ws(2 * d) + ">" + expected + "x</" + name8 + ws(2 * d) + ">";
    }
    EXPECT_EQ(renderHtmlFragmentUtf8(h), expected) << name8;
    EXPECT_EQ(u8(renderHtmlFragment(h)), expected) << name8;
    std::string streamed;
    writeHtmlFragmentUtf8(Layout::Indented, h, [&](std::string_view s) { streamed += s; });
    EXPECT_EQ(streamed, expected) << name8;
  }
}

TEST(Layouts, TagPieces) {
  const std::vector<HtmlAttr> as = {strAttr(U"a", U"1"), HtmlAttr{U"b", U"x\"y"}};
  // The given whitespace goes after the attributes and is followed by " />", hence three spaces
  // from two. The value is written as stored, so the quote in a directly built HtmlAttr is not
  // escaped; strAttr would have escaped it.
  EXPECT_EQ(u8(renderTag(true, U"img", as, U"\n  ", U"rest")),
            "<img a=\"1\" b=\"x\"y\"\n   />rest");
  EXPECT_EQ(u8(renderTag(false, U"p", {}, U"")), "<p>");
  EXPECT_EQ(u8(renderEndTag(U"p", U"\n\t", U"!")), "</p\n\t>!");
}

// ASCII texts, names and values of every size around the outputs' chunks,
// after some output already written, in each output.
TEST(Layouts, LongAsciiPiecesInEveryOutput) {
  for (const std::size_t n : {4095, 4096, 4097, 16383, 16384, 16385, 40000}) {
    std::string ascii(n, 'x');
    // Uniform filler would hide a misplaced stretch. The marker letters advance by 97 mod 26 = 19
    // places each time (a, t, m), so the pattern repeats only after 97 * 26 = 2522 characters.
    for (std::size_t i = 0; i < n; i += 97)
      ascii[i] = static_cast<char>('a' + i % 26);
    const Kiln::Text text(ascii.begin(), ascii.end());
    // The short paragraph puts 9 characters in front, so the long text does not start at the
    // beginning of the output. The same text then serves as content, tag name, attribute value and
    // end tag name.
    const Html h =
        tag(U"p", primHtml(U"ab")) + primHtml(text) + addAttrs(itag(text), {HtmlAttr{U"v", text}});
    const std::string expected =
        "<p>ab</p>" + ascii + "<" + ascii + " v=\"" + ascii + "\"></" + ascii + ">";
    Kiln::Text streamed;
    writeHtmlFragment(Layout::Compact, h, [&](Kiln::TextView s) { streamed += s; });
    std::string streamed8;
    writeHtmlFragmentUtf8(Layout::Compact, h, [&](std::string_view s) { streamed8 += s; });
    EXPECT_EQ(u8(streamed), expected) << n;
    EXPECT_EQ(streamed8, expected) << n;
    EXPECT_EQ(u8(showHtmlFragment(h)), expected) << n;
    EXPECT_EQ(showHtmlFragmentUtf8(h), expected) << n;
  }
}

// This checks that the ways of writing agree, not what the layouts look like; the exact texts are
// held by the tables above. The streamed code points are compared with the whole rendering first,
// then serve as the reference for the UTF-8 stream.
TEST(Layouts, SinkGetsTheSameCharacters) {
  const Html h = tag(U"div", addAttrs(tag(U"p", toHtml(U"a")), {strAttr(U"c", U"d")}) +
                                 itag(U"br") + primHtml(U"x\ny"));
  for (const Layout l : {Layout::Compact, Layout::Indented, Layout::Pretty}) {
    Kiln::Text streamed;
    writeHtmlFragment(l, h, [&](Kiln::TextView s) { streamed += s; });
    EXPECT_EQ(streamed, detail::renderFragment(l, h));
    Kiln::Text document;
    writeHtmlDocument(l, X::docType, h, [&](Kiln::TextView s) { document += s; });
    EXPECT_EQ(document, detail::renderDocument(l, X::docType, h));
    std::string streamed8, document8;
    writeHtmlFragmentUtf8(l, h, [&](std::string_view s) { streamed8 += s; });
    writeHtmlDocumentUtf8(l, X::docType, h, [&](std::string_view s) { document8 += s; });
    EXPECT_EQ(streamed8, u8(streamed));
    EXPECT_EQ(document8, u8(document));
  }
}

// The flavour's name occurs twice in each text, which accounts for the sizes: Frameset is two
// letters longer than Strict, so 109 + 4 = 113, and Transitional is six longer, so 109 + 12 = 121.
// No line feed is included; the layouts add it.
TEST(Flavours, DocumentTypes) {
  EXPECT_EQ(X::docType.size(), 109u);
  EXPECT_EQ(Text::XHtml::Transitional::docType.size(), 121u);
  EXPECT_EQ(Text::XHtml::Frameset::docType.size(), 113u);
  EXPECT_EQ(u8(Kiln::Text(Text::XHtml::Frameset::docType)),
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd\">");
  EXPECT_EQ(xhtmlNamespace.size(), 28u);
}

TEST(Flavours, EmptyDocuments) {
  // The start tag is left open here because the layouts differ in what follows: the indented one
  // puts a line feed before the bracket, the pretty one after it. The compact document has no line
  // feed at all, not even after the document type.
  const std::string html = "<html xmlns=\"http://www.w3.org/1999/xhtml\"";
  for (const Kiln::TextView dt :
       {X::docType, Text::XHtml::Transitional::docType, Text::XHtml::Frameset::docType}) {
    const std::string d = u8(Kiln::Text(dt));
    EXPECT_EQ(u8(showHtmlInternal(dt, noHtml)), d + html + "></html>");
    EXPECT_EQ(u8(renderHtmlInternal(dt, noHtml)), d + "\n" + html + "\n></html\n>\n");
    EXPECT_EQ(u8(prettyHtmlInternal(dt, noHtml)), d + "\n" + html + ">\n</html>\n");
  }
  // One wrapper per flavour, each with a different layout, must match the internal function called
  // with that flavour's own document type.
  EXPECT_EQ(Text::XHtml::Transitional::showHtml(noHtml),
            showHtmlInternal(Text::XHtml::Transitional::docType, noHtml));
  EXPECT_EQ(Text::XHtml::Frameset::renderHtml(noHtml),
            renderHtmlInternal(Text::XHtml::Frameset::docType, noHtml));
  EXPECT_EQ(X::prettyHtml(noHtml), prettyHtmlInternal(X::docType, noHtml));
}

TEST(Flavours, DocumentsWrapTheContent) {
  const Html body = tag(U"body", tag(U"p", toHtml(U"x")));
  // mkHtml gives an ordinary fragment with the namespace attribute but no document type; the
  // document renderers put that in front.
  EXPECT_EQ(compact(mkHtml(body)),
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>x</p></body></html>");
  // The html element takes level 0, so body is indented by 2 and p by 4, one level deeper than
  // when rendered as a fragment.
  EXPECT_EQ(u8(X::renderHtml(body)),
            u8(Kiln::Text(X::docType)) +
                "\n<html xmlns=\"http://www.w3.org/1999/xhtml\"\n><body\n  ><p\n    >x</p\n    "
                "></body\n  ></html\n>\n");
}

TEST(Flavours, StrictWithLanguage) {
  const std::string d = u8(Kiln::Text(X::docType));
  EXPECT_EQ(u8(X::renderHtmlWithLanguage(U"en", noHtml)),
            d + "\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\"\n>"
                "</html\n>\n");
  // The language is escaped like any attribute text, and both lang and xml:lang carry the escaped
  // form.
  EXPECT_EQ(u8(X::renderHtmlWithLanguage(U"a&b", tag(U"body", noHtml))),
            d + "\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"a&amp;b\" "
                "xml:lang=\"a&amp;b\"\n><body\n  ></body\n  ></html\n>\n");
}

TEST(TextForms, HtmlAndAttributes) {
  const Html h = addAttrs(tag(U"p", toHtml(U"x")), {strAttr(U"c", U"y")});
  EXPECT_EQ(Kiln::show(h), "<p c=\"y\"\n>x</p\n>");
  // A high precedence adds no parentheses around markup.
  EXPECT_EQ(Kiln::showsPrec(11, h), Kiln::show(h));
  // A list of fragments is shown as their plain concatenation, without brackets or separators, so
  // an empty list gives an empty string. Attribute lists below do keep brackets and commas.
  EXPECT_EQ(Kiln::show(std::vector<Html>{h, toHtml(U"z")}), Kiln::show(h) + "z");
  EXPECT_EQ(Kiln::show(std::vector<Html>{}), "");
  EXPECT_EQ(Kiln::show(Kiln::List<Html>{toHtml(U"a"), toHtml(U"b")}), "ab");
  EXPECT_EQ(Kiln::show(std::vector<HtmlAttr>{}), "[]");
  EXPECT_EQ(Kiln::show(std::vector<HtmlAttr>{HtmlAttr{U"a", U"q\"\u00e9\n"}, strAttr(U"b", U"<")}),
            "[a=\"q\\\"\\233\\n\",b=\"&lt;\"]");
}

} // namespace

} // namespace RenderTest
