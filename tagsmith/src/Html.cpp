// The document model: building fragments, escaping, attributes.
#include "Node.hpp"

#include <Kiln/Exception.hpp>

#include <algorithm>
#include <cstring>

namespace Text::XHtml::Internals {

namespace detail {

namespace {

// Frees n, whose characters or parts are in its own block; its handles
// have been emptied.
void freeNode(HtmlNode *n) noexcept {
  // The kind picks the destructor, since the handle only knows the node as an HtmlNode. The block
  // is then given back with operator delete because makeNode got it from operator new.
  switch (n->kind) {
  case NodeKind::Text:
    static_cast<TextNode *>(n)->~TextNode();
    break;
  case NodeKind::Tag:
    static_cast<TagNode *>(n)->~TagNode();
    break;
  case NodeKind::Join:
    static_cast<JoinNode *>(n)->~JoinNode();
    break;
  case NodeKind::Sequence:
    // This does not reach the handles held behind the node. They need no destructor here because
    // destroy has already emptied them.
    static_cast<SequenceNode *>(n)->~SequenceNode();
    break;
  }
  ::operator delete(n);
}

// Appends the ASCII text s to a text of either kind.
template <class S> void appendAscii(S &out, std::string_view s) {
  if constexpr (sizeof(typename S::value_type) == 1) {
    out.append(s);
  } else {
    for (const char c : s)
      out.push_back(static_cast<typename S::value_type>(c));
  }
}

// Digits come out lowest first, so they are collected and then copied backwards: 305 yields 5, 0,
// 3 and is appended as 305. Twenty places hold the largest 64-bit value, 18446744073709551615, and
// the do-while writes one digit for zero.
template <class S> void appendDecimal(S &out, std::uint64_t v) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0)
    out += static_cast<typename S::value_type>(digits[--n]);
}

// The escaped form of s appended to out: ASCII, whatever s holds.
template <class S> void appendEscaped(S &out, Kiln::TextView s) {
  // A lower bound: every code point gives at least one character, and the escapes may still make
  // out grow.
  out.reserve(out.size() + s.size());
  for (const char32_t c : s) {
    switch (c) {
    case U'<':
      appendAscii(out, "&lt;");
      break;
    case U'>':
      appendAscii(out, "&gt;");
      break;
    case U'&':
      appendAscii(out, "&amp;");
      break;
    case U'"':
      appendAscii(out, "&quot;");
      break;
    default:
      if (c < 128) {
        out += static_cast<typename S::value_type>(c);
      } else {
        // A decimal character reference: U+00E9 is 233 and becomes "&#233;". This keeps escaped
        // text ASCII, so a node can hold it as bytes.
        appendAscii(out, "&#");
        appendDecimal(out, static_cast<std::uint32_t>(c));
        out += static_cast<typename S::value_type>(';');
      }
    }
  }
}

// Any code point of 128 or more leaves a bit at or above 0x80 in the union, so one comparison at
// the end decides for the whole text. An empty text counts as ASCII.
bool isAscii(Kiln::TextView s) {
  char32_t all = 0;
  for (const char32_t c : s)
    all |= c;
  return all < 0x80;
}

// The markup of a tag's name and attributes, and the sizes of the
// attributes' names and values (left out by the caller when the markup
// alone tells them: see plain).
template <class S>
S tagMarkupIn(Kiln::TextView name, const std::vector<HtmlAttr> &attrs,
              std::vector<std::uint32_t> &sizes) {
  std::size_t size = name.size();
  // The 4 counts the space, the "=" and the two quotes around each value.
  for (const HtmlAttr &a : attrs)
    size += a.name.size() + a.value.size() + 4;
  S markup;
  markup.reserve(size);
  // For a std::string this narrows each code point to a byte, which keeps its value only because
  // tagMarkup picks that form after checking that the name and all attributes are ASCII.
  markup.append(name.begin(), name.end());
  sizes.reserve(2 * attrs.size());
  for (const HtmlAttr &a : attrs) {
    appendAscii(markup, " ");
    markup.append(a.name.begin(), a.name.end());
    appendAscii(markup, "=\"");
    markup.append(a.value.begin(), a.value.end());
    appendAscii(markup, "\"");
    // Sizes go in pairs, name then value, in attribute order; elementOf reads them back in the
    // same pairs.
    sizes.push_back(static_cast<std::uint32_t>(a.name.size()));
    sizes.push_back(static_cast<std::uint32_t>(a.value.size()));
  }
  return markup;
}

// An attribute whose name holds no "=" and whose value holds no double
// quote: read back from its markup, ` name="value"`, the name ends at the
// first "=" and the value at the next double quote. A tag whose attributes
// are all plain (nearly every tag) keeps no sizes.
bool plain(const HtmlAttr &a) {
  return a.name.find(U'=') == Kiln::Text::npos && a.value.find(U'"') == Kiln::Text::npos;
}

StoredText tagMarkup(Kiln::TextView name, const std::vector<HtmlAttr> &attrs,
                     std::vector<std::uint32_t> &sizes) {
  bool ascii = isAscii(name), allPlain = true;
  for (const HtmlAttr &a : attrs) {
    ascii = ascii && isAscii(a.name) && isAscii(a.value);
    allPlain = allPlain && plain(a);
  }
  // The wide form is chosen only when some code point is 128 or more. It is then never empty,
  // which StoredText::view relies on to tell the two forms apart.
  StoredText markup = ascii ? StoredText(tagMarkupIn<std::string>(name, attrs, sizes))
                            : StoredText(tagMarkupIn<Kiln::Text>(name, attrs, sizes));
  // Empty sizes mean "read them from the markup", so the node needs no room for them. A tag
  // without attributes ends up here too.
  if (allPlain)
    sizes = {};
  return markup;
}

// The sizes of the plain attributes in m from position at on.
template <class View> std::vector<std::uint32_t> plainSizes(View m, std::size_t at) {
  std::vector<std::uint32_t> sizes;
  while (at < m.size()) {
    // For ` id="x"` with at = 0, the "=" is at 3 and the search for the closing quote starts at 5,
    // past the opening one, and finds 6. That gives a name of 3 - 0 - 1 = 2, a value of 6 - 3 - 2
    // = 1, and the next attribute at 7.
    const std::size_t equals = m.find('=', at + 1), quote = m.find('"', equals + 2);
    sizes.push_back(static_cast<std::uint32_t>(equals - at - 1));
    sizes.push_back(static_cast<std::uint32_t>(quote - equals - 2));
    at = quote + 1;
  }
  return sizes;
}

// The sizes of the attributes' names and values in a markup that holds
// these, or plain attributes from position at on.
std::vector<std::uint32_t> sizesOf(Stored markup, std::size_t at,
                                   std::span<const std::uint32_t> kept) {
  if (!kept.empty())
    return {kept.begin(), kept.end()};
  if (markup.isAscii())
    return plainSizes(markup.ascii(), at);
  return plainSizes(markup.codePoints(), at);
}

Html tagHtml(Stored markup, std::uint32_t nameSize, std::vector<std::uint32_t> sizes,
             const Html &content) {
  // Decided once, when the node is made. Both conditions are needed: a listed name with content
  // gets a start and an end tag, and so does an empty element whose name is not listed.
  const bool selfClosing =
      Access::node(content) == nullptr && isValidHtmlITag(markup.text(nameSize));
  // This must equal what the TagNode constructor writes behind the node. For an ASCII markup "a"
  // without kept sizes it is 1 + (1 + 5) = 7 bytes, the length of "<a></a>".
  const std::size_t held = TagNode::heldBytes(markup, nameSize, sizes.size());
  return makeNode<TagNode>(held, markup, nameSize, std::move(sizes), content, selfClosing);
}

Html tagHtml(Kiln::TextView name, const std::vector<HtmlAttr> &attrs, const Html &content) {
  std::vector<std::uint32_t> sizes;
  const StoredText markup = tagMarkup(name, attrs, sizes);
  // The view refers to the local markup, which is enough because the node copies the characters
  // before this returns.
  return tagHtml(markup.view(), static_cast<std::uint32_t>(name.size()), std::move(sizes), content);
}

} // namespace

void destroy(const Counted *node) noexcept {
  // The nodes whose last handle is gone, freed one at a time: each gives up
  // its handles first, and the children those held last join the list.
  auto *n = const_cast<HtmlNode *>(static_cast<const HtmlNode *>(node));
  // Filled only when one node gives up several last-held children. A chain with one such child a
  // node goes through next alone and never allocates here.
  std::vector<HtmlNode *> more;
  while (n != nullptr) {
    HtmlNode *next = nullptr;
    const auto release = [&](Html &h) {
      // Taking the handle leaves it null, so the destructors run by freeNode find nothing to count
      // down a second time.
      HtmlNode *child = Access::take(h);
      // A previous count of 1 means this was the last handle. The acquire-release order makes what
      // other threads did with the child before dropping their handles happen before it is freed.
      if (child && child->handles.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (next)
          more.push_back(child);
        else
          next = child;
      }
    };
    switch (n->kind) {
    case NodeKind::Text:
      break;
    case NodeKind::Tag:
      release(static_cast<TagNode *>(n)->content);
      break;
    case NodeKind::Join:
      release(static_cast<JoinNode *>(n)->first);
      release(static_cast<JoinNode *>(n)->second);
      break;
    case NodeKind::Sequence:
      // parts() gives a const view, but the constructor made these handles as plain Html objects,
      // so they may be changed through the cast.
      for (const Html &h : static_cast<SequenceNode *>(n)->parts())
        release(const_cast<Html &>(h));
      break;
    }
    // Only now, after the children were taken out of it, can the block go; next and more point to
    // other nodes.
    freeNode(n);
    if (next == nullptr && !more.empty()) {
      next = more.back();
      more.pop_back();
    }
    n = next;
  }
}

Kiln::Text Stored::text(std::size_t n) const {
  if (!isAscii())
    return Kiln::Text(codePoints(n));
  const std::string_view a = ascii(n);
  return Kiln::Text(a.begin(), a.end());
}

Stored Stored::copiedTo(void *at) const noexcept {
  // An empty text may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (size() != 0)
    std::memcpy(at, data_, bytes());
  return isAscii() ? Stored(std::string_view(static_cast<const char *>(at), asciiSize_))
                   : Stored(Kiln::TextView(static_cast<const char32_t *>(at), wideSize_));
}

namespace {
std::uint64_t sumOfSizes(const std::vector<Html> &ps) noexcept {
  std::uint64_t sum = 0;
  for (const Html &h : ps)
    sum = addSizes(sum, compactSizeOf(h));
  return sum;
}
PrettyLines sumOfLines(const std::vector<Html> &ps) noexcept {
  PrettyLines sum;
  for (const Html &h : ps)
    sum = sum + prettyLinesOf(h);
  return sum;
}
} // namespace

// The sizes and lines are summed in the initializers, while ps still holds its handles; the body
// then moves them out. The block must have room for ps.size() handles behind the node, as
// concatParts asks for.
SequenceNode::SequenceNode(std::vector<Html> &&ps) noexcept
    : HtmlNode(NodeKind::Sequence, sumOfSizes(ps)), size(ps.size()), lines(sumOfLines(ps)) {
  Html *to = reinterpret_cast<Html *>(this + 1);
  // The room behind the node is raw memory, so each handle is constructed in place, not assigned.
  for (Html &h : ps)
    new (to++) Html(std::move(h));
}

namespace {
// The compact rendering of a tag: "<" markup " />" when it closes itself,
// else "<" markup ">", its content, "</" name ">".
std::uint64_t tagSize(Stored markup, std::uint32_t nameSize, bool selfClosing,
                      const Html &content) {
  const std::uint64_t m = utf8Size(markup);
  // The 4 is "<" and " />", so "br" gives 6 for "<br />". Below, the 5 is "<", ">", "</" and ">",
  // so an empty "p" gives 1 + 1 + 5 = 7 for "<p></p>".
  if (selfClosing)
    return m + 4;
  // nameSize counts code points, which equal bytes only in an ASCII markup; otherwise the name is
  // measured by itself.
  const std::uint64_t name =
      markup.isAscii() ? nameSize : utf8Size(Stored(markup.codePoints(nameSize)));
  return addSizes(m + name + 5, compactSizeOf(content));
}
} // namespace

std::uint64_t utf8Size(Stored s) noexcept {
  // One of the two forms is always empty, so adding both needs no test. The widths below must
  // agree with encodeCodePoint in the renderer, or compactSize would differ from what is written.
  std::uint64_t size = s.ascii().size();
  for (const char32_t c : s.codePoints())
    // What cannot be encoded is written as "?".
    size += c < 0x80 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 1
            : c < 0x800                                              ? 2
            : c < 0x10000                                            ? 3
                                                                     : 4;
  return size;
}

namespace {
// Writes the markup m, with a name of n code points, as a tag node holds it
// at at: "<" m "></" name ">".
template <class Char> void frame(std::basic_string_view<Char> m, std::size_t n, Char *at) {
  // With n = 1, `p id="x"` is held as `<p id="x"></p>`: m.size() + n + 5 characters, with the end
  // tag starting at m.size() + 2. TagNode's startTag, endTag and charBytes count on these
  // positions.
  at[0] = '<';
  std::copy(m.begin(), m.end(), at + 1);
  Char *end = at + 1 + m.size();
  end[0] = '>';
  end[1] = '<';
  end[2] = '/';
  std::copy(m.begin(), m.begin() + n, end + 3);
  end[3 + n] = '>';
}
void frame(Stored m, std::size_t n, void *at) {
  if (m.isAscii())
    frame(m.ascii(), n, static_cast<char *>(at));
  else
    frame(m.codePoints(), n, static_cast<char32_t *>(at));
}
} // namespace

// The base is initialized first, so tagSize reads c before it is moved into content; lines is
// declared after content and reads the member. A tag around one text has lines {2, 0} + nested({1,
// 0}) = {3, 1}: three lines, the middle one at depth 1.
TagNode::TagNode(Stored m, std::uint32_t n, std::vector<std::uint32_t> sizes, Html c, bool closes)
    : HtmlNode(NodeKind::Tag, tagSize(m, n, closes, c)), selfClosing(closes),
      lineFeeds(m.ascii().find('\n') != std::string_view::npos ||
                m.codePoints().find(U'\n') != Kiln::TextView::npos),
      ascii_(m.isAscii()), keepsSizes_(!sizes.empty()), nameSize(n), markupSize_(m.size()),
      content(std::move(c)),
      lines(closes ? PrettyLines{1, 0} : PrettyLines{2, 0} + nested(prettyLinesOf(content))) {
  frame(m, n, after(this));
  if (keepsSizes_) {
    // The sizes need the alignment of a 32-bit integer, so after 7 bytes of characters they begin
    // at byte 8. Their number goes first, for attrSizes to read.
    auto *at =
        reinterpret_cast<std::uint32_t *>(static_cast<char *>(after(this)) + sizesAt(charBytes()));
    at[0] = static_cast<std::uint32_t>(sizes.size());
    std::copy(sizes.begin(), sizes.end(), at + 1);
  }
}

Html textHtml(Stored text) {
  return makeNode<TextNode>(text.bytes(), text);
}

Html textHtml(Kiln::TextView text) {
  if (isAscii(text)) {
    // Narrowing is exact here, since every code point is below 128. The string may be a temporary
    // because the node copies it.
    const std::string ascii(text.begin(), text.end());
    return textHtml(Stored(ascii));
  }
  return textHtml(Stored(text));
}

// Nothing is escaped here, unlike in textToHtml and strAttr: the text and the attributes are taken
// as they stand.
Html elementHtml(const HtmlElement &e) {
  if (const auto *s = std::get_if<HtmlString>(&e))
    return textHtml(Kiln::TextView(s->text));
  const auto &t = std::get<HtmlTag>(e);
  return tagHtml(t.markupTag, t.markupAttrs, t.markupContent);
}

// n must be a text or a tag, as TopLevelElements returns them; any kind but Text is read as a tag.
// The markup is widened first, so that sizes counted in code points can index it.
HtmlElement elementOf(const HtmlNode &n) {
  if (n.kind == NodeKind::Text)
    return HtmlString{asText(n).text.text()};
  const TagNode &t = asTag(n);
  const Kiln::Text markup = t.markup().text();
  const Kiln::TextView m = markup;
  HtmlTag out{Kiln::Text(m.substr(0, t.nameSize)), {}, t.content};
  const std::vector<std::uint32_t> sizes = sizesOf(t.markup(), t.nameSize, t.attrSizes());
  out.markupAttrs.reserve(sizes.size() / 2);
  // Each attribute is ` name="value"`.
  std::size_t at = t.nameSize;
  for (std::size_t i = 0; i + 1 < sizes.size(); i += 2) {
    // For `p id="x"`, at is 1 and the sizes are 2 and 1: the name is read at 2, the value at 1 + 2
    // + 3 = 6, and at moves by 2 + 1 + 4 to 8, the end.
    const std::size_t name = sizes[i], value = sizes[i + 1];
    out.markupAttrs.push_back(
        {Kiln::Text(m.substr(at + 1, name)), Kiln::Text(m.substr(at + name + 3, value))});
    at += name + value + 4;
  }
  return out;
}

Html textToHtml(Kiln::TextView text) {
  if (text.empty())
    return noHtml;
  std::string escaped;
  appendEscaped(escaped, text);
  return textHtml(Stored(escaped));
}

// Needs no test for empty, since one code point always gives at least one character.
Html charToHtml(char32_t c) {
  std::string escaped;
  appendEscaped(escaped, Kiln::TextView(&c, 1));
  return textHtml(Stored(escaped));
}

// An empty side makes no node, so both handles of a JoinNode are non-null; the walks follow them
// without a test.
Html join(Html a, Html b) {
  if (!Access::node(a))
    return b;
  if (!Access::node(b))
    return a;
  return makeNode<JoinNode>(0, std::move(a), std::move(b));
}

Html concatParts(std::vector<Html> parts) {
  // Empty parts go first, so the count below chooses the node by what is really there and no null
  // handle enters a sequence.
  std::erase_if(parts, [](const Html &h) { return Access::node(h) == nullptr; });
  switch (parts.size()) {
  case 0:
    return noHtml;
  case 1:
    return std::move(parts.front());
  case 2:
    return makeNode<JoinNode>(0, std::move(parts[0]), std::move(parts[1]));
  default:
    return makeNode<SequenceNode>(parts.size() * sizeof(Html), std::move(parts));
  }
}

namespace {
// The fragment with each top-level tag node replaced by f(node); text
// elements are shared unchanged.
template <class F> Html mapTopLevelTags(const Html &h, F f) {
  // Tags inside the content of another tag are not visited. The walk keeps pointers to handles in
  // h, so h must stay alive until it ends.
  std::vector<Html> parts;
  TopLevelElements walk(h);
  while (const Html *e = walk.next()) {
    const HtmlNode &n = *Access::node(*e);
    parts.push_back(n.kind == NodeKind::Tag ? f(asTag(n)) : *e);
  }
  return concatParts(std::move(parts));
}
} // namespace

Html addAttrsToHtml(const Html &h, const std::vector<HtmlAttr> &attrs) {
  if (attrs.empty())
    return h;
  std::vector<std::uint32_t> added;
  // With an empty name the markup starts at the space before the first attribute, so it can be
  // appended directly to a tag's markup. An attribute the tag already has is not replaced; the new
  // one follows it.
  const StoredText moreText = tagMarkup({}, attrs, added);
  const Stored more = moreText.view();
  return mapTopLevelTags(h, [&](const TagNode &t) {
    const StoredText markup = t.markup().isAscii() && more.isAscii()
                                  ? StoredText(std::string(t.markup().ascii()).append(more.ascii()))
                                  : StoredText(t.markup().text() + more.text());
    std::vector<std::uint32_t> sizes;
    if (!t.attrSizes().empty() || !added.empty()) {
      // Some attribute is not plain: every size is kept.
      sizes = sizesOf(t.markup(), t.nameSize, t.attrSizes());
      // When all the added attributes are plain, added is empty and their sizes are read from
      // position 0 of their markup. The sizes kept must cover old and new attributes alike, as a
      // node keeps either all or none.
      const std::vector<std::uint32_t> moreSizes = sizesOf(more, 0, added);
      sizes.insert(sizes.end(), moreSizes.begin(), moreSizes.end());
    }
    return tagHtml(markup.view(), t.nameSize, std::move(sizes), t.content);
  });
}

Html changeAttrsOfHtml(const Html &h,
                       const std::function<std::vector<HtmlAttr>(std::vector<HtmlAttr>)> &f) {
  return mapTopLevelTags(h, [&](const TagNode &t) {
    // mapTopLevelTags passes only tag nodes, so the element is always an HtmlTag. f is given all
    // its attributes and what it returns replaces them.
    HtmlTag e = std::get<HtmlTag>(elementOf(t));
    return tagHtml(e.markupTag, f(std::move(e.markupAttrs)), e.markupContent);
  });
}

Html repeatHtml(std::int64_t n, const Html &h) {
  if (n < 1)
    throw Kiln::ErrorCall("stimes: positive multiplier expected");
  // Doubling: log n nodes, each copy shared.
  Html result;
  Html power = h;
  auto k = static_cast<std::uint64_t>(n);
  while (true) {
    // Each set bit of n adds the current power. For n = 5, result takes h, power grows to 2 and
    // then 4 copies, and result becomes h joined with those 4: three new nodes. Leaving before the
    // next doubling avoids a node nobody would use.
    if (k & 1)
      result = join(result, power);
    k >>= 1;
    if (k == 0)
      break;
    power = join(power, power);
  }
  return result;
}

Html mkHtmlOf(const Html &content) {
  return tagHtml(U"html", {strAttr(U"xmlns", xhtmlNamespace)}, content);
}

} // namespace detail

using detail::Access;

Html::Html(HtmlElement element) : Html(detail::elementHtml(element)) {}

Html::Html(std::vector<HtmlElement> elements) {
  std::vector<Html> parts;
  parts.reserve(elements.size());
  // Each element gets its own node, so two strings in a row are not merged and getHtmlElements
  // gives them back separately.
  for (const HtmlElement &e : elements)
    parts.push_back(detail::elementHtml(e));
  *this = detail::concatParts(std::move(parts));
}

bool isValidHtmlITag(Kiln::TextView name) noexcept {
  return std::find(validHtmlITags.begin(), validHtmlITags.end(), name) != validHtmlITags.end();
}

bool isNoHtml(const Html &h) noexcept {
  return Access::node(h) == nullptr;
}

std::vector<HtmlElement> getHtmlElements(const Html &h) {
  std::vector<HtmlElement> out;
  detail::TopLevelElements walk(h);
  // Names, attributes and texts are copied out, while the content of a tag is a handle shared with
  // h.
  while (const Html *e = walk.next())
    out.push_back(detail::elementOf(*Access::node(*e)));
  return out;
}

namespace {
const HtmlTag &tagField(const HtmlElement &e, const char *field) {
  if (const auto *t = std::get_if<HtmlTag>(&e))
    return *t;
  throw Kiln::ErrorCall(std::string(field) + ": the element is an HtmlString, not an HtmlTag");
}
} // namespace

// The reference points into e, so e must outlive it; the same holds for the two accessors below.
const Kiln::Text &markupTag(const HtmlElement &e) {
  return tagField(e, "markupTag").markupTag;
}
const std::vector<HtmlAttr> &markupAttrs(const HtmlElement &e) {
  return tagField(e, "markupAttrs").markupAttrs;
}
const Html &markupContent(const HtmlElement &e) {
  return tagField(e, "markupContent").markupContent;
}

Html tag(Kiln::TextView name, const Html &content) {
  return detail::tagHtml(name, {}, content);
}

// Closes itself only when the name is in validHtmlITags; any other name renders as a start tag and
// an end tag.
Html itag(Kiln::TextView name) {
  return tag(name, noHtml);
}

// The text goes in without escaping, so it can hold markup; textToHtml is the one that escapes.
Html primHtml(Kiln::TextView text) {
  if (text.empty())
    return noHtml;
  return detail::textHtml(text);
}

Kiln::Text stringToHtmlString(Kiln::TextView text) {
  Kiln::Text out;
  detail::appendEscaped(out, text);
  return out;
}

HtmlAttr strAttr(Kiln::TextView name, Kiln::TextView value) {
  // The escaped value holds no double quote, so the attribute is plain unless its name contains
  // "=".
  return {Kiln::Text(name), stringToHtmlString(value)};
}

HtmlAttr intAttr(Kiln::TextView name, std::int64_t value) {
  Kiln::Text digits;
  if (value < 0)
    digits += U'-';
  // The magnitude in unsigned arithmetic, so the most negative number works.
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : std::uint64_t(value);
  // For -5 the cast gives 2^64 - 5, and subtracting that from 0 wraps round to 5. The lowest value
  // gives 9223372036854775808, which has no positive signed form.
  detail::appendDecimal(digits, magnitude);
  return {Kiln::Text(name), std::move(digits)};
}

HtmlAttr emptyAttr(Kiln::TextView name) {
  return {Kiln::Text(name), Kiln::Text(name)};
}

HtmlAttr htmlAttr(Kiln::TextView name, const Html &h) {
  // The rendering becomes the value without further escaping. If h has tags with attributes, their
  // double quotes end up in the value, so it is not plain and the tag that takes it keeps its
  // sizes.
  return {Kiln::Text(name), renderHtmlFragment(h)};
}

} // namespace Text::XHtml::Internals
