// The debug view: tree layout, colours and the debugging fragment.
#include "Render.hpp"

#include <Text/XHtml.hpp>

#include <Kiln/Exception.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DebugTest {

namespace {

namespace D = Text::XHtml::Debug;
using namespace Text::XHtml;
using TagsmithTest::compact;

const std::string table = "<table border=\"0\" cellpadding=\"0\" cellspacing=\"2\">";

std::string style(const std::string &colour) {
  return "style=\"background-color:" + colour + "\"";
}

Html label(const char32_t *s) {
  return toHtml(s);
}

std::string failure(const D::ColorList &colours, const D::HtmlTree &t) {
  try {
    D::treeHtml(colours, t);
  } catch (const Kiln::ErrorCall &e) {
    return e.message();
  }
  return "no error";
}

TEST(DebugTree, Rows) {
  struct Case {
    const char *what;
    D::HtmlTree tree;
    std::string rows;
  };
  const std::string blue = style("#88ccff");
  const std::vector<Case> cases = {
      {"leaf", D::HtmlLeaf{label(U"h")}, "<tr><td width=\"100%\"><b>h</b></td></tr>"},
      {"node without children or footer", D::HtmlNode{label(U"h"), {}, noHtml},
       "<tr><td " + blue + ">h</td></tr>"},
      {"node with a footer only", D::HtmlNode{label(U"h"), {}, label(U"c")},
       "<tr><td " + blue + " colspan=\"2\">h</td></tr><tr><td " + blue +
           " width=\"10\">&nbsp;</td><td " + style("#ffffaa") + ">&nbsp;</td></tr><tr><td " + blue +
           " colspan=\"2\">c</td></tr>"},
      {"node with two leaves",
       D::HtmlNode{label(U"h"), {D::HtmlLeaf{label(U"x")}, D::HtmlLeaf{label(U"y")}}, label(U"c")},
       "<tr><td " + blue + " colspan=\"2\">h</td></tr><tr><td " + blue +
           " width=\"10\" rowspan=\"2\">&nbsp;</td><td width=\"100%\"><b>x</b></td></tr>"
           "<tr><td width=\"100%\"><b>y</b></td></tr><tr><td " +
           blue + " colspan=\"2\">c</td></tr>"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(compact(c.tree), table + c.rows + "</table>") << c.what;
    EXPECT_EQ(compact(D::treeHtml(D::treeColors, c.tree)), compact(c.tree)) << c.what;
    EXPECT_EQ(compact(D::treeHtml_(D::treeColors, c.tree)), c.rows) << c.what;
  }
}

TEST(DebugTree, ColoursOverThreeLevels) {
  const auto box = [](const char32_t *s) { return D::HtmlNode{label(s), {}, noHtml}; };
  const D::HtmlTree t = D::HtmlNode{
      label(U"root"),
      {D::HtmlNode{label(U"n1"), {box(U"A"), box(U"B"), box(U"C"), box(U"D")}, label(U"/n1")},
       box(U"n2")},
      label(U"/root")};
  const std::string out = compact(t);
  // The start tag of the cell that shows the text.
  const auto cellOf = [&out](const std::string &text) {
    const std::size_t end = out.find(">" + text + "</td>");
    const std::size_t start = out.rfind("<td ", end);
    return end == std::string::npos ? std::string() : out.substr(start, end - start);
  };
  for (const auto &[text, colour] :
       std::vector<std::pair<std::string, std::string>>{{"root", "#88ccff"},
                                                        {"n1", "#ffffaa"},
                                                        {"A", "#ffaaff"},
                                                        {"B", "#ccffff"},
                                                        {"C", "#88ccff"},
                                                        {"D", "#ffaaff"},
                                                        {"n2", "#ffaaff"}})
    EXPECT_NE(cellOf(text).find(style(colour)), std::string::npos) << text << "\n" << out;
  EXPECT_EQ(cellOf("n2"), "<td " + style("#ffaaff") + " colspan=\"2\"");
}

TEST(DebugTree, ShortColourLists) {
  const D::HtmlTree leaf = D::HtmlLeaf{label(U"l")};
  const D::HtmlTree node = D::HtmlNode{label(U"n"), {}, noHtml};
  // A leaf never looks at the colours; a node needs two.
  EXPECT_EQ(compact(D::treeHtml({}, leaf)), compact(leaf));
  EXPECT_EQ(failure({}, node), "The imposible happens");
  EXPECT_EQ(failure({U"#a"}, node), "The imposible happens");
  // Two colours and three leaves: the second child gets the empty list, the
  // third is left out.
  const D::HtmlTree three =
      D::HtmlNode{label(U"n"),
                  {D::HtmlLeaf{label(U"1")}, D::HtmlLeaf{label(U"2")}, D::HtmlLeaf{label(U"3")}},
                  label(U"/n")};
  const std::string out = compact(D::treeHtml({U"#a", U"#b"}, three));
  EXPECT_NE(out.find("<b>1</b>"), std::string::npos);
  EXPECT_NE(out.find("<b>2</b>"), std::string::npos);
  EXPECT_EQ(out.find("<b>3</b>"), std::string::npos);
  EXPECT_NE(out.find("rowspan=\"2\""), std::string::npos);
  // A node in the second place gets the empty list and fails.
  const D::HtmlTree nested = D::HtmlNode{label(U"n"), {D::HtmlLeaf{label(U"1")}, node}, noHtml};
  EXPECT_EQ(failure({U"#a", U"#b"}, nested), "The imposible happens");
  // Suffixes starting with the node's own colour are skipped.
  const D::HtmlTree boxes = D::HtmlNode{label(U"n"), {node, node}, noHtml};
  const std::string skipped =
      compact(D::treeHtml({U"#a", U"#a", U"#b", U"#a", U"#c", U"#d"}, boxes));
  EXPECT_NE(skipped.find("<td " + style("#b") + ">n</td></tr>"), std::string::npos) << skipped;
  EXPECT_NE(skipped.find("<td " + style("#c") + ">n</td></tr>"), std::string::npos) << skipped;
}

// An endless list that after the node's own colour holds only that colour
// has none left for a child: the node fails at once instead of searching
// for ever. Without children such a list is enough.
TEST(DebugTree, OneColourCycle) {
  const D::ColorList red = D::ColorList::cycle({}, {U"#f00"});
  const D::HtmlTree withFooter = D::HtmlNode{label(U"n"), {}, label(U"/n")};
  EXPECT_NE(compact(D::treeHtml(red, withFooter)).find("<td " + style("#f00") + ">&nbsp;</td>"),
            std::string::npos);
  const D::HtmlTree parent = D::HtmlNode{label(U"n"), {D::HtmlLeaf{label(U"x")}}, label(U"/n")};
  EXPECT_EQ(failure(red, parent), "The imposible happens");
  // A prefix with another colour serves the first child only.
  const D::ColorList mostlyRed = D::ColorList::cycle({U"#f00", U"#0f0"}, {U"#f00"});
  EXPECT_NE(compact(D::treeHtml(mostlyRed, parent)).find("<b>x</b>"), std::string::npos);
  const D::HtmlTree two =
      D::HtmlNode{label(U"n"), {D::HtmlLeaf{label(U"x")}, D::HtmlLeaf{label(U"y")}}, label(U"/n")};
  EXPECT_EQ(failure(mostlyRed, two), "The imposible happens");
  // The tree colours cycle: the fifth is the first again.
  D::ColorList c = D::treeColors;
  std::vector<Kiln::Text> seen;
  for (int i = 0; i < 6; ++i, c = c.tail())
    seen.push_back(c.head());
  EXPECT_EQ(seen, (std::vector<Kiln::Text>{U"#88ccff", U"#ffffaa", U"#ffaaff", U"#ccffff",
                                           U"#88ccff", U"#ffffaa"}));
}

TEST(DebugHtml, HeadingAndTrees) {
  const std::string heading =
      "<table border=\"0\"><tr><th style=\"background-color:#008888\"><span "
      "style=\"text-decoration:underline\">Debugging Output</span></th></tr><tr><td>";
  EXPECT_EQ(compact(debugHtml(toHtml(U"a") + br)),
            heading + table + "<tr><td width=\"100%\"><b>&nbsp;a</b></td></tr></table>" + table +
                "<tr><td " + style("#88ccff") +
                "><span style=\"font-size:x-small\">&lt;br&gt;</span></td></tr></table>"
                "</td></tr></table>");
  EXPECT_EQ(compact(debugHtml(noHtml)), heading + "</td></tr></table>");
}

TEST(DebugHtml, ElementsAndText) {
  // Attributes after two spaces, separated by one, in their text forms.
  const std::string td =
      compact(debugHtml(Text::XHtml::td % width(U"10") % HtmlAttr{U"t", U"q\"\u00e9"} << U""));
  EXPECT_NE(td.find(">&lt;td  width=&quot;10&quot; t=&quot;q\\&quot;\\233&quot;&gt;</span>"),
            std::string::npos)
      << td;
  // Text split into lines and escaped again, so that entity references in
  // it show literally; an element with content gets a footer.
  const std::string div = compact(debugHtml(thediv << (primHtml(U"a&amp;\nb\n") + br)));
  EXPECT_NE(div.find("<b>&nbsp;a&amp;amp;<br />b</b>"), std::string::npos) << div;
  EXPECT_NE(div.find("&lt;/div&gt;"), std::string::npos) << div;
  EXPECT_EQ(div.find("&lt;/br&gt;"), std::string::npos) << div;
}

} // namespace

} // namespace DebugTest
