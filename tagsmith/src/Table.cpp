// Composable document tables.
#include <Text/XHtml/Table.hpp>

#include <Kiln/Exception.hpp>

namespace Text::XHtml::Table {

namespace detail {

// The cell's markup isn't fixed here: the lambda keeps its own copy of h and adds the span
// attributes when renderTable calls it, because how far a cell stretches is known only once the
// whole table is composed.
HtmlTable cellOfHtml(const Html &h) {
  return {BlockTable::single(CellFunction([h](std::int64_t columns, std::int64_t rows) {
    std::vector<HtmlAttr> spans;
    // A span of 1 is left out, so a call with (3, 1) adds colspan="3" and no rowspan, and (1, 1)
    // adds no attribute.
    if (columns != 1)
      spans.push_back(Internals::intAttr(U"colspan", columns));
    if (rows != 1)
      spans.push_back(Internals::intAttr(U"rowspan", rows));
    return Internals::addAttrs(h, std::move(spans));
  }))};
}

HtmlTable aboveTables(const HtmlTable &top, const HtmlTable &bottom) {
  return {BlockTable::above(top.table, bottom.table)};
}

HtmlTable besideTables(const HtmlTable &left, const HtmlTable &right) {
  return {BlockTable::beside(left.table, right.table)};
}

namespace {
// The tables nested to the right: f(t1, f(t2, ... tn)).
template <class F>
HtmlTable nestRight(const std::vector<HtmlTable> &tables, const char *emptyMessage, F f) {
  // There is no empty table to return, so an empty list throws the caller's message. The check
  // also guards back() and rbegin() + 1 below.
  if (tables.empty())
    throw Kiln::ErrorCall(emptyMessage);
  HtmlTable acc = tables.back();
  // Walks from the second last table to the front: for {a, b, c} acc is c, then f(b, c), then f(a,
  // f(b, c)). A loop keeps the stack flat for long lists.
  for (auto it = tables.rbegin() + 1; it != tables.rend(); ++it)
    acc = f(*it, acc);
  return acc;
}
} // namespace

HtmlTable abovesOf(const std::vector<HtmlTable> &tables) {
  return nestRight(tables, "aboves []", aboveTables);
}

HtmlTable besidesOf(const std::vector<HtmlTable> &tables) {
  return nestRight(tables, "besides []", besideTables);
}

} // namespace detail

Html renderTable(const HtmlTable &t) {
  const auto &root = *t.table.rowBuilder.root();
  // One bucket for each grid row, so the row index r passed to the callback can address it
  // directly.
  std::vector<std::vector<Html>> rows(root.rows);
  BlockTable::detail::forEachEntry(
      root, 0, 0, [&rows](std::size_t r, const CellFunction &f, BlockTable::Span span) {
        // The span is (columns, rows), the argument order of the function in cellOfHtml. A cell
        // goes only into the bucket of the row reported for it.
        rows[r].push_back(f(span.first, span.second));
      });
  std::vector<Html> trs;
  trs.reserve(rows.size());
  // A bucket without cells still becomes a tr, which keeps the row count equal to root.rows.
  for (std::vector<Html> &row : rows)
    trs.push_back(Internals::tag(U"tr", Internals::detail::concatParts(std::move(row))));
  return Internals::detail::concatParts(std::move(trs));
}

// Both levels go through nestRight, so an empty rows throws "aboves []" and an empty row inside it
// throws "besides []".
Html simpleTable(const std::vector<HtmlAttr> &attrs, const std::vector<HtmlAttr> &cellAttrs,
                 const std::vector<std::vector<Html>> &rows) {
  std::vector<HtmlTable> lines;
  lines.reserve(rows.size());
  for (const std::vector<Html> &row : rows) {
    std::vector<HtmlTable> cells;
    cells.reserve(row.size());
    for (const Html &h : row)
      cells.push_back(detail::cellOfHtml(Internals::addAttrs(Internals::tag(U"td", h), cellAttrs)));
    lines.push_back(detail::besidesOf(cells));
  }
  const HtmlTable grid = detail::abovesOf(lines);
  return Internals::addAttrs(Internals::tag(U"table", renderTable(grid)), attrs);
}

} // namespace Text::XHtml::Table
