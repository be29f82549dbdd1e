// Immutable cons lists with structural sharing.
//
// A List<T> is a value: copying it copies a pointer, and cons shares the tail.
// Destroying a list releases the nodes it alone owns one after another, so a
// list of any length is destroyed without stack depth.
#pragma once

#include <Kiln/Show.hpp>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Kiln {

template <class T> class List {
  struct Node {
    Node(T h, std::shared_ptr<Node> t) : head(std::move(h)), tail(std::move(t)) {}
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
    ~Node() {
      // Unlink the chain of nodes this node owns alone before they are
      // destroyed, so destruction is a loop rather than a recursion.
      std::shared_ptr<Node> next = std::move(tail);
      while (next && next.use_count() == 1)
        next = std::move(next->tail);
    }
    T head;
    std::shared_ptr<Node> tail;
  };

  explicit List(std::shared_ptr<Node> n) : node_(std::move(n)) {}

public:
  using value_type = T;

  List() = default;
  List(std::initializer_list<T> xs) {
    for (auto it = std::rbegin(xs); it != std::rend(xs); ++it)
      node_ = std::make_shared<Node>(*it, std::move(node_));
  }

  // The list xs with x in front; xs is shared, not copied.
  friend List cons(T x, List xs) {
    return List(std::make_shared<Node>(std::move(x), std::move(xs.node_)));
  }

  bool empty() const noexcept { return !node_; }
  // Precondition: not empty.
  const T &head() const { return node_->head; }
  // Precondition: not empty.
  List tail() const { return List(node_->tail); }

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T *;
    using reference = const T &;
    const_iterator() = default;
    explicit const_iterator(const Node *n) : n_(n) {}
    reference operator*() const { return n_->head; }
    pointer operator->() const { return &n_->head; }
    const_iterator &operator++() {
      n_ = n_->tail.get();
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator &, const const_iterator &) = default;

  private:
    const Node *n_ = nullptr;
  };
  const_iterator begin() const { return const_iterator(node_.get()); }
  const_iterator end() const { return const_iterator(); }

  // Number of elements (walks the list).
  std::size_t size() const {
    std::size_t n = 0;
    for (const Node *p = node_.get(); p; p = p->tail.get())
      ++n;
    return n;
  }

  // True when both lists are the same nodes (not merely equal elements).
  bool sharesWith(const List &other) const noexcept { return node_ == other.node_; }

  friend bool operator==(const List &a, const List &b) requires std::equality_comparable<T> {
    const Node *p = a.node_.get();
    const Node *q = b.node_.get();
    for (; p && q; p = p->tail.get(), q = q->tail.get()) {
      if (p == q)
        return true;
      if (!(p->head == q->head))
        return false;
    }
    return p == q;
  }

  friend auto operator<=>(const List &a, const List &b) requires std::three_way_comparable<T> {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  std::shared_ptr<Node> node_;
};

// The elements of a range, in order.
template <class T, class Range> List<T> listFromRange(const Range &xs) {
  std::vector<const T *> ptrs;
  for (const auto &x : xs)
    ptrs.push_back(&x);
  List<T> out;
  for (auto it = ptrs.rbegin(); it != ptrs.rend(); ++it)
    out = cons(**it, std::move(out));
  return out;
}

template <class T> List<T> listFromVector(const std::vector<T> &xs) {
  List<T> out;
  for (auto it = xs.rbegin(); it != xs.rend(); ++it)
    out = cons(*it, std::move(out));
  return out;
}

template <class T> std::vector<T> toVector(const List<T> &xs) {
  return {xs.begin(), xs.end()};
}

template <class T> List<T> reverse(const List<T> &xs) {
  List<T> out;
  for (const auto &x : xs)
    out = cons(x, std::move(out));
  return out;
}

// reverse(xs) followed by ys, sharing ys.
template <class T> List<T> reverseOnto(const List<T> &xs, List<T> ys) {
  for (const auto &x : xs)
    ys = cons(x, std::move(ys));
  return ys;
}

// xs followed by ys; copies the nodes of xs, shares ys.
template <class T> List<T> append(const List<T> &xs, List<T> ys) {
  return reverseOnto(reverse(xs), std::move(ys));
}

// The first n elements and the rest (shared).
template <class T> std::pair<List<T>, List<T>> splitAt(std::size_t n, List<T> xs) {
  List<T> front;
  while (n > 0 && !xs.empty()) {
    front = cons(xs.head(), std::move(front));
    xs = xs.tail();
    --n;
  }
  return {reverse(front), std::move(xs)};
}

template <class T> List<T> drop(std::size_t n, List<T> xs) {
  while (n > 0 && !xs.empty()) {
    xs = xs.tail();
    --n;
  }
  return xs;
}

template <Showable T> struct Show<List<T>> {
  static std::string showsPrec(int, const List<T> &xs) {
    if constexpr (std::is_same_v<T, char32_t>) {
      Text t(xs.begin(), xs.end());
      return showLitString(t);
    } else {
      return showListOf(xs);
    }
  }
};

} // namespace Kiln
