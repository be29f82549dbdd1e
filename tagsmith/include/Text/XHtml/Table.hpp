// Document tables laid out by composition: cells are put side by side or one
// above the other, the grid is stretched by the rules of BlockTable, and the
// result turns into tr rows whose cells carry colspan and rowspan exactly
// where a cell covers more than one column or row.
//
// Operator forms (found by argument lookup for Html and HtmlTable operands):
//   a / b   above(a, b): b below a          a | b   beside(a, b): b right of a
// C++ precedence: / binds tighter than |, so a | b / c is a | (b / c); and /
// binds tighter than + and <<, so write (td << x) / (td << y).
//
//   Html t = table % border(1) << renderTable((td << U"a") | ((td << U"b") / (td << U"c")));
//
// cell does not wrap its argument: the Html given to it is expected to be
// the cell element itself (td or th); plain text gets no span attributes.
#pragma once

#include <Text/XHtml/BlockTable.hpp>
#include <Text/XHtml/Internals.hpp>

#include <cstdint>
#include <functional>
#include <ranges>
#include <vector>

namespace Text::XHtml::Table {

using Internals::Html;
using Internals::HtmlAttr;

// A cell: given (columns spanned, rows spanned), the cell's markup with the
// matching span attributes.
using CellFunction = std::function<Html(std::int64_t columns, std::int64_t rows)>;

struct HtmlTable {
  BlockTable::BlockTable<CellFunction> table;
};

// The HTMLTABLE interface: HTMLTABLE<T>::cell(const T&) -> HtmlTable, a
// one-cell table.
template <class T, class Enable = void> struct HTMLTABLE;

template <class T>
concept HasHTMLTABLE = requires(const T &x) {
  { HTMLTABLE<T>::cell(x) } -> std::same_as<HtmlTable>;
};

template <HasHTMLTABLE T> HtmlTable cell(const T &x) {
  return HTMLTABLE<T>::cell(x);
}

namespace detail {
TAGSMITH_EXPORT HtmlTable cellOfHtml(const Html &h);
TAGSMITH_EXPORT HtmlTable aboveTables(const HtmlTable &top, const HtmlTable &bottom);
TAGSMITH_EXPORT HtmlTable besideTables(const HtmlTable &left, const HtmlTable &right);
TAGSMITH_EXPORT HtmlTable abovesOf(const std::vector<HtmlTable> &tables);
TAGSMITH_EXPORT HtmlTable besidesOf(const std::vector<HtmlTable> &tables);

template <class R> std::vector<HtmlTable> cells(const R &xs) {
  std::vector<HtmlTable> out;
  for (const auto &x : xs)
    out.push_back(Table::cell(x));
  return out;
}
} // namespace detail

template <> struct HTMLTABLE<HtmlTable> {
  static HtmlTable cell(const HtmlTable &t) { return t; }
};
// The Html itself, with "colspan" (when the columns spanned are not 1) and
// then "rowspan" (when the rows spanned are not 1) attached to each of its
// top-level elements.
template <> struct HTMLTABLE<Html> {
  static HtmlTable cell(const Html &h) { return detail::cellOfHtml(h); }
};

// b placed below a.
template <HasHTMLTABLE A, HasHTMLTABLE B> HtmlTable above(const A &a, const B &b) {
  return detail::aboveTables(cell(a), cell(b));
}
// b placed to the right of a.
template <HasHTMLTABLE A, HasHTMLTABLE B> HtmlTable beside(const A &a, const B &b) {
  return detail::besideTables(cell(a), cell(b));
}
template <HasHTMLTABLE A, HasHTMLTABLE B> HtmlTable operator/(const A &a, const B &b) {
  return above(a, b);
}
template <HasHTMLTABLE A, HasHTMLTABLE B> HtmlTable operator|(const A &a, const B &b) {
  return beside(a, b);
}

// The values one above the other, first on top; an empty list raises the
// ErrorCall "aboves []".
template <std::ranges::input_range R>
requires HasHTMLTABLE<std::ranges::range_value_t<R>> HtmlTable aboves(const R &xs) {
  return detail::abovesOf(detail::cells(xs));
}
inline HtmlTable aboves(std::initializer_list<Html> xs) {
  return detail::abovesOf(detail::cells(xs));
}
// The values side by side, first on the left; an empty list raises the
// ErrorCall "besides []".
template <std::ranges::input_range R>
requires HasHTMLTABLE<std::ranges::range_value_t<R>> HtmlTable besides(const R &xs) {
  return detail::besidesOf(detail::cells(xs));
}
inline HtmlTable besides(std::initializer_list<Html> xs) {
  return detail::besidesOf(detail::cells(xs));
}

// One tr element per row of the grid, holding the cells of that row with
// their spans; no table element is added.
TAGSMITH_EXPORT Html renderTable(const HtmlTable &t);

// One table element with the attributes, holding one row per list of cell
// contents; each content goes into a td with the cell attributes, and a row
// shorter than the widest has its last cell stretched. No rows raises
// "aboves []", an empty row "besides []".
TAGSMITH_EXPORT Html simpleTable(const std::vector<HtmlAttr> &attrs,
                                 const std::vector<HtmlAttr> &cellAttrs,
                                 const std::vector<std::vector<Html>> &rows);

// The operators of Internals for tables on either side.
using Internals::operator+;
using Internals::operator<<;

} // namespace Text::XHtml::Table

namespace Text::XHtml::Internals {
// A table converts to its rows; the rows of a list of tables are joined.
template <> struct HTML<Table::HtmlTable> {
  static Html toHtml(const Table::HtmlTable &t) { return Table::renderTable(t); }
};
template <> inline constexpr bool isMarkup<Table::HtmlTable> = true;
// Two Html cells: their argument lookup looks here.
using Table::operator/;
using Table::operator|;
} // namespace Text::XHtml::Internals

// The text form of the table's rows (the text form of Html), whatever the
// precedence.
template <> struct Kiln::Show<::Text::XHtml::Table::HtmlTable> {
  static std::string showsPrec(int d, const ::Text::XHtml::Table::HtmlTable &t) {
    return Kiln::showsPrec(d, ::Text::XHtml::Table::renderTable(t));
  }
};
