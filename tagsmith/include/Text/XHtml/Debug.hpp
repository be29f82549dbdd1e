// A picture of a document's structure made of nested coloured table cells:
// every tag element becomes a box whose coloured header shows its opening
// tag, whose coloured bar on the left holds its children one above the
// other, and whose footer shows its closing tag; text becomes a plain cell.
// debugHtml wraps the picture in a small fragment with a heading.
//
// The layout uses width attributes on td elements, which only the
// Transitional flavour allows: render a debug view with Transitional.
//
// A node needs two colours: its own, and a second for the spacer under a
// childless node with a footer. Its children take the suffixes of the list
// after its own colour that do not start with it (and the empty suffix of a
// finite list); children beyond those are left out. A node with fewer than
// two colours raises the ErrorCall "The imposible happens"; so does a node
// whose list runs on endlessly with no colour other than its own left for a
// child, where the search for one would never end.
#pragma once

#include <Text/XHtml/Internals.hpp>
#include <Text/XHtml/Table.hpp>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Text::XHtml::Debug {

using Internals::Html;

class HtmlTree;

// Content shown as a leaf.
struct HtmlLeaf {
  Html html;
};

// An element: the opening shown in the header, the children, and the
// closing shown in the footer (noHtml when there is none).
struct HtmlNode {
  Html opening;
  std::vector<HtmlTree> children;
  Html closing;
};

// A leaf or a node. Copying shares the tree; a tree of any depth is
// destroyed without recursion.
class TAGSMITH_EXPORT HtmlTree {
public:
  HtmlTree(HtmlLeaf leaf);
  HtmlTree(HtmlNode node);
  // The alternative held, or nullptr.
  const HtmlLeaf *leaf() const noexcept;
  const HtmlNode *node() const noexcept;

  struct Rep;

private:
  std::shared_ptr<const Rep> rep_;
};

// A list of colour texts: finite, or a finite prefix followed by a period
// repeated without end. Copying shares it.
class TAGSMITH_EXPORT ColorList {
public:
  // The empty list.
  ColorList() = default;
  // The finite list of these colours.
  ColorList(std::vector<Kiln::Text> colors);
  ColorList(std::initializer_list<Kiln::Text> colors);
  // The prefix, then the period over and over (an empty period: the prefix
  // alone).
  static ColorList cycle(std::vector<Kiln::Text> prefix, std::vector<Kiln::Text> period);

  bool empty() const noexcept;
  // Precondition: not empty.
  const Kiln::Text &head() const;
  // Precondition: not empty.
  ColorList tail() const;
  // True when from here on the list is endless and holds no colour but c.
  bool onlyRepeats(Kiln::TextView c) const noexcept;

private:
  struct Data {
    std::vector<Kiln::Text> prefix;
    std::vector<Kiln::Text> period;
  };
  std::shared_ptr<const Data> data_;
  std::size_t pos_ = 0;
};

// "#88ccff", "#ffffaa", "#ffaaff", "#ccffff", over and over.
TAGSMITH_EXPORT extern const ColorList treeColors;

// "style" with "background-color:" and the colour.
TAGSMITH_EXPORT Internals::HtmlAttr bgcolor_(Kiln::TextView color);
// The content inside a "span" with "style" "font-size:x-small".
TAGSMITH_EXPORT Html xsmallFont(const Html &h);

// The layout of the tree as a composable table.
TAGSMITH_EXPORT Table::HtmlTable treeHtml_(const ColorList &colors, const HtmlTree &tree);
// One "table" (border 0, cellpadding 0, cellspacing 2) holding the rows of
// treeHtml_.
TAGSMITH_EXPORT Html treeHtml(const ColorList &colors, const HtmlTree &tree);

namespace detail {
TAGSMITH_EXPORT Html debugOf(const Html &h);
}
// The debugging fragment of a value: a table with the heading "Debugging
// Output" above one tree table per top-level element.
template <Internals::HasHTML T> Html debugHtml(const T &x) {
  return detail::debugOf(Internals::toHtml(x));
}

using Internals::operator+;
using Internals::operator<<;

} // namespace Text::XHtml::Debug

namespace Text::XHtml::Internals {
template <> struct HTML<Debug::HtmlTree> {
  static Html toHtml(const Debug::HtmlTree &t) { return Debug::treeHtml(Debug::treeColors, t); }
};
template <> inline constexpr bool isMarkup<Debug::HtmlTree> = true;
} // namespace Text::XHtml::Internals
