// Text helpers, entities, links, lists and form widgets.
#include "Render.hpp"

#include <Text/XHtml.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ExtrasTest {

namespace {

namespace E = Text::XHtml::Extras;
using namespace Text::XHtml;
using TagsmithTest::compact;

TEST(Extras, TextHelpers) {
  // Spaces become &nbsp; while markup characters are escaped, and the ampersand of the inserted
  // reference must not be escaped a second time.
  EXPECT_EQ(compact(E::lineToHtml(U"a b")), "a&nbsp;b");
  EXPECT_EQ(compact(E::lineToHtml(U"x < y")), "x&nbsp;&lt;&nbsp;y");
  // Only the space is replaced; a tab passes through.
  EXPECT_EQ(compact(E::lineToHtml(U"a\tb")), "a\tb");
  // Empty text has to give no element at all, which the rendered string alone could not tell from
  // an empty text element.
  EXPECT_TRUE(isNoHtml(E::lineToHtml(U"")));
  EXPECT_TRUE(isNoHtml(E::stringToHtml(U"")));
  // The whole string is one text element, and unlike in lineToHtml its spaces stay plain.
  EXPECT_EQ(getHtmlElements(E::stringToHtml(U"a b&")).size(), 1u);
  EXPECT_EQ(compact(E::stringToHtml(U"a b&")), "a b&amp;");

  struct Case {
    std::vector<Kiln::Text> lines;
    std::string html;
  };
  // Breaks stand between lines, so n lines give n - 1 of them: {a, "", ""} ends in two, and an
  // empty first line still puts one in front.
  const std::vector<Case> cases = {
      {{}, ""},
      {{U"a b"}, "a&nbsp;b"},
      {{U"a", U"b"}, "a<br />b"},
      {{U"", U"b"}, "<br />b"},
      {{U"a", U"", U""}, "a<br /><br />"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(compact(E::linesToHtml(c.lines)), c.html);

  EXPECT_EQ(compact(E::primHtmlChar(U"amp")), "&amp;");
  // In C++ + binds tighter than <<, so the whole sum lands inside the paragraph.
  EXPECT_EQ(compact(paragraph << E::copyright + E::spaceHtml + E::bullet),
            "<p>&copy;&nbsp;&#149;</p>");
  EXPECT_EQ(compact(E::p << U"x"), "<p>x</p>");
}

TEST(Extras, Links) {
  // The URL is escaped as an attribute value: & and the quote change, ? does not.
  const E::HotLink l = E::hotlink(U"a?b&c\"", toHtml(U"go"));
  EXPECT_EQ(compact(l), "<a href=\"a?b&amp;c&quot;\">go</a>");
  // Added attributes follow href in list order. The result is a new link; l itself is used
  // unchanged further down.
  const E::HotLink l2 = l % std::vector<HtmlAttr>{theclass(U"x"), title(U"y")};
  EXPECT_EQ(compact(l2), "<a href=\"a?b&amp;c&quot;\" class=\"x\" title=\"y\">go</a>");
  // A second % appends to the attributes already there instead of replacing them.
  EXPECT_EQ(compact(l2 % identifier(U"z")),
            "<a href=\"a?b&amp;c&quot;\" class=\"x\" title=\"y\" id=\"z\">go</a>");
  // Links in a vector are joined without a separator, and one with no contents keeps its end tag.
  EXPECT_EQ(compact(std::vector<E::HotLink>{l, E::hotlink(U"u", noHtml)}),
            "<a href=\"a?b&amp;c&quot;\">go</a><a href=\"u\"></a>");
  EXPECT_EQ(compact(l + br), "<a href=\"a?b&amp;c&quot;\">go</a><br />");
}

TEST(Extras, LinkTextForm) {
  const E::HotLink empty = E::hotlink(U"u", noHtml);
  // Empty contents show as nothing at all, which leaves the bare space before the comma.
  EXPECT_EQ(Kiln::show(empty), "HotLink {hotLinkURL = \"u\", hotLinkContents = , "
                               "hotLinkAttributes = []}");
  // Precedence 11, that of a function argument, puts the record form in parentheses.
  EXPECT_EQ(Kiln::showsPrec(11, empty), "(" + Kiln::show(empty) + ")");
  const E::HotLink full =
      E::hotlink(U"q\"\u00e9", bold << U"b") % std::vector<HtmlAttr>{theclass(U"c"), title(U"<")};
  // Three notations meet here: the URL is a quoted string literal, where U+00E9 becomes the
  // decimal \233; the contents use the indented layout with its line break before each >; the
  // attributes appear with HTML escapes.
  EXPECT_EQ(Kiln::show(full),
            "HotLink {hotLinkURL = \"q\\\"\\233\", hotLinkContents = <b\n>b</b\n>, "
            "hotLinkAttributes = [class=\"c\",title=\"&lt;\"]}");
  EXPECT_EQ(Kiln::show(std::vector<E::HotLink>{empty, empty}),
            "[" + Kiln::show(empty) + "," + Kiln::show(empty) + "]");
}

TEST(Extras, Lists) {
  EXPECT_EQ(compact(E::ordList(std::vector<Kiln::Text>{U"a", U"<"})),
            "<ol><li>a</li><li>&lt;</li></ol>");
  // Items that are already Html are not escaped again, and an empty one still gets its li.
  EXPECT_EQ(compact(E::unordList({bold << U"x", noHtml})), "<ul><li><b>x</b></li><li></li></ul>");
  EXPECT_EQ(compact(E::unordList(std::vector<Html>{})), "<ul></ul>");
  const std::vector<std::pair<Kiln::Text, Html>> defs = {{U"t1", toHtml(U"d1")},
                                                         {U"t&", bold << U"d2"}};
  // The terms are plain text and get escaped, while the definitions are Html and keep their
  // markup.
  EXPECT_EQ(compact(E::defList(defs)),
            "<dl><dt>t1</dt><dd>d1</dd><dt>t&amp;</dt><dd><b>d2</b></dd></dl>");
}

TEST(Extras, WidgetsInAttributeOrder) {
  struct Case {
    const char *what;
    Html widget;
    std::string html;
  };
  // The order is type, name, id, value, then extra attributes. An empty name drops both name and
  // id, as for reset. In the last case kind and name are escaped, but the value of a directly
  // built HtmlAttr is written as given.
  const std::vector<Case> cases = {
      {"textfield without a name", E::textfield(U""), "<input type=\"text\" />"},
      {"textfield", E::textfield(U"q"), "<input type=\"text\" name=\"q\" id=\"q\" />"},
      {"checkbox", E::checkbox(U"c", U"1"),
       "<input type=\"checkbox\" name=\"c\" id=\"c\" value=\"1\" />"},
      {"hidden", E::hidden(U"h", U"v&"),
       "<input type=\"hidden\" name=\"h\" id=\"h\" value=\"v&amp;\" />"},
      {"radio", E::radio(U"r", U"2"), "<input type=\"radio\" name=\"r\" id=\"r\" value=\"2\" />"},
      {"reset", E::reset(U"", U"Clear"), "<input type=\"reset\" value=\"Clear\" />"},
      {"submit", E::submit(U"s", U"Go"),
       "<input type=\"submit\" name=\"s\" id=\"s\" value=\"Go\" />"},
      {"password", E::password(U"p"), "<input type=\"password\" name=\"p\" id=\"p\" />"},
      {"afile", E::afile(U"f"), "<input type=\"file\" name=\"f\" id=\"f\" />"},
      {"clickmap", E::clickmap(U"m"), "<input type=\"image\" name=\"m\" id=\"m\" />"},
      {"widget: given attributes last, kind and name escaped",
       E::widget(U"k\"", U"a\"b", {size(U"3"), HtmlAttr{U"raw", U"<\""}}),
       "<input type=\"k&quot;\" name=\"a&quot;b\" id=\"a&quot;b\" size=\"3\" raw=\"<\"\" />"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(compact(c.widget), c.html) << c.what;
}

TEST(Extras, MenuAndForm) {
  // Each choice is wrapped in a paragraph inside its option, and the select gets a name but no id,
  // unlike the input widgets.
  EXPECT_EQ(compact(E::menu(U"m&", {toHtml(U"one"), bold << U"two"})),
            "<select name=\"m&amp;\"><option><p>one</p></option><option><p><b>two</b></p>"
            "</option></select>");
  EXPECT_EQ(compact(E::gui(U"/a?x=1&y=2") << E::submit(U"s", U"v")),
            "<form action=\"/a?x=1&amp;y=2\" method=\"post\"><input type=\"submit\" name=\"s\" "
            "id=\"s\" value=\"v\" /></form>");
  // Attributes given with % come after action and method, and the empty text closes the form with
  // nothing inside.
  EXPECT_EQ(compact(E::gui(U"/") % theclass(U"c") << U""),
            "<form action=\"/\" method=\"post\" class=\"c\"></form>");
}

} // namespace

} // namespace ExtrasTest
