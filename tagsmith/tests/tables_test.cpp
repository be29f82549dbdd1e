// Grid layout (BlockTable) and the document tables built on it.
#include "Render.hpp"

#include <Text/XHtml/BlockTable.hpp>
#include <Text/XHtml/Strict.hpp>
#include <Text/XHtml/Table.hpp>

#include <Kiln/Exception.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TablesTest {

namespace {

namespace B = Text::XHtml::BlockTable;
namespace T = Text::XHtml::Table;
using namespace Text::XHtml::Strict;
using TagsmithTest::compact;

using Grid = B::BlockTable<int>;

// Cells print as (value,(columns,rows)), one bracketed list per row, and a row lists only the
// cells that start in it. When two parts differ in size, the smaller one is stretched to fit and
// no empty cell is added.
TEST(BlockTable, EveryMatrixCase) {
  const auto s = [](int v) { return B::single(v); };
  struct Case {
    const char *what;
    Grid table;
    std::int64_t width, height;
    std::string text;
  };
  // Three beside two has heights 3 and 2, so the one missing row goes to the bottom cell of the
  // shorter part: 5 becomes (1,2) and the third row lists 3 alone. In the last case the left part
  // is 2 wide and 3 high against a height of 4. Its bottom cell 4 already spans both columns,
  // takes the extra row as well and becomes (2,2), which leaves 8 alone in the fourth row.
  const std::vector<Case> cases = {
      {"single", s(1), 1, 1, "[[(1,(1,1))]]"},
      {"beside", B::beside(s(1), s(2)), 2, 1, "[[(1,(1,1)),(2,(1,1))]]"},
      {"above", B::above(s(1), s(2)), 1, 2, "[[(1,(1,1))],[(2,(1,1))]]"},
      {"short left part spans both rows", B::beside(s(1), B::above(s(2), s(3))), 2, 2,
       "[[(1,(1,2)),(2,(1,1))],[(3,(1,1))]]"},
      {"short right part spans both rows", B::beside(B::above(s(1), s(2)), s(3)), 2, 2,
       "[[(1,(1,1)),(3,(1,2))],[(2,(1,1))]]"},
      {"narrow bottom part spans both columns", B::above(B::beside(s(1), s(2)), s(3)), 2, 2,
       "[[(1,(1,1)),(2,(1,1))],[(3,(2,1))]]"},
      {"narrow top part spans both columns", B::above(s(1), B::beside(s(2), s(3))), 2, 2,
       "[[(1,(2,1))],[(2,(1,1)),(3,(1,1))]]"},
      {"three beside two: the last of the two stretches down",
       B::beside(B::above(s(1), B::above(s(2), s(3))), B::above(s(4), s(5))), 2, 3,
       "[[(1,(1,1)),(4,(1,1))],[(2,(1,1)),(5,(1,2))],[(3,(1,1))]]"},
      {"surplus goes to the right-most and bottom-most cells",
       B::above(B::beside(s(1), B::beside(s(2), s(3))), B::beside(s(4), s(5))), 3, 2,
       "[[(1,(1,1)),(2,(1,1)),(3,(1,1))],[(4,(1,1)),(5,(2,1))]]"},
      {"a stretched part lines up with the other part's rows",
       B::beside(B::above(B::beside(s(1), B::above(s(2), s(3))), s(4)),
                 B::above(s(5), B::above(s(6), B::above(s(7), s(8))))),
       3, 4,
       "[[(1,(1,2)),(2,(1,1)),(5,(1,1))],[(3,(1,1)),(6,(1,1))],[(4,(2,2)),(7,(1,1))],"
       "[(8,(1,1))]]"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(B::showTable(c.table), c.text) << c.what;
    EXPECT_EQ(Kiln::show(c.table), c.text) << c.what;
    EXPECT_EQ(c.table.width, c.width) << c.what;
    EXPECT_EQ(c.table.height, c.height) << c.what;
    // The matrix has one row for each unit of height, so a height of 4 must give four rows even
    // where a cell from above covers part of one.
    EXPECT_EQ(B::getMatrix(c.table).size(), static_cast<std::size_t>(c.height)) << c.what;
  }
  // The second argument is put directly behind the table's text, and a negative value gets no
  // parentheses of its own.
  EXPECT_EQ(B::showsTable(s(-7), "..."), "[[(-7,(1,1))]]...");
  EXPECT_EQ(Kiln::show(std::vector<Grid>{s(1), s(2)}), "[[[(1,(1,1))]],[[(2,(1,1))]]]");
}

// rowBuilder takes the extra columns, the extra rows and, optionally, rows to put after its own.
// The extras are added to the existing spans, so 2 extra rows turn a span of 1 into 3.
TEST(BlockTable, RowBuilderStretchesAndAppends) {
  // Stretched downwards, a table returns fewer rows than its stretched height.
  const auto rows = B::single(7).rowBuilder(0, 2);
  // ASSERT stops the test here if the count is wrong, since rows[0] below needs a row to exist.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (B::Row<int>{{7, {1, 3}}}));
  const Grid g = B::beside(B::single(1), B::above(B::single(2), B::single(3)));
  // The grid is 1 beside 2 over 3. Two extra columns go to the right-hand cells, which become 3
  // wide. The extra row goes to the bottom edge, so 1 grows from 2 to 3 rows and 3 from 1 to 2.
  // The row holding 9 follows with its spans untouched.
  const auto stretched = g.rowBuilder(2, 1, {{{9, {4, 4}}}});
  const std::vector<B::Row<int>> expected = {
      {{1, {1, 3}}, {2, {3, 1}}}, {{3, {3, 2}}}, {{9, {4, 4}}}};
  EXPECT_EQ(stretched, expected);
}

TEST(BlockTable, ComposingSharesTheParts) {
  const Grid a = B::single(1);
  const Grid ab = B::beside(a, a);
  // The composed table's root refers to the root of a itself, so composing does not rebuild the
  // part.
  EXPECT_EQ(ab.rowBuilder.root()->first, a.rowBuilder.root());
  // The same part is used three times, and only the bottom use is stretched to two columns.
  // Stretching one use must leave the others at (1,1).
  EXPECT_EQ(B::showTable(B::above(ab, a)), "[[(1,(1,1)),(1,(1,1))],[(1,(2,1))]]");
}

Html cellOf(const char32_t *s) {
  return td << s;
}

TEST(Table, Spans) {
  const Html a = cellOf(U"a"), b = cellOf(U"b"), c = cellOf(U"c");
  struct Case {
    const char *what;
    T::HtmlTable table;
    std::string html;
  };
  // A span attribute is written only when the span is above 1. In the case with both spans, x
  // stands beside two rows, which gives rowspan 2, and the upper part is 2 wide over a width of 3,
  // so its right-most cell x also gets colspan 2.
  const std::vector<Case> cases = {
      {"one cell is unchanged", T::cell(a), "<tr><td>a</td></tr>"},
      {"rowspan on the shorter left", T::beside(a, T::above(b, c)),
       "<tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr>"},
      {"colspan on the narrower bottom", T::above(T::beside(a, b), c),
       "<tr><td>a</td><td>b</td></tr><tr><td colspan=\"2\">c</td></tr>"},
      {"both spans, after the cell's own attributes",
       T::above(T::beside(T::above(a, b), td % theclass(U"k") << U"x"), T::besides({c, c, c})),
       "<tr><td>a</td><td class=\"k\" colspan=\"2\" rowspan=\"2\">x</td></tr><tr><td>b</td></tr>"
       "<tr><td>c</td><td>c</td><td>c</td></tr>"},
      {"plain text gets no span and no cell", T::above(T::beside(a, b), toHtml(U"t")),
       "<tr><td>a</td><td>b</td></tr><tr>t</tr>"},
      {"a cell of two elements: both get the span", T::above(T::beside(a, b), c + c),
       "<tr><td>a</td><td>b</td></tr><tr><td colspan=\"2\">c</td><td colspan=\"2\">c</td></tr>"},
      {"aboves nests to the right", T::aboves({a, b, c}),
       "<tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr>"},
      {"besides of one", T::besides(std::vector<Html>{a}), "<tr><td>a</td></tr>"},
      {"operator forms: / binds tighter than |", a | b / c,
       "<tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr>"},
      {"operator forms, grouped", (a | b) / c,
       "<tr><td>a</td><td>b</td></tr><tr><td colspan=\"2\">c</td></tr>"},
  };
  for (const Case &cs : cases) {
    EXPECT_EQ(compact(T::renderTable(cs.table)), cs.html) << cs.what;
    EXPECT_EQ(compact(cs.table), cs.html) << cs.what;
    // The layout used by show must agree too, since the compact comparisons above cannot see
    // differences in line breaks.
    EXPECT_EQ(Kiln::show(cs.table), Kiln::show(T::renderTable(cs.table))) << cs.what;
  }
  // A table is markup: it joins with other values and fills builders.
  EXPECT_EQ(compact(table << T::cell(a)), "<table><tr><td>a</td></tr></table>");
  EXPECT_EQ(compact(T::cell(a) + br), "<tr><td>a</td></tr><br />");
  EXPECT_EQ(compact(std::vector<T::HtmlTable>{T::cell(a), T::cell(b)}),
            "<tr><td>a</td></tr><tr><td>b</td></tr>");
  EXPECT_EQ(Kiln::show(std::vector<T::HtmlTable>{T::cell(a), T::cell(b)}),
            "[<tr\n><td\n  >a</td\n  ></tr\n>,<tr\n><td\n  >b</td\n  ></tr\n>]");
}

TEST(Table, SimpleTable) {
  const auto t = [](const char32_t *s) { return toHtml(s); };
  // The first list goes on the table, the second on each cell and the third holds the rows. The
  // lone c is stretched over both columns, and its colspan follows the align attribute it was
  // given.
  EXPECT_EQ(compact(T::simpleTable({border(1)}, {align(U"left")}, {{t(U"a"), t(U"b")}, {t(U"c")}})),
            "<table border=\"1\"><tr><td align=\"left\">a</td><td align=\"left\">b</td></tr>"
            "<tr><td align=\"left\" colspan=\"2\">c</td></tr></table>");
  EXPECT_EQ(compact(T::simpleTable({}, {}, {{t(U"a")}})), "<table><tr><td>a</td></tr></table>");
  // Ragged rows: the last cell of a short row stretches.
  EXPECT_EQ(compact(T::simpleTable({}, {}, {{t(U"a")}, {t(U"b"), t(U"c"), t(U"d")}})),
            "<table><tr><td colspan=\"3\">a</td></tr><tr><td>b</td><td>c</td><td>d</td></tr>"
            "</table>");
}

TEST(Table, EmptyListsFailWithFixedMessages) {
  // Returns the message of the error that f raises. A call that returns normally gives "no error",
  // so a missing failure shows up as a mismatch.
  const auto message = [](auto f) {
    try {
      f();
    } catch (const Kiln::ErrorCall &e) {
      return e.message();
    }
    return std::string("no error");
  };
  // The vector types are spelled out because an empty list cannot show its element type.
  EXPECT_EQ(message([] { T::aboves(std::vector<Html>{}); }), "aboves []");
  EXPECT_EQ(message([] { T::besides(std::vector<T::HtmlTable>{}); }), "besides []");
  EXPECT_EQ(message([] { T::simpleTable({}, {}, {}); }), "aboves []");
  // One empty row is enough to fail, even after a good one, and the message is that of besides
  // because a row is joined sideways. With no rows at all, the failure comes from aboves.
  EXPECT_EQ(message([] { T::simpleTable({}, {}, {{toHtml(U"a")}, {}}); }), "besides []");
}

} // namespace

} // namespace TablesTest
