// The document model: building fragments, escaping, attributes.
#include "Node.hpp"

#include <Kiln/Exception.hpp>

#include <algorithm>

namespace Text::XHtml::Internals {

namespace detail {

namespace {

using NodePtr = std::shared_ptr<const HtmlNode>;

// A child worth taking apart in a loop: owned by this handle alone and
// holding children of its own. Anything else dies without recursion, or
// does not die at all.
bool takeable(const NodePtr &p) {
  if (!p || p.use_count() != 1)
    return false;
  switch (p->kind) {
  case NodeKind::Text:
    return false;
  case NodeKind::Tag:
    return Access::node(asTag(*p).content) != nullptr;
  case NodeKind::Join:
  case NodeKind::Sequence:
    return true;
  }
  return false;
}

void take(Html &h, std::vector<NodePtr> &work) {
  NodePtr &p = Access::handle(h);
  if (takeable(p))
    work.push_back(std::move(p));
}

// Moves the children that n alone owns (and that have children) into work.
// n is about to be destroyed, so its handles may be emptied.
void takeChildren(const HtmlNode &cn, std::vector<NodePtr> &work) {
  auto &n = const_cast<HtmlNode &>(cn); // created non-const; being destroyed
  switch (n.kind) {
  case NodeKind::Text:
    break;
  case NodeKind::Tag:
    take(static_cast<TagNode &>(n).content, work);
    break;
  case NodeKind::Join:
    take(static_cast<JoinNode &>(n).first, work);
    take(static_cast<JoinNode &>(n).second, work);
    break;
  case NodeKind::Sequence:
    for (Html &h : static_cast<SequenceNode &>(n).parts)
      take(h, work);
    break;
  }
}

// Destroys the subtree below n in a loop: each node taken from the work list
// gives up its children before it dies, so its destructor finds nothing to
// recurse into.
void dismantle(const HtmlNode &n) noexcept {
  std::vector<NodePtr> work;
  takeChildren(n, work);
  while (!work.empty()) {
    NodePtr p = std::move(work.back());
    work.pop_back();
    if (p.use_count() == 1)
      takeChildren(*p, work);
  }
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
        appendAscii(out, "&#");
        appendDecimal(out, static_cast<std::uint32_t>(c));
        out += static_cast<typename S::value_type>(';');
      }
    }
  }
}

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
  for (const HtmlAttr &a : attrs)
    size += a.name.size() + a.value.size() + 4;
  S markup;
  markup.reserve(size);
  markup.append(name.begin(), name.end());
  sizes.reserve(2 * attrs.size());
  for (const HtmlAttr &a : attrs) {
    appendAscii(markup, " ");
    markup.append(a.name.begin(), a.name.end());
    appendAscii(markup, "=\"");
    markup.append(a.value.begin(), a.value.end());
    appendAscii(markup, "\"");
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

Stored tagMarkup(Kiln::TextView name, const std::vector<HtmlAttr> &attrs,
                 std::vector<std::uint32_t> &sizes) {
  bool ascii = isAscii(name), allPlain = true;
  for (const HtmlAttr &a : attrs) {
    ascii = ascii && isAscii(a.name) && isAscii(a.value);
    allPlain = allPlain && plain(a);
  }
  Stored markup = ascii ? Stored(tagMarkupIn<std::string>(name, attrs, sizes))
                        : Stored(tagMarkupIn<Kiln::Text>(name, attrs, sizes));
  if (allPlain)
    sizes = {};
  return markup;
}

// The sizes of the plain attributes in m from position at on.
template <class View> std::vector<std::uint32_t> plainSizes(View m, std::size_t at) {
  std::vector<std::uint32_t> sizes;
  while (at < m.size()) {
    const std::size_t equals = m.find('=', at + 1), quote = m.find('"', equals + 2);
    sizes.push_back(static_cast<std::uint32_t>(equals - at - 1));
    sizes.push_back(static_cast<std::uint32_t>(quote - equals - 2));
    at = quote + 1;
  }
  return sizes;
}

// The sizes of the attributes' names and values in a markup that holds
// these, or plain attributes from position at on.
std::vector<std::uint32_t> sizesOf(const Stored &markup, std::size_t at,
                                   std::span<const std::uint32_t> kept) {
  if (!kept.empty())
    return {kept.begin(), kept.end()};
  if (markup.isAscii())
    return plainSizes(markup.ascii(), at);
  return plainSizes(markup.codePoints(), at);
}

Html tagHtml(Kiln::TextView name, const std::vector<HtmlAttr> &attrs, const Html &content) {
  std::vector<std::uint32_t> sizes;
  Stored markup = tagMarkup(name, attrs, sizes);
  return Access::make<TagNode>(std::move(markup), static_cast<std::uint32_t>(name.size()),
                               std::move(sizes), content);
}

} // namespace

Stored storedOf(Kiln::TextView s) {
  if (isAscii(s))
    return Stored(std::string(s.begin(), s.end()));
  return Stored(Kiln::Text(s));
}

Kiln::Text Stored::text(std::size_t n) const {
  if (wide_)
    return Kiln::Text(codePoints(n));
  const std::string_view a = ascii(n);
  return Kiln::Text(a.begin(), a.end());
}

TagNode::TagNode(Stored m, std::uint32_t n, std::vector<std::uint32_t> sizes, Html c)
    : HtmlNode(NodeKind::Tag),
      selfClosing(Access::node(c) == nullptr && isValidHtmlITag(m.text(n))),
      lineFeeds(m.ascii().find('\n') != std::string_view::npos ||
                m.codePoints().find(U'\n') != Kiln::TextView::npos),
      nameSize(n), markup(std::move(m)), content(std::move(c)) {
  if (!sizes.empty()) {
    sizes_ = std::make_unique<std::uint32_t[]>(sizes.size() + 1);
    sizes_[0] = static_cast<std::uint32_t>(sizes.size());
    std::copy(sizes.begin(), sizes.end(), sizes_.get() + 1);
  }
}

TagNode::~TagNode() {
  dismantle(*this);
}
JoinNode::~JoinNode() {
  dismantle(*this);
}
SequenceNode::~SequenceNode() {
  dismantle(*this);
}

Html textHtml(Stored text) {
  return Access::make<TextNode>(std::move(text));
}

Html elementHtml(const HtmlElement &e) {
  if (const auto *s = std::get_if<HtmlString>(&e))
    return textHtml(storedOf(s->text));
  const auto &t = std::get<HtmlTag>(e);
  return tagHtml(t.markupTag, t.markupAttrs, t.markupContent);
}

HtmlElement elementOf(const HtmlNode &n) {
  if (n.kind == NodeKind::Text)
    return HtmlString{asText(n).text.text()};
  const TagNode &t = asTag(n);
  const Kiln::Text markup = t.markup.text();
  const Kiln::TextView m = markup;
  HtmlTag out{Kiln::Text(m.substr(0, t.nameSize)), {}, t.content};
  const std::vector<std::uint32_t> sizes = sizesOf(t.markup, t.nameSize, t.attrSizes());
  out.markupAttrs.reserve(sizes.size() / 2);
  // Each attribute is ` name="value"`.
  std::size_t at = t.nameSize;
  for (std::size_t i = 0; i + 1 < sizes.size(); i += 2) {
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
  return textHtml(Stored(std::move(escaped)));
}

Html charToHtml(char32_t c) {
  std::string escaped;
  appendEscaped(escaped, Kiln::TextView(&c, 1));
  return textHtml(Stored(std::move(escaped)));
}

Html join(Html a, Html b) {
  if (!Access::node(a))
    return b;
  if (!Access::node(b))
    return a;
  return Access::make<JoinNode>(std::move(a), std::move(b));
}

Html concatParts(std::vector<Html> parts) {
  std::erase_if(parts, [](const Html &h) { return Access::node(h) == nullptr; });
  switch (parts.size()) {
  case 0:
    return noHtml;
  case 1:
    return std::move(parts.front());
  case 2:
    return Access::make<JoinNode>(std::move(parts[0]), std::move(parts[1]));
  default:
    return Access::make<SequenceNode>(std::move(parts));
  }
}

namespace {
// The fragment with each top-level tag node replaced by f(node); text
// elements are shared unchanged.
template <class F> Html mapTopLevelTags(const Html &h, F f) {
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
  const Stored more = tagMarkup({}, attrs, added);
  return mapTopLevelTags(h, [&](const TagNode &t) {
    Stored markup = t.markup.isAscii() && more.isAscii()
                        ? Stored(std::string(t.markup.ascii()).append(more.ascii()))
                        : Stored(t.markup.text() + more.text());
    std::vector<std::uint32_t> sizes;
    if (!t.attrSizes().empty() || !added.empty()) {
      // Some attribute is not plain: every size is kept.
      sizes = sizesOf(t.markup, t.nameSize, t.attrSizes());
      const std::vector<std::uint32_t> moreSizes = sizesOf(more, 0, added);
      sizes.insert(sizes.end(), moreSizes.begin(), moreSizes.end());
    }
    return Access::make<TagNode>(std::move(markup), t.nameSize, std::move(sizes), t.content);
  });
}

Html changeAttrsOfHtml(const Html &h,
                       const std::function<std::vector<HtmlAttr>(std::vector<HtmlAttr>)> &f) {
  return mapTopLevelTags(h, [&](const TagNode &t) {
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

Html itag(Kiln::TextView name) {
  return tag(name, noHtml);
}

Html primHtml(Kiln::TextView text) {
  if (text.empty())
    return noHtml;
  return detail::textHtml(detail::storedOf(text));
}

Kiln::Text stringToHtmlString(Kiln::TextView text) {
  Kiln::Text out;
  detail::appendEscaped(out, text);
  return out;
}

HtmlAttr strAttr(Kiln::TextView name, Kiln::TextView value) {
  return {Kiln::Text(name), stringToHtmlString(value)};
}

HtmlAttr intAttr(Kiln::TextView name, std::int64_t value) {
  Kiln::Text digits;
  if (value < 0)
    digits += U'-';
  // The magnitude in unsigned arithmetic, so the most negative number works.
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : std::uint64_t(value);
  detail::appendDecimal(digits, magnitude);
  return {Kiln::Text(name), std::move(digits)};
}

HtmlAttr emptyAttr(Kiln::TextView name) {
  return {Kiln::Text(name), Kiln::Text(name)};
}

HtmlAttr htmlAttr(Kiln::TextView name, const Html &h) {
  return {Kiln::Text(name), renderHtmlFragment(h)};
}

} // namespace Text::XHtml::Internals
