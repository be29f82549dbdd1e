// The grapheme sequence: runs of a persistent, height-balanced tree whose
// leaves hold chunks of graphemes.
#include <System/Console/Pelorin/Graphemes.hpp>

#include <System/Console/Pelorin/Backend/WCWidth.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace System::Console::Pelorin::Graphemes {

namespace detail {

Bases::Bases(std::u32string_view cs) {
  wide_ = std::any_of(cs.begin(), cs.end(), [](char32_t c) { return c > 0xFF; });
  if (wide_) {
    bytes_.resize(4 * cs.size());
    std::memcpy(bytes_.data(), cs.data(), bytes_.size());
  } else {
    bytes_.resize(cs.size());
    std::transform(cs.begin(), cs.end(), bytes_.begin(),
                   [](char32_t c) { return static_cast<char>(static_cast<unsigned char>(c)); });
  }
}

Bases Bases::slice(std::size_t from, std::size_t to) const {
  Bases out;
  out.wide_ = wide_;
  const std::size_t unit = wide_ ? 4 : 1;
  out.bytes_.assign(bytes_, unit * from, unit * (to - from));
  return out;
}

void Bases::appendTo(Kiln::Text &out, std::size_t from, std::size_t to) const {
  if (wide_) {
    const std::size_t at = out.size();
    out.resize(at + (to - from));
    std::memcpy(out.data() + at, bytes_.data() + 4 * from, 4 * (to - from));
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + (to - from));
  std::transform(bytes_.begin() + std::ptrdiff_t(from), bytes_.begin() + std::ptrdiff_t(to),
                 out.begin() + std::ptrdiff_t(at),
                 [](char b) { return char32_t(static_cast<unsigned char>(b)); });
}

Bases operator+(const Bases &a, const Bases &b) {
  if (a.wide_ == b.wide_) {
    Bases out;
    out.wide_ = a.wide_;
    out.bytes_.reserve(a.bytes_.size() + b.bytes_.size());
    out.bytes_ += a.bytes_;
    out.bytes_ += b.bytes_;
    return out;
  }
  Kiln::Text all;
  all.reserve(a.size() + b.size());
  a.appendTo(all, 0, a.size());
  b.appendTo(all, 0, b.size());
  return Bases(all);
}

namespace {

// Graphemes in a leaf: small enough that copying a leaf for an edit is
// cheap, large enough that the tree has few nodes (a node costs about as
// much memory as 36 characters of a leaf).
constexpr std::size_t leafMax = 128;

int height(const NodePtr &n) {
  return n ? n->height : -1;
}

std::int64_t cellsOf(char32_t base) {
  return Backend::WCWidth::gWidth(Grapheme{base, {}});
}

bool holdsControl(const Node &leaf, std::size_t i) {
  if (isControlChar(leaf.bases[i]))
    return true;
  if (leaf.marks.empty())
    return false;
  const Kiln::Text &m = leaf.marks[i];
  return std::any_of(m.begin(), m.end(), isControlChar);
}

// The graphemes holding a control character among [from, to) of a leaf; a
// leaf without any is not read.
std::size_t controlsIn(const Node &leaf, std::size_t from, std::size_t to) {
  std::size_t c = 0;
  if (leaf.controls != 0)
    for (std::size_t i = from; i < to; ++i)
      c += holdsControl(leaf, i) ? 1 : 0;
  return c;
}

// A leaf of these graphemes, whose cells and control characters are known,
// and whether each grapheme is known to take one cell.
NodePtr makeCountedLeaf(Bases bases, std::vector<Kiln::Text> marks, std::int64_t cells,
                        std::size_t controls, bool oneCellEach) {
  auto n = std::make_shared<Node>();
  n->size = bases.size();
  n->cells = cells;
  n->controls = controls;
  n->oneCellEach = oneCellEach;
  n->bases = std::move(bases);
  if (!std::all_of(marks.begin(), marks.end(), [](const Kiln::Text &m) { return m.empty(); }))
    n->marks = std::move(marks);
  return n;
}

// The cells and the graphemes holding a control character among the
// graphemes [from, to) of a leaf.
std::pair<std::int64_t, std::size_t> countsOf(const Node &leaf, std::size_t from, std::size_t to) {
  std::pair<std::int64_t, std::size_t> c{0, 0};
  if (leaf.oneCellEach)
    c.first = std::int64_t(to - from);
  else
    for (std::size_t i = from; i < to; ++i)
      c.first += cellsOf(leaf.bases[i]);
  c.second = controlsIn(leaf, from, to);
  return c;
}

NodePtr makeLeaf(std::u32string_view bases, std::vector<Kiln::Text> marks) {
  std::int64_t cells = 0;
  std::size_t controls = 0;
  bool oneCellEach = true;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const std::int64_t w = cellsOf(bases[i]);
    cells += w;
    oneCellEach = oneCellEach && w == 1;
    controls +=
        isControlChar(bases[i]) ||
                (!marks.empty() && std::any_of(marks[i].begin(), marks[i].end(), isControlChar))
            ? 1
            : 0;
  }
  return makeCountedLeaf(Bases(bases), std::move(marks), cells, controls, oneCellEach);
}

NodePtr makeInner(NodePtr l, NodePtr r) {
  auto n = std::make_shared<Node>();
  n->size = l->size + r->size;
  n->cells = l->cells + r->cells;
  n->controls = l->controls + r->controls;
  n->height = std::max(l->height, r->height) + 1;
  n->left = std::move(l);
  n->right = std::move(r);
  return n;
}

// The graphemes [from, to) of a leaf as a leaf of their own. Its counts
// are the leaf's less those of the graphemes left out where these are
// fewer, so a step of the cursor counts one grapheme, not the leaf.
NodePtr leafRun(const Node &leaf, std::size_t from, std::size_t to) {
  if (from == 0 && to == leaf.size)
    return nullptr; // the caller keeps the leaf itself
  std::pair<std::int64_t, std::size_t> c;
  if (2 * (to - from) <= leaf.size) {
    c = countsOf(leaf, from, to);
  } else {
    const auto before = countsOf(leaf, 0, from), after = countsOf(leaf, to, leaf.size);
    c = {leaf.cells - before.first - after.first, leaf.controls - before.second - after.second};
  }
  std::vector<Kiln::Text> marks;
  if (!leaf.marks.empty())
    marks.assign(leaf.marks.begin() + std::ptrdiff_t(from),
                 leaf.marks.begin() + std::ptrdiff_t(to));
  return makeCountedLeaf(leaf.bases.slice(from, to), std::move(marks), c.first, c.second,
                         leaf.oneCellEach);
}

NodePtr mergeLeaves(const Node &a, const Node &b) {
  std::vector<Kiln::Text> marks;
  if (!a.marks.empty() || !b.marks.empty()) {
    marks = a.marks.empty() ? std::vector<Kiln::Text>(a.size) : a.marks;
    if (b.marks.empty())
      marks.resize(a.size + b.size);
    else
      marks.insert(marks.end(), b.marks.begin(), b.marks.end());
  }
  return makeCountedLeaf(a.bases + b.bases, std::move(marks), a.cells + b.cells,
                         a.controls + b.controls, a.oneCellEach && b.oneCellEach);
}

NodePtr join(const NodePtr &a, const NodePtr &b);

// l and r under one node, rotated where their heights differ by two.
NodePtr balance(const NodePtr &l, const NodePtr &r) {
  const int hl = height(l), hr = height(r);
  if (hl > hr + 1) {
    if (height(l->left) >= height(l->right))
      return join(l->left, join(l->right, r));
    return join(join(l->left, l->right->left), join(l->right->right, r));
  }
  if (hr > hl + 1) {
    if (height(r->right) >= height(r->left))
      return join(join(l, r->left), r->right);
    return join(join(l, r->left->left), join(r->left->right, r->right));
  }
  return makeInner(l, r);
}

// a followed by b: the smaller tree is hung into the larger one's edge,
// with rotations on the way back up; neighbouring small leaves are merged.
NodePtr join(const NodePtr &a, const NodePtr &b) {
  if (!a)
    return b;
  if (!b)
    return a;
  if (a->height == 0 && b->height == 0 && a->size + b->size <= leafMax)
    return mergeLeaves(*a, *b);
  if (a->height > b->height + 1)
    return balance(a->left, join(a->right, b));
  if (b->height > a->height + 1)
    return balance(join(a, b->left), b->right);
  return makeInner(a, b);
}

// The first n graphemes of a tree.
NodePtr takeN(const NodePtr &t, std::size_t n) {
  if (n == 0)
    return nullptr;
  if (n >= t->size)
    return t;
  if (t->height == 0)
    return leafRun(*t, 0, n);
  const std::size_t l = t->left->size;
  if (n <= l)
    return takeN(t->left, n);
  return join(t->left, takeN(t->right, n - l));
}

// A tree without its first n graphemes.
NodePtr dropN(const NodePtr &t, std::size_t n) {
  if (n == 0)
    return t;
  if (n >= t->size)
    return nullptr;
  if (t->height == 0)
    return leafRun(*t, n, t->size);
  const std::size_t l = t->left->size;
  if (n >= l)
    return dropN(t->right, n - l);
  return join(dropN(t->left, n), t->right);
}

// A balanced tree over leaves given in order: pairs of neighbours joined,
// level by level, so heights differ by one at most.
NodePtr fromLeaves(std::vector<NodePtr> level) {
  if (level.empty())
    return nullptr;
  while (level.size() > 1) {
    std::vector<NodePtr> up;
    up.reserve((level.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < level.size(); i += 2)
      up.push_back(makeInner(level[i], level[i + 1]));
    if (level.size() % 2)
      up.back() = join(up.back(), level.back());
    level = std::move(up);
  }
  return level.front();
}

// The sum over the first p graphemes of a tree of what each counts, from
// the sums its nodes keep (node.*kept) and, in the leaf reached,
// inLeaf(leaf, q): the sum over its first q graphemes.
template <class T, class InLeaf>
T sumBefore(const Node *n, std::size_t p, T Node::*kept, InLeaf inLeaf) {
  T total = 0;
  while (n->height > 0) {
    if (p < n->left->size) {
      n = n->left.get();
    } else {
      total += (*n->left).*kept;
      p -= n->left->size;
      n = n->right.get();
    }
  }
  return total + inLeaf(*n, p);
}

// The cells of the first p graphemes of a tree.
std::int64_t cellsBefore(const Node *n, std::size_t p) {
  return sumBefore(n, p, &Node::cells,
                   [](const Node &leaf, std::size_t q) { return countsOf(leaf, 0, q).first; });
}

// The graphemes holding a control character among the first p of a tree.
std::size_t controlsBefore(const Node *n, std::size_t p) {
  return sumBefore(n, p, &Node::controls,
                   [](const Node &leaf, std::size_t q) { return controlsIn(leaf, 0, q); });
}

// The largest p whose first p graphemes take at most t cells.
std::size_t mostWithin(const Node *n, std::int64_t t) {
  std::size_t base = 0;
  for (;;) {
    if (n->cells <= t)
      return base + n->size;
    if (n->height == 0)
      break;
    if (n->left->cells <= t) {
      t -= n->left->cells;
      base += n->left->size;
      n = n->right.get();
    } else {
      n = n->left.get();
    }
  }
  // Here 0 <= t < n->cells.
  if (n->oneCellEach)
    return base + std::size_t(t);
  std::size_t i = 0;
  for (; i < n->size; ++i) {
    t -= cellsOf(n->bases[i]);
    if (t < 0)
      break;
  }
  return base + i;
}

// The smallest p whose first p graphemes take at least t cells.
std::size_t fewestReaching(const Node *n, std::int64_t t) {
  std::size_t base = 0;
  for (;;) {
    if (t <= 0)
      return base;
    if (n->height == 0)
      break;
    if (n->left->cells >= t) {
      n = n->left.get();
    } else {
      t -= n->left->cells;
      base += n->left->size;
      n = n->right.get();
    }
  }
  if (n->oneCellEach)
    return base + std::min(n->size, std::size_t(t));
  std::size_t i = 0;
  while (t > 0 && i < n->size)
    t -= cellsOf(n->bases[i++]);
  return base + i;
}

// Whether a leaf's counts and flag are those of its graphemes, counted one
// by one (not through the shortcuts that trust them).
bool leafCountsHold(const Node &leaf) {
  std::int64_t cells = 0;
  std::size_t controls = 0;
  bool oneCellEach = true;
  for (std::size_t i = 0; i < leaf.size; ++i) {
    const std::int64_t w = cellsOf(leaf.bases[i]);
    cells += w;
    oneCellEach = oneCellEach && w == 1;
    controls += holdsControl(leaf, i) ? 1 : 0;
  }
  return leaf.cells == cells && leaf.controls == controls && (!leaf.oneCellEach || oneCellEach);
}

bool checkNode(const Node &n) {
  if (n.height == 0)
    return n.size == n.bases.size() && (n.marks.empty() || n.marks.size() == n.size) &&
           n.size <= leafMax && !n.left && !n.right && leafCountsHold(n);
  if (!n.left || !n.right || std::abs(n.left->height - n.right->height) > 1 ||
      n.height != std::max(n.left->height, n.right->height) + 1 ||
      n.size != n.left->size + n.right->size || n.cells != n.left->cells + n.right->cells ||
      n.controls != n.left->controls + n.right->controls)
    return false;
  return checkNode(*n.left) && checkNode(*n.right);
}

} // namespace

struct Access {
  static const NodePtr &root(const GraphemeList &xs) { return xs.root_; }
  static std::size_t off(const GraphemeList &xs) { return xs.off_; }
  static bool rev(const GraphemeList &xs) { return xs.rev_; }
  static GraphemeList make(NodePtr root, std::size_t off, std::size_t len, bool rev) {
    return GraphemeList(std::move(root), off, len, rev);
  }
  static GraphemeList whole(NodePtr root, bool rev) {
    const std::size_t n = root ? root->size : 0;
    return GraphemeList(std::move(root), 0, n, rev);
  }
  // The run of a list as a tree of its own, in the tree's order.
  static NodePtr run(const GraphemeList &xs) {
    if (xs.empty())
      return nullptr;
    if (xs.off_ == 0 && xs.len_ == xs.root_->size)
      return xs.root_;
    return takeN(dropN(xs.root_, xs.off_), xs.len_);
  }
  // The run's graphemes in the other order, as a tree: what the list reads
  // when the tree is read the other way.
  static NodePtr flipped(const GraphemeList &xs) {
    GraphemeBuilder b;
    const GraphemeList fromTheEnd(xs.root_, xs.off_, xs.len_, true);
    forEachPiece(fromTheEnd, [&](const Node &leaf, std::size_t from, std::size_t to) {
      for (std::size_t at = to; at-- > from;) {
        b.push(leaf.bases[at]);
        if (!leaf.marks.empty())
          for (const char32_t m : leaf.marks[at])
            b.addMark(m);
      }
      return true;
    });
    const GraphemeList built = b.finish();
    return built.root_;
  }

  // Calls f(leaf, from, to) for the pieces of leaves that make up the list,
  // in the list's order; [from, to) are indexes in the leaf, to be read
  // backwards when the list is. f returns false to stop.
  template <class F> static void forEachPiece(const GraphemeList &xs, F f) {
    std::size_t done = 0;
    while (done < xs.len_) {
      const std::size_t p = xs.physical(done);
      const auto [leaf, base] = leafAt(xs.root_.get(), p);
      std::size_t from, to;
      if (xs.rev_) {
        from = std::max(base, xs.off_) - base;
        to = p - base + 1;
      } else {
        from = p - base;
        to = std::min(base + leaf->size, xs.off_ + xs.len_) - base;
      }
      done += to - from;
      if (!f(*leaf, from, to))
        return;
    }
  }

  // The subtrees of a's tree that a reads from its grapheme i on (they start
  // there in a's direction) and that lie wholly inside a's first n
  // graphemes, largest first: they lie on the path from the root to the
  // grapheme, so they are found one at a time on the way down, with nothing
  // kept but the place on the path.
  class StartingAt {
  public:
    StartingAt(const GraphemeList &a, std::size_t i, std::size_t n)
        : a_(a), i_(i), n_(n), p_(a.physical(i)), node_(a.root_.get()) {}

    // The next such subtree, or null once there is none.
    const Node *next() {
      while (node_) {
        const Node *node = node_;
        const std::size_t first = a_.rev_ ? base_ + node->size - 1 : base_;
        const bool inside = a_.rev_ ? base_ >= a_.off_ : base_ + node->size <= a_.off_ + a_.len_;
        if (node->height == 0) {
          node_ = nullptr;
        } else if (p_ < base_ + node->left->size) {
          node_ = node->left.get();
        } else {
          base_ += node->left->size;
          node_ = node->right.get();
        }
        if (first == p_ && inside && i_ + node->size <= n_)
          return node;
      }
      return nullptr;
    }

  private:
    const GraphemeList &a_;
    std::size_t i_, n_, p_;
    const Node *node_;
    std::size_t base_ = 0;
  };

  // The largest subtree that both a and b read from their grapheme i on and
  // that lies inside their first n graphemes; 0 when they share none. Both
  // walks give subtrees of strictly falling sizes, so they are merged by
  // size, and the first node met in both is the largest.
  static std::size_t sharedFrom(const GraphemeList &a, const GraphemeList &b, std::size_t i,
                                std::size_t n) {
    StartingAt inA(a, i, n), inB(b, i, n);
    const Node *x = inA.next();
    const Node *y = inB.next();
    while (x && y) {
      if (x == y)
        return x->size;
      if (x->size >= y->size)
        x = inA.next();
      else
        y = inB.next();
    }
    return 0;
  }
};

} // namespace detail

using detail::Access;

GraphemeList::GraphemeList(std::initializer_list<Grapheme> gs)
    : GraphemeList(listFromVector(std::vector<Grapheme>(gs))) {}

void GraphemeBuilder::push(char32_t base) {
  if (bases_.size() == detail::leafMax)
    seal();
  bases_ += base;
  if (!marks_.empty())
    marks_.emplace_back();
}

void GraphemeBuilder::addMark(char32_t mark) {
  if (marks_.empty())
    marks_.resize(bases_.size());
  marks_.back() += mark;
}

void GraphemeBuilder::seal() {
  if (bases_.empty())
    return;
  leaves_.push_back(detail::makeLeaf(bases_, std::move(marks_)));
  bases_.clear();
  marks_.clear();
}

GraphemeList GraphemeBuilder::finish() {
  seal();
  GraphemeList out = Access::whole(detail::fromLeaves(std::move(leaves_)), false);
  leaves_.clear();
  return out;
}

GraphemeList cons(Grapheme g, const GraphemeList &xs) {
  std::vector<Kiln::Text> marks;
  if (!g.combiningChars.empty())
    marks.push_back(std::move(g.combiningChars));
  const detail::NodePtr one =
      detail::makeLeaf(std::u32string_view(&g.gBaseChar, 1), std::move(marks));
  if (Access::rev(xs))
    return Access::whole(detail::join(Access::run(xs), one), true);
  return Access::whole(detail::join(one, Access::run(xs)), false);
}

GraphemeList reverse(const GraphemeList &xs) {
  return Access::make(Access::root(xs), Access::off(xs), xs.size(), !Access::rev(xs));
}

GraphemeList append(const GraphemeList &xs, const GraphemeList &ys) {
  if (xs.empty())
    return ys;
  if (ys.empty())
    return xs;
  // Both runs must read in one direction: the smaller one is turned.
  const bool rev = xs.size() >= ys.size() ? Access::rev(xs) : Access::rev(ys);
  const detail::NodePtr a = Access::rev(xs) == rev ? Access::run(xs) : Access::flipped(xs);
  const detail::NodePtr b = Access::rev(ys) == rev ? Access::run(ys) : Access::flipped(ys);
  return rev ? Access::whole(detail::join(b, a), true) : Access::whole(detail::join(a, b), false);
}

GraphemeList take(std::size_t n, const GraphemeList &xs) {
  if (n >= xs.size())
    return xs;
  if (Access::rev(xs))
    return Access::make(Access::root(xs), Access::off(xs) + xs.size() - n, n, true);
  return Access::make(Access::root(xs), Access::off(xs), n, false);
}

GraphemeList drop(std::size_t n, const GraphemeList &xs) {
  if (n >= xs.size())
    return {};
  if (Access::rev(xs))
    return Access::make(Access::root(xs), Access::off(xs), xs.size() - n, true);
  return Access::make(Access::root(xs), Access::off(xs) + n, xs.size() - n, false);
}

std::size_t commonPrefix(const GraphemeList &a, const GraphemeList &b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0)
    return 0;
  const bool sameWay = Access::rev(a) == Access::rev(b);
  if (sameWay && Access::root(a) == Access::root(b)) {
    // Runs of one tree that start at the same grapheme.
    const bool rev = Access::rev(a);
    if (rev ? Access::off(a) + a.size() == Access::off(b) + b.size()
            : Access::off(a) == Access::off(b))
      return n;
  }
  std::size_t i = 0;
  while (i < n) {
    if (sameWay) {
      // A subtree that both lists read from here on is skipped unread.
      const std::size_t skip = Access::sharedFrom(a, b, i, n);
      if (skip > 0) {
        i += skip;
        continue;
      }
    }
    // Otherwise the graphemes of a's current leaf are compared one by one.
    const GraphemeList ra = drop(i, a), rb = drop(i, b);
    std::size_t k = 0;
    bool differs = false;
    auto ib = rb.begin();
    Access::forEachPiece(ra, [&](const detail::Node &leaf, std::size_t from, std::size_t to) {
      for (std::size_t j = 0; j < to - from && i + k < n; ++j, ++k, ++ib) {
        const std::size_t at = Access::rev(ra) ? to - 1 - j : from + j;
        if (!(leaf.at(at) == *ib)) {
          differs = true;
          break;
        }
      }
      return false; // one leaf at a time
    });
    i += k;
    if (differs)
      return i;
  }
  return n;
}

bool operator==(const GraphemeList &a, const GraphemeList &b) {
  return a.size() == b.size() && (a.sharesWith(b) || commonPrefix(a, b) == a.size());
}

std::int64_t cells(const GraphemeList &xs) {
  if (xs.empty())
    return 0;
  const detail::Node *r = Access::root(xs).get();
  const std::size_t lo = Access::off(xs);
  return detail::cellsBefore(r, lo + xs.size()) - detail::cellsBefore(r, lo);
}

std::size_t controlCount(const GraphemeList &xs) {
  if (xs.empty())
    return 0;
  const detail::Node *r = Access::root(xs).get();
  // A tree without any (the usual line) has none in any run: no leaf is read.
  if (r->controls == 0)
    return 0;
  const std::size_t lo = Access::off(xs);
  return detail::controlsBefore(r, lo + xs.size()) - detail::controlsBefore(r, lo);
}

std::size_t takeCells(std::int64_t w, const GraphemeList &xs) {
  if (xs.empty() || w < 0)
    return 0;
  const detail::Node *r = Access::root(xs).get();
  const std::size_t lo = Access::off(xs), hi = lo + xs.size();
  if (Access::rev(xs)) {
    const std::size_t p = detail::fewestReaching(r, detail::cellsBefore(r, hi) - w);
    return hi - std::max(p, lo);
  }
  const std::size_t p = detail::mostWithin(r, detail::cellsBefore(r, lo) + w);
  return std::min(p, hi) - lo;
}

GraphemeList listFromVector(const std::vector<Grapheme> &gs) {
  GraphemeBuilder b;
  for (const Grapheme &g : gs) {
    b.push(g.gBaseChar);
    for (const char32_t m : g.combiningChars)
      b.addMark(m);
  }
  return b.finish();
}

std::vector<Grapheme> toVector(const GraphemeList &gs) {
  std::vector<Grapheme> out;
  out.reserve(gs.size());
  for (Grapheme g : gs)
    out.push_back(std::move(g));
  return out;
}

Kiln::Text graphemesToString(const GraphemeList &gs) {
  Kiln::Text out;
  out.reserve(gs.size());
  appendGraphemes(out, gs);
  return out;
}

void appendGraphemes(Kiln::Text &out, const GraphemeList &gs) {
  const bool rev = Access::rev(gs);
  Access::forEachPiece(gs, [&](const detail::Node &leaf, std::size_t from, std::size_t to) {
    if (leaf.marks.empty() && !rev) {
      leaf.bases.appendTo(out, from, to);
      return true;
    }
    for (std::size_t j = 0; j < to - from; ++j) {
      const std::size_t at = rev ? to - 1 - j : from + j;
      out += leaf.bases[at];
      if (!leaf.marks.empty())
        out += leaf.marks[at];
    }
    return true;
  });
}

bool wellFormed(const GraphemeList &xs) {
  const detail::NodePtr &r = Access::root(xs);
  if (!r)
    return xs.empty();
  return Access::off(xs) + xs.size() <= r->size && detail::checkNode(*r);
}

std::string showGrapheme(const Grapheme &g) {
  Kiln::Text t(1, g.gBaseChar);
  t += g.combiningChars;
  return Kiln::showLitString(t);
}

} // namespace System::Console::Pelorin::Graphemes
