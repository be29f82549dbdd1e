// The nodes behind an Html value.
//
// An Html is a handle to an immutable node, or null for noHtml. A node is one
// text element, one tag element, the join of two non-empty fragments, or a
// sequence of two or more non-empty fragments; no node is ever empty.
// Joining makes one node that shares both sides, so a fragment is a tree (a
// DAG when parts are reused) whose leaves are its elements, in order.
//
// A node is one block of memory: its count of handles, its kind, its
// fields, and then its text (a text element's text, a tag's markup) or a
// sequence's handles, so reading a node touches one block and a text costs
// no block of its own. A node holds its texts in the form the renderers
// write: ASCII bytes when every code point is below 128 (escaped text always
// is), else the code points. A tag keeps its name and its attributes, each
// as ` name="value"`, in one text, held between "<" and ">" and followed by
// "</", the name and ">", so that each of its compact tags is one piece to
// copy and a tag of the other layouts begins with a prefix of one; the sizes
// of the attributes' names and values are kept beside it where that text
// does not tell them, so the HtmlTag it was made from can be given back.
//
// Every walk over nodes uses an explicit stack, and freeing a node hands the
// children whose last handle it held to a loop, so neither a long join nor a
// deep nesting of elements costs stack depth.
#pragma once

#include <Text/XHtml/Internals.hpp>

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace Text::XHtml::Internals::detail {

// A text as a node holds it: ASCII bytes, or the code points when one of
// them is 128 or more. It refers to characters it does not own: those in
// its node, or those of a text being put into one.
class Stored {
public:
  static constexpr std::size_t all = std::size_t(-1);
  explicit Stored(std::string_view ascii) noexcept
      : data_(ascii.data()), asciiSize_(ascii.size()), wideSize_(0) {}
  // Code points of which one at least is 128 or more.
  explicit Stored(Kiln::TextView codePoints) noexcept
      : data_(codePoints.data()), asciiSize_(0), wideSize_(codePoints.size()) {}

  bool isAscii() const noexcept { return wideSize_ == 0; }
  std::size_t size() const noexcept { return asciiSize_ + wideSize_; }
  // The first n characters (all when there are fewer) of the ASCII form, or
  // of the code points; the other form is empty.
  std::string_view ascii(std::size_t n = all) const noexcept {
    return {static_cast<const char *>(data_), n < asciiSize_ ? n : asciiSize_};
  }
  Kiln::TextView codePoints(std::size_t n = all) const noexcept {
    return {static_cast<const char32_t *>(data_), n < wideSize_ ? n : wideSize_};
  }
  // The first n code points as a text.
  Kiln::Text text(std::size_t n = all) const;
  // The size of its characters in bytes.
  std::size_t bytes() const noexcept { return asciiSize_ + sizeof(char32_t) * wideSize_; }
  // The same text with its characters copied to at (bytes() of room).
  Stored copiedTo(void *at) const noexcept;

private:
  const void *data_;
  std::size_t asciiSize_;
  std::size_t wideSize_;
};

// A text being put into a node, in the form the node will hold.
class StoredText {
public:
  explicit StoredText(std::string ascii) noexcept : ascii_(std::move(ascii)) {}
  explicit StoredText(Kiln::Text codePoints) : wide_(std::move(codePoints)) {}
  Stored view() const noexcept { return wide_.empty() ? Stored(ascii_) : Stored(wide_); }

private:
  std::string ascii_;
  Kiln::Text wide_;
};

enum class NodeKind : unsigned char { Text, Tag, Join, Sequence };

// Nodes are made by makeNode and freed by destroy, never copied.
struct HtmlNode : Counted {
  HtmlNode(NodeKind k, std::uint64_t compact) noexcept : kind(k), compactSize(compact) {}
  HtmlNode(const HtmlNode &) = delete;
  HtmlNode &operator=(const HtmlNode &) = delete;
  const NodeKind kind;
  // The size of the fragment's compact rendering in UTF-8 (the largest
  // value when it does not fit), which a renderer reserves at once.
  const std::uint64_t compactSize;
};

// The size of a stored text in UTF-8, as the renderers encode it.
std::uint64_t utf8Size(Stored s) noexcept;
// a + b, or the largest value when that does not fit.
inline std::uint64_t addSizes(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t sum = a + b;
  return sum < a ? std::uint64_t(-1) : sum;
}
inline std::uint64_t compactSizeOf(const Html &h) noexcept;

// The lines of a fragment's pretty rendering at depth 0 and the sum of
// their depths, each the largest value when it does not fit (and then
// unknown). The pretty rendering is the compact one with, on each line, a
// prefix of three spaces a level and a line feed, less the line feeds that
// the markup of its tags holds: at most that size, and exactly when no tag
// holds one.
struct PrettyLines {
  std::uint32_t count = 0;
  std::uint32_t depths = 0;
  static constexpr std::uint32_t unknown = std::uint32_t(-1);
  bool known() const noexcept { return count != unknown && depths != unknown; }
};
inline std::uint32_t addCounts(std::uint32_t a, std::uint32_t b) noexcept {
  const std::uint32_t sum = a + b;
  return sum < a ? PrettyLines::unknown : sum;
}
inline PrettyLines operator+(PrettyLines a, PrettyLines b) noexcept {
  return {addCounts(a.count, b.count), addCounts(a.depths, b.depths)};
}
// The lines of a fragment one level deeper.
inline PrettyLines nested(PrettyLines a) noexcept {
  return {a.count, addCounts(a.depths, a.count)};
}
inline PrettyLines prettyLinesOf(const Html &h) noexcept;

// Where the characters or parts that follow a node of type N begin.
template <class N> void *after(N *n) noexcept {
  static_assert(sizeof(N) % alignof(Html) == 0 && alignof(Html) >= alignof(char32_t));
  return reinterpret_cast<char *>(n) + sizeof(N);
}
template <class N> const void *after(const N *n) noexcept {
  return after(const_cast<N *>(n));
}

struct TextNode final : HtmlNode {
  explicit TextNode(Stored s) noexcept
      : HtmlNode(NodeKind::Text, utf8Size(s)), text(s.copiedTo(after(this))) {}
  const Stored text;
};

struct TagNode final : HtmlNode {
  TagNode(Stored m, std::uint32_t n, std::vector<std::uint32_t> sizes, Html c, bool closes);
  // Written as one self-closing tag: no content and a name of validHtmlITags.
  bool selfClosing;
  // The markup holds a line feed (which the pretty layout drops).
  bool lineFeeds;

private:
  bool ascii_;
  bool keepsSizes_;

public:
  // The size of the name at the start of markup, in code points.
  std::uint32_t nameSize;

private:
  std::size_t markupSize_;

public:
  Html content;
  // Its start and end tag (or its one self-closing tag), and its content a
  // level deeper.
  PrettyLines lines;

  // The name, then every attribute as ` name="value"`. It is held after the
  // node between "<" and ">", followed by "</", the name and ">": the start
  // and end tags of the compact layout, each copied whole.
  Stored markup() const noexcept { return held(1, markupSize_); }
  // "<" markup ">", and "</" name ">".
  Stored startTag() const noexcept { return held(0, markupSize_ + 2); }
  Stored endTag() const noexcept { return held(markupSize_ + 2, nameSize + 3); }
  // The characters held after the node, as ASCII bytes or else as code
  // points: "<" markup ">" "</" name ">". The renderers read them as they
  // are, without a Stored for each piece.
  bool holdsAscii() const noexcept { return ascii_; }
  std::size_t markupSize() const noexcept { return markupSize_; }
  const char *heldAscii() const noexcept { return static_cast<const char *>(after(this)); }
  const char32_t *heldCodePoints() const noexcept {
    return static_cast<const char32_t *>(after(this));
  }
  // What a node of markup m, whose name is its first n code points, and
  // with this many attribute sizes kept, holds after it, in bytes.
  static std::size_t heldBytes(Stored m, std::size_t n, std::size_t sizes) noexcept {
    const std::size_t chars = m.bytes() + (m.isAscii() ? 1 : sizeof(char32_t)) * (n + 5);
    return sizes == 0 ? chars : sizesAt(chars) + sizeof(std::uint32_t) * (sizes + 1);
  }

  // The sizes of each attribute's name and value, in code points, in order;
  // none when every attribute is plain (its markup tells them). They are
  // held after the characters: their number, then the sizes.
  std::span<const std::uint32_t> attrSizes() const noexcept {
    if (!keepsSizes_)
      return {};
    const auto *at = reinterpret_cast<const std::uint32_t *>(
        static_cast<const char *>(after(this)) + sizesAt(charBytes()));
    return {at + 1, at[0]};
  }

private:
  std::size_t charBytes() const noexcept {
    return (ascii_ ? 1 : sizeof(char32_t)) * (markupSize_ + nameSize + 5);
  }
  // Where sizes held after characters of this many bytes begin.
  static std::size_t sizesAt(std::size_t chars) noexcept {
    return (chars + alignof(std::uint32_t) - 1) & ~(alignof(std::uint32_t) - 1);
  }
  // n characters held after the node from position from on.
  Stored held(std::size_t from, std::size_t n) const noexcept {
    if (ascii_)
      return Stored(std::string_view(static_cast<const char *>(after(this)) + from, n));
    return Stored(Kiln::TextView(static_cast<const char32_t *>(after(this)) + from, n));
  }
};

struct JoinNode final : HtmlNode {
  JoinNode(Html a, Html b) noexcept
      : HtmlNode(NodeKind::Join, addSizes(compactSizeOf(a), compactSizeOf(b))),
        lines(prettyLinesOf(a) + prettyLinesOf(b)), first(std::move(a)), second(std::move(b)) {}
  PrettyLines lines;
  Html first;
  Html second;
};

// Two or more parts, held after the node.
struct SequenceNode final : HtmlNode {
  explicit SequenceNode(std::vector<Html> &&ps) noexcept;
  std::span<const Html> parts() const noexcept {
    return {reinterpret_cast<const Html *>(this + 1), size};
  }
  const std::size_t size;
  PrettyLines lines;
};

struct Access {
  static const HtmlNode *node(const Html &h) noexcept {
    return static_cast<const HtmlNode *>(h.node_);
  }
  // Empties h and gives the node it held, with that handle still counted.
  static HtmlNode *take(Html &h) noexcept {
    return const_cast<HtmlNode *>(static_cast<const HtmlNode *>(std::exchange(h.node_, nullptr)));
  }
  // A handle to a new node (whose count is already one).
  static Html adopt(const HtmlNode *n) noexcept {
    Html h;
    h.node_ = n;
    return h;
  }
};

// A new node of type N with extra bytes after it for its characters or parts.
template <class N, class... A> Html makeNode(std::size_t extra, A &&...args) {
  void *block = ::operator new(sizeof(N) + extra);
  try {
    return Access::adopt(new (block) N(std::forward<A>(args)...));
  } catch (...) {
    ::operator delete(block);
    throw;
  }
}

inline std::uint64_t compactSizeOf(const Html &h) noexcept {
  const HtmlNode *n = Access::node(h);
  return n ? n->compactSize : 0;
}

inline PrettyLines prettyLinesOf(const HtmlNode &n) noexcept {
  switch (n.kind) {
  case NodeKind::Text:
    return {1, 0};
  case NodeKind::Tag:
    return static_cast<const TagNode &>(n).lines;
  case NodeKind::Join:
    return static_cast<const JoinNode &>(n).lines;
  case NodeKind::Sequence:
    return static_cast<const SequenceNode &>(n).lines;
  }
  return {};
}

inline PrettyLines prettyLinesOf(const Html &h) noexcept {
  const HtmlNode *n = Access::node(h);
  return n ? prettyLinesOf(*n) : PrettyLines{};
}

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
// A fragment of one text element holding this text (not empty), stored
// as ASCII where it can be.
Html textHtml(Kiln::TextView text);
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
        const std::span<const Html> ps = asSequence(n).parts();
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
