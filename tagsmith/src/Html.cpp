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
  case NodeKind::Element: {
    const auto *t = std::get_if<HtmlTag>(&asElement(*p).element);
    return t && Access::node(t->markupContent) != nullptr;
  }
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
  case NodeKind::Element:
    if (auto *t = std::get_if<HtmlTag>(&static_cast<ElementNode &>(n).element))
      take(t->markupContent, work);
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

void appendDecimal(Kiln::Text &out, std::uint64_t v) {
  char32_t digits[20];
  int n = 0;
  do {
    digits[n++] = U'0' + static_cast<char32_t>(v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0)
    out += digits[--n];
}

void appendEscaped(Kiln::Text &out, Kiln::TextView s) {
  out.reserve(out.size() + s.size());
  for (const char32_t c : s) {
    switch (c) {
    case U'<':
      out += U"&lt;";
      break;
    case U'>':
      out += U"&gt;";
      break;
    case U'&':
      out += U"&amp;";
      break;
    case U'"':
      out += U"&quot;";
      break;
    default:
      if (c < 128) {
        out += c;
      } else {
        out += U"&#";
        appendDecimal(out, static_cast<std::uint32_t>(c));
        out += U';';
      }
    }
  }
}

} // namespace

ElementNode::~ElementNode() {
  dismantle(*this);
}
JoinNode::~JoinNode() {
  dismantle(*this);
}
SequenceNode::~SequenceNode() {
  dismantle(*this);
}

Html textToHtml(Kiln::TextView text) {
  if (text.empty())
    return noHtml;
  return elementHtml(HtmlString{stringToHtmlString(text)});
}

Html charToHtml(char32_t c) {
  return elementHtml(HtmlString{stringToHtmlString(Kiln::TextView(&c, 1))});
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
// The fragment with each top-level tag replaced by f(tag); text elements are
// shared unchanged.
template <class F> Html mapTopLevelTags(const Html &h, F f) {
  std::vector<Html> parts;
  TopLevelElements walk(h);
  while (const Html *e = walk.next()) {
    const auto *t = std::get_if<HtmlTag>(&asElement(*Access::node(*e)).element);
    parts.push_back(t ? elementHtml(f(*t)) : *e);
  }
  return concatParts(std::move(parts));
}
} // namespace

Html addAttrsToHtml(const Html &h, const std::vector<HtmlAttr> &attrs) {
  if (attrs.empty())
    return h;
  return mapTopLevelTags(h, [&](const HtmlTag &t) {
    HtmlTag out{t.markupTag, t.markupAttrs, t.markupContent};
    out.markupAttrs.insert(out.markupAttrs.end(), attrs.begin(), attrs.end());
    return out;
  });
}

Html changeAttrsOfHtml(const Html &h,
                       const std::function<std::vector<HtmlAttr>(std::vector<HtmlAttr>)> &f) {
  return mapTopLevelTags(h, [&](const HtmlTag &t) {
    return HtmlTag{t.markupTag, f(t.markupAttrs), t.markupContent};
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
  return elementHtml(HtmlTag{U"html", {strAttr(U"xmlns", xhtmlNamespace)}, content});
}

} // namespace detail

using detail::Access;
using detail::asElement;

Html::Html(HtmlElement element)
    : node_(std::make_shared<detail::ElementNode>(std::move(element))) {}

Html::Html(std::vector<HtmlElement> elements) {
  std::vector<Html> parts;
  parts.reserve(elements.size());
  for (HtmlElement &e : elements)
    parts.push_back(detail::elementHtml(std::move(e)));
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
    out.push_back(asElement(*Access::node(*e)).element);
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
  return detail::elementHtml(HtmlTag{Kiln::Text(name), {}, content});
}

Html itag(Kiln::TextView name) {
  return tag(name, noHtml);
}

Html primHtml(Kiln::TextView text) {
  if (text.empty())
    return noHtml;
  return detail::elementHtml(HtmlString{Kiln::Text(text)});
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
