// Graphemes and the persistent sequence of graphemes that lines are made of.
//
// A grapheme is a base character with the combining marks typed after it.
//
// A GraphemeList is an immutable sequence of graphemes with the interface of
// a cons list (empty, head, tail, cons, iteration) that stays cheap on lines
// of any length: it is a run of a balanced tree of chunks, read forwards or
// backwards. Copying one, taking its tail, reversing it and taking or
// dropping a count are O(1); cons, append, indexing and measuring are
// O(log n); iteration is O(1) per grapheme. Every operation returns a new
// value that shares the nodes of its arguments, so the lists of one
// keystroke share nearly all nodes with those of the keystroke before, and
// comparing them (commonPrefix, ==) skips the shared nodes unread.
//
// The tree keeps the cell count of every subtree (Backend::WCWidth's gWidth),
// so the renderers measure any run (cells, takeCells) without walking it.
//
//   reverse(xs)            the graphemes in the other order
//   append(xs, ys)         xs followed by ys
//   reverseOnto(xs, ys)    reverse(xs) followed by ys
//   take(n, xs), drop(n, xs), splitAt(n, xs)
//   commonPrefix(xs, ys)   how many leading graphemes are equal
//   cells(xs)              the terminal cells of all graphemes
//   takeCells(w, xs)       how many leading graphemes fit in w cells (taken
//                          up to the first one that does not fit)
//   controlCount(xs)       how many graphemes hold a control character (the
//                          renderers show those as visible text)
//   listFromVector, toVector, graphemesToString, appendGraphemes
#pragma once

#include "pelorin_export.h"

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Graphemes {

// A C0 or C1 control character, or DEL.
inline bool isControlChar(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

struct Grapheme {
  char32_t gBaseChar = 0;
  Kiln::Text combiningChars; // in the order they were typed

  friend bool operator==(const Grapheme &, const Grapheme &) = default;
};

namespace detail {

// The base characters of a leaf: a byte each while all are below U+0100
// (the text of most lines: a quarter of the memory), else four bytes each.
class Bases {
public:
  Bases() = default;
  explicit Bases(std::u32string_view cs);

  std::size_t size() const noexcept { return wide_ ? bytes_.size() / 4 : bytes_.size(); }
  char32_t operator[](std::size_t i) const {
    if (!wide_)
      return static_cast<unsigned char>(bytes_[i]);
    char32_t c;
    std::memcpy(&c, bytes_.data() + 4 * i, sizeof c);
    return c;
  }
  // The characters [from, to).
  Bases slice(std::size_t from, std::size_t to) const;
  // Appends the characters [from, to) to out.
  void appendTo(Kiln::Text &out, std::size_t from, std::size_t to) const;
  friend Bases operator+(const Bases &a, const Bases &b);

private:
  std::string bytes_;
  bool wide_ = false;
};

// A node of the tree: a leaf holds up to leafMax graphemes (their bases, and
// their marks when any has some), an inner node two subtrees whose heights
// differ by one at most.
struct Node {
  std::size_t size = 0;     // graphemes
  std::int64_t cells = 0;   // terminal cells
  std::size_t controls = 0; // graphemes holding a control character
  int height = 0;           // 0: a leaf
  // A leaf whose graphemes take one cell each (most text): its runs are
  // measured by counting, without looking up any width.
  bool oneCellEach = false;
  std::shared_ptr<const Node> left, right;
  Bases bases;
  std::vector<Kiln::Text> marks; // one per base, or empty when none has marks

  Grapheme at(std::size_t i) const { return {bases[i], marks.empty() ? Kiln::Text() : marks[i]}; }
};
using NodePtr = std::shared_ptr<const Node>;

// The leaf holding the grapheme at index i of the tree, and the index of the
// leaf's first grapheme.
inline std::pair<const Node *, std::size_t> leafAt(const Node *n, std::size_t i) {
  std::size_t base = 0;
  while (n->height > 0) {
    const std::size_t l = n->left->size;
    if (i - base < l) {
      n = n->left.get();
    } else {
      base += l;
      n = n->right.get();
    }
  }
  return {n, base};
}

// The operations of the implementation reach a list's tree through it.
struct Access;

} // namespace detail

class PELORIN_EXPORT GraphemeList {
public:
  using value_type = Grapheme;

  GraphemeList() = default;
  GraphemeList(std::initializer_list<Grapheme> gs);

  bool empty() const noexcept { return len_ == 0; }
  std::size_t size() const noexcept { return len_; }
  // Precondition: not empty.
  Grapheme head() const { return at(0); }
  // Precondition: not empty.
  GraphemeList tail() const {
    return rev_ ? GraphemeList(root_, off_, len_ - 1, true)
                : GraphemeList(root_, off_ + 1, len_ - 1, false);
  }
  // Precondition: i < size().
  Grapheme at(std::size_t i) const {
    const std::size_t p = physical(i);
    const auto [leaf, base] = detail::leafAt(root_.get(), p);
    return leaf->at(p - base);
  }

  // Yields graphemes by value.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Grapheme;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Grapheme;

    const_iterator() = default;
    Grapheme operator*() const { return leaf_->at(pos_ - leafBase_); }
    const_iterator &operator++() {
      if (--left_ == 0)
        return *this;
      if (rev_)
        --pos_;
      else
        ++pos_;
      if (pos_ < leafBase_ || pos_ - leafBase_ >= leaf_->size)
        seek();
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.left_ == b.left_;
    }

  private:
    friend class GraphemeList;
    const_iterator(const detail::Node *root, std::size_t pos, std::size_t left, bool rev)
        : root_(root), pos_(pos), left_(left), rev_(rev) {
      if (left_ > 0)
        seek();
    }
    void seek() { std::tie(leaf_, leafBase_) = detail::leafAt(root_, pos_); }

    const detail::Node *root_ = nullptr;
    const detail::Node *leaf_ = nullptr;
    std::size_t leafBase_ = 0;
    std::size_t pos_ = 0;  // index in the tree of the current grapheme
    std::size_t left_ = 0; // graphemes not yet passed; 0 at the end
    bool rev_ = false;
  };
  const_iterator begin() const {
    return const_iterator(root_.get(), empty() ? 0 : physical(0), len_, rev_);
  }
  const_iterator end() const { return {}; }

  // True when both lists are the same run of the same nodes (not merely
  // equal graphemes).
  bool sharesWith(const GraphemeList &o) const noexcept {
    return len_ == o.len_ && (len_ == 0 || (root_ == o.root_ && off_ == o.off_ && rev_ == o.rev_));
  }

private:
  GraphemeList(detail::NodePtr root, std::size_t off, std::size_t len, bool rev)
      : root_(len ? std::move(root) : nullptr), off_(len ? off : 0), len_(len), rev_(len && rev) {}
  std::size_t physical(std::size_t i) const { return rev_ ? off_ + len_ - 1 - i : off_ + i; }

  friend struct detail::Access;

  detail::NodePtr root_; // null when empty
  std::size_t off_ = 0;  // the run is the tree's graphemes [off_, off_ + len_)
  std::size_t len_ = 0;
  bool rev_ = false; // read from the last of the run to the first
};

// The list with g in front.
PELORIN_EXPORT GraphemeList cons(Grapheme g, const GraphemeList &xs);
// Equal graphemes in the same order.
PELORIN_EXPORT bool operator==(const GraphemeList &a, const GraphemeList &b);
// Makes a list of graphemes given one at a time, in chunks as the tree
// keeps them, without a vector of graphemes between.
class PELORIN_EXPORT GraphemeBuilder {
public:
  // A new grapheme with this base at the end.
  void push(char32_t base);
  // A mark for the grapheme pushed last. Precondition: one was pushed.
  void addMark(char32_t mark);
  bool empty() const noexcept { return leaves_.empty() && bases_.empty(); }
  // The graphemes pushed, in order; the builder is empty afterwards.
  GraphemeList finish();

private:
  void seal();
  std::vector<detail::NodePtr> leaves_;
  Kiln::Text bases_;              // the leaf being filled
  std::vector<Kiln::Text> marks_; // its marks, once one has some
};

PELORIN_EXPORT GraphemeList reverse(const GraphemeList &xs);
PELORIN_EXPORT GraphemeList append(const GraphemeList &xs, const GraphemeList &ys);
inline GraphemeList reverseOnto(const GraphemeList &xs, const GraphemeList &ys) {
  return append(reverse(xs), ys);
}
// The first n graphemes (all when there are fewer) and the rest.
PELORIN_EXPORT GraphemeList take(std::size_t n, const GraphemeList &xs);
PELORIN_EXPORT GraphemeList drop(std::size_t n, const GraphemeList &xs);
inline std::pair<GraphemeList, GraphemeList> splitAt(std::size_t n, const GraphemeList &xs) {
  return {take(n, xs), drop(n, xs)};
}
PELORIN_EXPORT std::size_t commonPrefix(const GraphemeList &a, const GraphemeList &b);
PELORIN_EXPORT std::int64_t cells(const GraphemeList &xs);
PELORIN_EXPORT std::size_t takeCells(std::int64_t w, const GraphemeList &xs);
PELORIN_EXPORT std::size_t controlCount(const GraphemeList &xs);
PELORIN_EXPORT GraphemeList listFromVector(const std::vector<Grapheme> &gs);
PELORIN_EXPORT std::vector<Grapheme> toVector(const GraphemeList &gs);
// Each grapheme's base followed by its marks.
PELORIN_EXPORT Kiln::Text graphemesToString(const GraphemeList &gs);
// The same appended to out, read straight from the tree's leaves.
PELORIN_EXPORT void appendGraphemes(Kiln::Text &out, const GraphemeList &gs);

// Whether the tree behind a list keeps its balance and its counts (for tests).
PELORIN_EXPORT bool wellFormed(const GraphemeList &xs);

PELORIN_EXPORT std::string showGrapheme(const Grapheme &g);

} // namespace System::Console::Pelorin::Graphemes

// A grapheme shows as the quoted text of its base and marks; a list of them
// as [..].
template <> struct Kiln::Show<System::Console::Pelorin::Graphemes::Grapheme> {
  static std::string showsPrec(int, const System::Console::Pelorin::Graphemes::Grapheme &g) {
    return System::Console::Pelorin::Graphemes::showGrapheme(g);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Graphemes::GraphemeList> {
  static std::string showsPrec(int, const System::Console::Pelorin::Graphemes::GraphemeList &gs) {
    return Kiln::showListOf(gs);
  }
};
