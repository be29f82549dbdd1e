// The nodes behind an Html value.
//
// An Html is a handle to an immutable node, or null for noHtml. A node is one
// element, the join of two non-empty fragments, or a sequence of two or more
// non-empty fragments; no node is ever empty. Joining makes one node that
// shares both sides, so a fragment is a tree (a DAG when parts are reused)
// whose leaves are its elements, in order.
//
// Every walk over nodes uses an explicit stack, and a node that is destroyed
// hands the children it alone owns to a loop first, so neither a long join
// nor a deep nesting of elements costs stack depth.
#pragma once

#include <Text/XHtml/Internals.hpp>

#include <memory>
#include <vector>

namespace Text::XHtml::Internals::detail {

enum class NodeKind : unsigned char { Element, Join, Sequence };

struct HtmlNode {
  explicit HtmlNode(NodeKind k) noexcept : kind(k) {}
  HtmlNode(const HtmlNode &) = delete;
  HtmlNode &operator=(const HtmlNode &) = delete;
  const NodeKind kind;
};

struct ElementNode final : HtmlNode {
  explicit ElementNode(HtmlElement e) : HtmlNode(NodeKind::Element), element(std::move(e)) {}
  ~ElementNode();
  HtmlElement element;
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

inline const ElementNode &asElement(const HtmlNode &n) {
  return static_cast<const ElementNode &>(n);
}
inline const JoinNode &asJoin(const HtmlNode &n) {
  return static_cast<const JoinNode &>(n);
}
inline const SequenceNode &asSequence(const HtmlNode &n) {
  return static_cast<const SequenceNode &>(n);
}

// A fragment of one element.
inline Html elementHtml(HtmlElement e) {
  return Access::make<ElementNode>(std::move(e));
}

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
      case NodeKind::Element:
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
