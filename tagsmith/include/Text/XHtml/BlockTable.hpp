// Rectangular grids of values in which a value may span several columns and
// rows, built from one-cell tables placed side by side (beside) or one above
// the other (above). When the two parts differ in height (side by side) or
// width (one above the other), the smaller part is stretched: surplus
// columns go to its right-most cells, surplus rows to its bottom-most cells.
// Nothing here knows about markup.
//
// A table is a record of its row builder, width and height. The row builder
// is held as a tree of single, side-by-side and above nodes; applied to
// (extra columns, extra rows, following rows) it returns the table's own
// rows, stretched, followed by the following rows. A row is a list of
// entries (value, (columns spanned, rows spanned)); a cell that spans
// several rows stands only in the row where it starts.
//
// Composing shares both parts and does no layout work; rows are computed
// when asked for, by a walk with an explicit stack that visits each entry
// once, and a table of any depth is destroyed without recursion.
#pragma once

#include <Kiln/Show.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Text::XHtml::BlockTable {

// (columns spanned, rows spanned)
using Span = std::pair<std::int64_t, std::int64_t>;
template <class V> using Entry = std::pair<V, Span>;
template <class V> using Row = std::vector<Entry<V>>;

template <class V> class RowBuilder;
template <class V> struct BlockTable;

namespace detail {

// Whole-number arithmetic that wraps around like a machine integer instead
// of overflowing.
inline std::int64_t plus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
// b - a when b is greater, else 0.
inline std::int64_t surplus(std::int64_t a, std::int64_t b) {
  return b > a ? static_cast<std::int64_t>(static_cast<std::uint64_t>(b) -
                                           static_cast<std::uint64_t>(a))
               : 0;
}

template <class V> struct Node {
  enum Kind { Single, Beside, Above };
  using Ptr = std::shared_ptr<const Node>;

  Kind kind;
  std::optional<V> value; // Single
  Ptr first, second;      // Beside: left, right; Above: top, bottom
  // The width and height of each part as they stood in its record when the
  // two were combined: the stretching follows them.
  std::int64_t width1 = 0, height1 = 0, width2 = 0, height2 = 0;
  // How many rows the builder returns (the same at any stretching).
  std::size_t rows = 1;

  Node(Kind k, std::optional<V> v, Ptr a, Ptr b) noexcept(std::is_nothrow_move_constructible_v<V>)
      : kind(k), value(std::move(v)), first(std::move(a)), second(std::move(b)) {}
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  // Parts owned by this node alone are taken apart in a loop.
  ~Node() {
    std::vector<Ptr> work;
    const auto take = [&work](Node &n) {
      for (Ptr *p : {&n.first, &n.second})
        if (*p && p->use_count() == 1 && (*p)->kind != Single)
          work.push_back(std::move(*p));
    };
    take(*this);
    while (!work.empty()) {
      Ptr p = std::move(work.back());
      work.pop_back();
      if (p.use_count() == 1)
        take(const_cast<Node &>(*p)); // created non-const; about to be destroyed
    }
  }
};

// Calls f(row index, value, span) for every entry of the rows that the tree
// gives for these extra columns and rows: row by row the entries come in the
// order of the rows, and within a row from left to right.
template <class V, class F>
void forEachEntry(const Node<V> &root, std::int64_t extraColumns, std::int64_t extraRows, F f) {
  struct Item {
    const Node<V> *node;
    std::size_t row;
    std::int64_t x, y;
  };
  std::vector<Item> stack{{&root, 0, extraColumns, extraRows}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const Node<V> &n = *it.node;
    switch (n.kind) {
    case Node<V>::Single:
      f(it.row, *n.value, Span{plus(1, it.x), plus(1, it.y)});
      break;
    case Node<V>::Beside:
      // The left part gets no extra columns; the shorter part the surplus rows.
      stack.push_back({n.second.get(), it.row, it.x, plus(it.y, surplus(n.height2, n.height1))});
      stack.push_back({n.first.get(), it.row, 0, plus(it.y, surplus(n.height1, n.height2))});
      break;
    case Node<V>::Above:
      // The top part gets no extra rows; the narrower part the surplus columns.
      stack.push_back(
          {n.second.get(), it.row + n.first->rows, plus(it.x, surplus(n.width2, n.width1)), it.y});
      stack.push_back({n.first.get(), it.row, plus(it.x, surplus(n.width1, n.width2)), 0});
      break;
    }
  }
}

} // namespace detail

// The row builder of a table; only single, beside and above make one.
template <class V> class RowBuilder {
public:
  // The table's rows stretched by the extra columns and rows, followed by
  // the following rows.
  std::vector<Row<V>> operator()(std::int64_t extraColumns, std::int64_t extraRows,
                                 std::vector<Row<V>> following = {}) const {
    std::vector<Row<V>> rows(root_->rows);
    detail::forEachEntry(
        *root_, extraColumns, extraRows,
        [&rows](std::size_t r, const V &v, Span s) { rows[r].emplace_back(v, s); });
    rows.insert(rows.end(), std::make_move_iterator(following.begin()),
                std::make_move_iterator(following.end()));
    return rows;
  }

  // The tree behind the builder.
  const std::shared_ptr<const detail::Node<V>> &root() const noexcept { return root_; }

private:
  template <class W> friend BlockTable<W> single(W v);
  template <class W> friend BlockTable<W> beside(const BlockTable<W> &, const BlockTable<W> &);
  template <class W> friend BlockTable<W> above(const BlockTable<W> &, const BlockTable<W> &);
  explicit RowBuilder(std::shared_ptr<const detail::Node<V>> root) : root_(std::move(root)) {}
  std::shared_ptr<const detail::Node<V>> root_;
};

// The record of a table: its row builder, its width and its height.
template <class V> struct BlockTable {
  RowBuilder<V> rowBuilder;
  std::int64_t width;
  std::int64_t height;
};

// The 1 x 1 table holding v.
template <class V> BlockTable<V> single(V v) {
  using N = detail::Node<V>;
  auto n = std::make_shared<N>(N::Single, std::optional<V>(std::move(v)), nullptr, nullptr);
  return {RowBuilder<V>(std::move(n)), 1, 1};
}

namespace detail {
// The node of two tables combined, recording their widths and heights.
template <class V>
std::shared_ptr<Node<V>> combine(typename Node<V>::Kind kind, const BlockTable<V> &a,
                                 const BlockTable<V> &b) {
  auto n = std::make_shared<Node<V>>(kind, std::nullopt, a.rowBuilder.root(), b.rowBuilder.root());
  n->width1 = a.width;
  n->height1 = a.height;
  n->width2 = b.width;
  n->height2 = b.height;
  return n;
}
} // namespace detail

// The right table placed to the right of the left one.
template <class V> BlockTable<V> beside(const BlockTable<V> &l, const BlockTable<V> &r) {
  auto n = detail::combine(detail::Node<V>::Beside, l, r);
  n->rows = std::max(n->first->rows, n->second->rows);
  return {RowBuilder<V>(std::move(n)), detail::plus(l.width, r.width),
          std::max(l.height, r.height)};
}

// The bottom table placed below the top one.
template <class V> BlockTable<V> above(const BlockTable<V> &t, const BlockTable<V> &b) {
  auto n = detail::combine(detail::Node<V>::Above, t, b);
  n->rows = n->first->rows + n->second->rows;
  return {RowBuilder<V>(std::move(n)), std::max(t.width, b.width),
          detail::plus(t.height, b.height)};
}

// The rows with no stretching and no following rows.
template <class V> std::vector<Row<V>> getMatrix(const BlockTable<V> &t) {
  return t.rowBuilder(0, 0);
}

// The rows as nested lists of (value,(columns,rows)) pairs, without spaces,
// in front of the following text; the values in their own text forms.
template <Kiln::Showable V>
std::string showsTable(const BlockTable<V> &t, std::string_view following = {}) {
  std::string s = "[";
  const std::vector<Row<V>> rows = getMatrix(t);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    s += i == 0 ? "[" : ",[";
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      const auto &[v, span] = rows[i][j];
      s += j == 0 ? "(" : ",(";
      s += Kiln::show(v);
      s += ",(" + std::to_string(span.first) + "," + std::to_string(span.second) + "))";
    }
    s += ']';
  }
  s += ']';
  s += following;
  return s;
}

template <Kiln::Showable V> std::string showTable(const BlockTable<V> &t) {
  return showsTable(t);
}

} // namespace Text::XHtml::BlockTable

// The text form of a table is showsTable of it, whatever the precedence.
template <Kiln::Showable V> struct Kiln::Show<::Text::XHtml::BlockTable::BlockTable<V>> {
  static std::string showsPrec(int, const ::Text::XHtml::BlockTable::BlockTable<V> &t) {
    return ::Text::XHtml::BlockTable::showsTable(t);
  }
};
