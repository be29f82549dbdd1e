// The debug view: trees of a document's elements laid out as coloured
// tables. Trees are built, laid out and destroyed with explicit stacks, so a
// deep document costs no stack depth.
#include <Text/XHtml/Debug.hpp>
#include <Text/XHtml/Extras.hpp>
#include <Text/XHtml/Strict/Attributes.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <variant>

namespace Text::XHtml::Debug {

namespace A = Strict::Attributes;
using Internals::HtmlAttr;
using Internals::HtmlElement;
using Internals::HtmlTag;
using Internals::tag;
using Table::HtmlTable;

// ---------------------------------------------------------------------------
// Trees

struct HtmlTree::Rep {
  explicit Rep(HtmlLeaf l) : alt(std::move(l)) {}
  explicit Rep(HtmlNode n) : alt(std::move(n)) {}
  Rep(const Rep &) = delete;
  Rep &operator=(const Rep &) = delete;

  // Children owned by this tree alone are taken apart in a loop: each hands
  // over its own children before it dies.
  ~Rep() {
    std::vector<std::shared_ptr<const Rep>> work;
    // Queues just the child nodes that this tree alone holds. The count test comes first because a
    // handle already moved from is null, counts 0 and must not be dereferenced. Leaves and shared
    // subtrees stay behind for the ordinary destruction of the vector.
    const auto take = [&work](Rep &r) {
      if (auto *n = std::get_if<HtmlNode>(&r.alt))
        for (HtmlTree &c : n->children)
          if (auto &p = handle(c); p.use_count() == 1 && std::holds_alternative<HtmlNode>(p->alt))
            work.push_back(std::move(p));
    };
    take(*this);
    while (!work.empty()) {
      std::shared_ptr<const Rep> p = std::move(work.back());
      work.pop_back();
      // With its own children moved to the queue first, p dies at the end of this turn without a
      // nested destructor call for each level of a long chain.
      if (p.use_count() == 1)
        take(const_cast<Rep &>(*p)); // created non-const; about to be destroyed
    }
  }

  // Gives the tree's own pointer by reference, so that the destructor can move it out and leave
  // null behind.
  static std::shared_ptr<const Rep> &handle(HtmlTree &t);

  std::variant<HtmlLeaf, HtmlNode> alt;
};

std::shared_ptr<const HtmlTree::Rep> &HtmlTree::Rep::handle(HtmlTree &t) {
  return t.rep_;
}

HtmlTree::HtmlTree(HtmlLeaf leaf) : rep_(std::make_shared<Rep>(std::move(leaf))) {}
HtmlTree::HtmlTree(HtmlNode node) : rep_(std::make_shared<Rep>(std::move(node))) {}

// Null when the tree is a node; exactly one of leaf and node gives a pointer, and it points into
// the shared Rep, so it must not outlive the last owner.
const HtmlLeaf *HtmlTree::leaf() const noexcept {
  return std::get_if<HtmlLeaf>(&rep_->alt);
}
const HtmlNode *HtmlTree::node() const noexcept {
  return std::get_if<HtmlNode>(&rep_->alt);
}

// ---------------------------------------------------------------------------
// Colour lists

ColorList::ColorList(std::vector<Kiln::Text> colors)
    : data_(std::make_shared<Data>(Data{std::move(colors), {}})) {}

ColorList::ColorList(std::initializer_list<Kiln::Text> colors)
    : ColorList(std::vector<Kiln::Text>(colors)) {}

// The prefix is used up once, then the period repeats without end: prefix {a} and period {b, c}
// give a, b, c, b, c and so on. An empty period leaves a finite list.
ColorList ColorList::cycle(std::vector<Kiln::Text> prefix, std::vector<Kiln::Text> period) {
  ColorList l;
  l.data_ = std::make_shared<Data>(Data{std::move(prefix), std::move(period)});
  return l;
}

// A list with a period never becomes empty, since its position wraps.
bool ColorList::empty() const noexcept {
  return !data_ || (pos_ >= data_->prefix.size() && data_->period.empty());
}

// The list must not be empty. The period is indexed without a modulo because tail keeps the
// position below the two sizes together.
const Kiln::Text &ColorList::head() const {
  const std::size_t n = data_->prefix.size();
  return pos_ < n ? data_->prefix[pos_] : data_->period[pos_ - n];
}

// Shares the colours and moves just the position. With a prefix of 1 and a period of 4, position 4
// steps to 1 + (5 - 1) % 4 = 1, the first colour of the period.
ColorList ColorList::tail() const {
  ColorList l = *this;
  const std::size_t n = data_->prefix.size();
  const std::size_t m = data_->period.size();
  // Inside the period the position wraps around, so it stays below n + m.
  l.pos_ = pos_ + 1 >= n + m && m > 0 ? n + (pos_ + 1 - n) % m : pos_ + 1;
  return l;
}

// Tells whether every colour still to come is c in an endless list. The whole period is checked
// wherever the position stands, since all of it comes round again; min keeps the start inside the
// prefix once that is used up.
bool ColorList::onlyRepeats(Kiln::TextView c) const noexcept {
  if (!data_ || data_->period.empty())
    return false;
  const auto &pre = data_->prefix;
  const auto same = [c](const Kiln::Text &x) { return x == c; };
  return std::all_of(pre.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, pre.size())),
                     pre.end(), same) &&
         std::all_of(data_->period.begin(), data_->period.end(), same);
}

const ColorList treeColors = ColorList::cycle({}, {U"#88ccff", U"#ffffaa", U"#ffaaff", U"#ccffff"});

// ---------------------------------------------------------------------------
// Layout

HtmlAttr bgcolor_(Kiln::TextView color) {
  Kiln::Text s = U"background-color:";
  s += color;
  return A::thestyle(s);
}

Html xsmallFont(const Html &h) {
  return Internals::addAttrs(tag(U"span", h), {A::thestyle(U"font-size:x-small")});
}

namespace {

[[noreturn]] void impossible() {
  throw Kiln::ErrorCall("The imposible happens");
}

Html td(std::vector<HtmlAttr> attrs, const Html &content) {
  return Internals::addAttrs(tag(U"td", content), std::move(attrs));
}

// The colour lists of a node's first `wanted` children: the suffixes of the
// list after the node's colour c that are empty or do not start with c.
std::vector<ColorList> childColors(const ColorList &colors, std::size_t wanted) {
  const Kiln::Text &c = colors.head();
  // For the endless list a, b, c, d and four children, the suffixes start with b, c, d and, after
  // a is skipped, b again.
  std::vector<ColorList> out;
  ColorList s = colors.tail();
  while (out.size() < wanted) {
    // A finite list ends here with one empty suffix, so fewer than `wanted` may come back;
    // treeHtml_ lays out just as many children as there are suffixes.
    if (s.empty()) {
      out.push_back(s);
      break;
    }
    // Without this test an endless rest made of c alone would keep the loop running forever, as no
    // suffix would qualify.
    if (s.onlyRepeats(c))
      impossible();
    if (s.head() != c)
      out.push_back(s);
    s = s.tail();
  }
  return out;
}

// Stacks the opening cell, a middle band and the closing cell, all in the node's colour; the
// narrow bar left of the children joins the two ends. A node with neither children nor closing is
// the opening cell alone.
HtmlTable nodeTable(const ColorList &colors, const HtmlNode &n, std::vector<HtmlTable> children) {
  const Kiln::Text &c = colors.head();
  const HtmlTable hd = Table::cell(td({bgcolor_(c)}, n.opening));
  if (children.empty() && Internals::isNoHtml(n.closing))
    return hd;
  const HtmlTable tl = Table::cell(td({bgcolor_(c)}, n.closing));
  const Html bar = td({bgcolor_(c), A::width(U"10")}, Extras::spaceHtml);
  const HtmlTable beside =
      children.empty() ? Table::beside(bar, td({bgcolor_(colors.tail().head())}, Extras::spaceHtml))
                       : Table::beside(bar, Table::detail::abovesOf(children));
  return Table::above(hd, Table::above(beside, tl));
}

} // namespace

// Walks the tree depth first. A frame enters its children one by one, gathers their tables in
// order, and then builds its own table and hands it to the frame below, or to the result if it was
// the last.
HtmlTable treeHtml_(const ColorList &colors, const HtmlTree &tree) {
  struct Frame {
    const HtmlTree *tree;
    ColorList colors;
    std::vector<ColorList> childColors; // for the children laid out
    std::vector<HtmlTable> done;        // their tables so far
  };
  std::vector<Frame> stack;
  std::optional<HtmlTable> result;
  // The table is taken by value because pop_back destroys the frame whose parts it was built from.
  const auto deliver = [&](HtmlTable t) {
    stack.pop_back();
    if (stack.empty())
      result = std::move(t);
    else
      stack.back().done.push_back(std::move(t));
  };
  const auto enter = [&](const HtmlTree *t, ColorList cs) {
    Frame f{t, std::move(cs), {}, {}};
    if (const HtmlNode *n = t->node()) {
      // A node needs its own colour and the next one, which nodeTable reads for the filler cell. A
      // leaf needs none, so an empty suffix will do for it.
      if (f.colors.empty() || f.colors.tail().empty())
        impossible();
      if (!n->children.empty())
        f.childColors = childColors(f.colors, n->children.size());
    }
    stack.push_back(std::move(f));
  };
  enter(&tree, colors);
  while (!result) {
    // Taken anew each turn, since enter may reallocate the stack and deliver pops it.
    Frame &f = stack.back();
    if (const HtmlLeaf *l = f.tree->leaf()) {
      deliver(Table::cell(td({A::width(U"100%")}, tag(U"b", l->html))));
    } else if (f.done.size() < f.childColors.size()) {
      const std::size_t i = f.done.size();
      enter(&f.tree->node()->children[i], f.childColors[i]);
    } else {
      deliver(nodeTable(f.colors, *f.tree->node(), std::move(f.done)));
    }
  }
  return *result;
}

Html treeHtml(const ColorList &colors, const HtmlTree &tree) {
  return Internals::addAttrs(tag(U"table", Table::renderTable(treeHtml_(colors, tree))),
                             {Internals::intAttr(U"border", 0),
                              Internals::intAttr(U"cellpadding", 0),
                              Internals::intAttr(U"cellspacing", 2)});
}

// ---------------------------------------------------------------------------
// Debugging fragment

namespace {

// The lines of a text split at line feeds; a final line feed adds no empty
// line, and the empty text has none.
std::vector<Kiln::Text> lines(Kiln::TextView s) {
  std::vector<Kiln::Text> out;
  while (!s.empty()) {
    const std::size_t lf = s.find(U'\n');
    out.emplace_back(s.substr(0, lf));
    // At npos, lf + 1 would wrap to 0 and the loop would never end. The text "a", line feed, line
    // feed, "b" gives "a", "" and "b".
    s.remove_prefix(lf == Kiln::TextView::npos ? s.size() : lf + 1);
  }
  return out;
}

// "<", the name, two spaces and the attributes' text forms separated by
// spaces (when there are any), ">"; escaped, in small type.
Html header(const HtmlTag &t) {
  Kiln::Text s = U"<";
  s += t.markupTag;
  for (std::size_t i = 0; i < t.markupAttrs.size(); ++i) {
    s += i == 0 ? U"  " : U" ";
    s += Kiln::fromUtf8(Kiln::show(t.markupAttrs[i]));
  }
  s += U'>';
  return xsmallFont(Internals::toHtml(s));
}

Html footer(const HtmlTag &t) {
  return xsmallFont(Internals::toHtml(U"</" + t.markupTag + U">"));
}

// The trees of a fragment's top-level elements, built bottom-up.
std::vector<HtmlTree> trees(const Html &h) {
  struct Frame {
    // Points into the elements of the frame below. When the stack grows, frames are moved and that
    // vector keeps its buffer, so the pointer stays valid; copying frames would break it.
    const HtmlTag *tag; // nullptr for the fragment itself
    std::vector<HtmlElement> elements;
    std::vector<HtmlTree> done;
  };
  std::vector<Frame> stack;
  stack.push_back({nullptr, Internals::getHtmlElements(h), {}});
  while (true) {
    Frame &f = stack.back();
    // One tree is made per element, so the size of done is also the index of the next element. The
    // node must be built before the pop, as its parts lie in f.
    if (f.done.size() == f.elements.size()) {
      if (!f.tag)
        return std::move(f.done);
      HtmlTree t = HtmlNode{header(*f.tag), std::move(f.done), footer(*f.tag)};
      stack.pop_back();
      stack.back().done.push_back(std::move(t));
      continue;
    }
    const HtmlElement &e = f.elements[f.done.size()];
    if (const auto *s = std::get_if<Internals::HtmlString>(&e)) {
      // The leading space gives even an empty text some content in its cell.
      f.done.push_back(HtmlLeaf{Extras::spaceHtml + Extras::linesToHtml(lines(s->text))});
    } else {
      const auto &t = std::get<HtmlTag>(e);
      // An element without content gets no closing, which nodeTable shows as a single cell.
      if (Internals::isNoHtml(t.markupContent))
        f.done.push_back(HtmlNode{header(t), {}, Internals::noHtml});
      else
        stack.push_back({&t, Internals::getHtmlElements(t.markupContent), {}});
    }
  }
}

} // namespace

namespace detail {

Html debugOf(const Html &h) {
  const Html heading = Internals::addAttrs(
      tag(U"th", Internals::addAttrs(tag(U"span", Internals::toHtml(U"Debugging Output")),
                                     {A::thestyle(U"text-decoration:underline")})),
      {A::thestyle(U"background-color:#008888")});
  // Each top-level tree is converted by itself and the results are joined in this one cell below
  // the heading.
  const Html body = tag(U"td", Internals::toHtmlFromList(trees(h)));
  return Internals::addAttrs(tag(U"table", Table::renderTable(Table::above(heading, body))),
                             {Internals::intAttr(U"border", 0)});
}

} // namespace detail

} // namespace Text::XHtml::Debug
