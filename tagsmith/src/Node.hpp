// The nodes behind an Html value.
//
// An Html is a handle to an immutable node, or null for noHtml. A node is one
// text element, one tag element, the join of two non-empty fragments, or a
// sequence of two or more non-empty fragments; no node is ever empty.
// Joining makes one node that shares both sides, so a fragment is a tree (a
// DAG when parts are reused) whose leaves are its elements, in order.
//
// A node holds its texts in the form the renderers write: ASCII bytes when
// every code point is below 128 (escaped text always is), else the code
// points. A tag keeps its name and its attributes, each as ` name="value"`,
// in one text, so that its start tag is that text between "<" and ">"; the
// sizes of the attributes' names and values are kept beside it where that
// text does not tell them, so the HtmlTag it was made from can be given back.
//
// Every walk over nodes uses an explicit stack, and a node that is destroyed
// hands the children it alone owns to a loop first, so neither a long join
// nor a deep nesting of elements costs stack depth.
#pragma once

#include <Text/XHtml/Internals.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Text::XHtml::Internals::detail {

// A text as a node holds it: ASCII bytes, or the code points when one of
// them is 128 or more.
class Stored {
public:
  static constexpr std::size_t all = std::size_t(-1);
  explicit Stored(std::string ascii) noexcept : ascii_(std::move(ascii)) {}
  explicit Stored(Kiln::Text codePoints)
      : wide_(std::make_unique<const Kiln::Text>(std::move(codePoints))) {}

  bool isAscii() const noexcept { return wide_ == nullptr; }
  std::size_t size() const noexcept { return wide_ ? wide_->size() : ascii_.size(); }
  // The first n characters (all when there are fewer) of the ASCII form, or
  // of the code points; the other form is empty.
  std::string_view ascii(std::size_t n = all) const noexcept {
    return {ascii_.data(), n < ascii_.size() ? n : ascii_.size()};
  }
  Kiln::TextView codePoints(std::size_t n = all) const noexcept {
    if (!wide_)
      return {};
    return {wide_->data(), n < wide_->size() ? n : wide_->size()};
  }
  // The first n code points as a text.
  Kiln::Text text(std::size_t n = all) const;

private:
  std::string ascii_;
  std::unique_ptr<const Kiln::Text> wide_;
};

Stored storedOf(Kiln::TextView s);

enum class NodeKind : unsigned char { Text, Tag, Join, Sequence };

struct HtmlNode {
  explicit HtmlNode(NodeKind k) noexcept : kind(k) {}
  HtmlNode(const HtmlNode &) = delete;
  HtmlNode &operator=(const HtmlNode &) = delete;
  const NodeKind kind;
};

struct TextNode final : HtmlNode {
  explicit TextNode(Stored s) : HtmlNode(NodeKind::Text), text(std::move(s)) {}
  Stored text;
};

struct TagNode final : HtmlNode {
  TagNode(Stored m, std::uint32_t n, std::vector<std::uint32_t> sizes, Html c);
  ~TagNode();
  // Written as one self-closing tag: no content and a name of validHtmlITags.
  bool selfClosing;
  // The markup holds a line feed (which the pretty layout drops).
  bool lineFeeds;
  // The size of the name at the start of markup, in code points.
  std::uint32_t nameSize;
  // The name, then every attribute as ` name="value"`.
  Stored markup;
  Html content;

  // The sizes of each attribute's name and value, in code points, in order;
  // none when every attribute is plain (its markup tells them).
  std::span<const std::uint32_t> attrSizes() const noexcept {
    if (!sizes_)
      return {};
    return {sizes_.get() + 1, sizes_[0]};
  }

private:
  // The number of sizes, then the sizes; null for none.
  std::unique_ptr<std::uint32_t[]> sizes_;
};

struct JoinNode final : HtmlNode {
  JoinNode(Html a, Html b) : HtmlNode(NodeKind::Join), first(std::move(a)), second(std::move(b)) {}
  ~JoinNode();
  Html first;
  Html second;
};

struct SequenceNode final : HtmlNode {
  explicit SequenceNode(std::vector<Html> ps)
      : HtmlNode(NodeKind::Sequence), parts(std::move(ps)) {}
  ~SequenceNode();
  std::vector<Html> parts;
};

struct Access {
  static const HtmlNode *node(const Html &h) noexcept { return h.node_.get(); }
  static std::shared_ptr<const HtmlNode> &handle(Html &h) noexcept { return h.node_; }
  template <class N, class... A> static Html make(A &&...args) {
    Html h;
    h.node_ = std::make_shared<N>(std::forward<A>(args)...);
    return h;
  }
};

inline const TextNode &asText(const HtmlNode &n) {
  return static_cast<const TextNode &>(n);
}
inline const TagNode &asTag(const HtmlNode &n) {
  return static_cast<const TagNode &>(n);
}
inline const JoinNode &asJoin(const HtmlNode &n) {
  return static_cast<const JoinNode &>(n);
}
inline const SequenceNode &asSequence(const HtmlNode &n) {
  return static_cast<const SequenceNode &>(n);
}

// A fragment of one element.
Html elementHtml(const HtmlElement &e);
// A fragment of one text element holding this text (not empty).
Html textHtml(Stored text);
// The element a text or tag node holds.
HtmlElement elementOf(const HtmlNode &n);

// Visits the top-level elements of a fragment in order; each is returned as
// the one-element fragment that holds it, so it can be shared.
class TopLevelElements {
public:
  explicit TopLevelElements(const Html &h) { push(h); }
  // The next element's fragment, or nullptr after the last.
  const Html *next() {
    while (!stack_.empty()) {
      const Html *h = stack_.back();
      stack_.pop_back();
      const HtmlNode &n = *Access::node(*h);
      switch (n.kind) {
      case NodeKind::Text:
      case NodeKind::Tag:
        return h;
      case NodeKind::Join:
        push(asJoin(n).second);
        push(asJoin(n).first);
        break;
      case NodeKind::Sequence: {
        const auto &ps = asSequence(n).parts;
        for (auto it = ps.rbegin(); it != ps.rend(); ++it)
          push(*it);
        break;
      }
      }
    }
    return nullptr;
  }

private:
  void push(const Html &h) {
    if (Access::node(h))
      stack_.push_back(&h);
  }
  std::vector<const Html *> stack_;
};

} // namespace Text::XHtml::Internals::detail
