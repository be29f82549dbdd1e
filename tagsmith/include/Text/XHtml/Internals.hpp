// The document model of tagsmith and the operations every document is built
// from, and the renderers that turn a document into text.
//
// A document, or any piece of one, is an immutable `Html` value: the ordered
// list of its top-level elements. Copying an Html copies a handle; joining two
// fragments makes one small node that shares both, so `+` is O(1) and never
// copies elements. Text becomes markup through the HTML interface, which
// escapes it at that moment; nothing is escaped later, and nothing validates
// names or nesting.
//
// Operator forms (found by argument lookup; the flavour modules and the
// umbrella module re-export them):
//   a + b      joins two fragments in order (the "+++" of the model). Both
//              sides have HTML and at least one is markup (Html, HtmlTable,
//              HotLink, HtmlTree), so Text + Text stays text concatenation.
//   f << x     gives the element builder f the whole value x as content:
//              f(toHtml(x)). C++ groups << from the left, so in a chain a
//              builder on the right nests inside the one on its left:
//              div << p << x is div << (p << x).
//   x % attrs  attaches attributes (the "!" of the model, also the named
//              function addAttrs): an attribute list or a single HtmlAttr,
//              to a fragment or to a builder before its content is given.
// C++ precedence: % binds tighter than +, and + tighter than <<, so
//   body << a + b          is  body(a + b): both inside the body;
//   (body << a) + b        puts b after the body;
//   paragraph % cls << x   is  (paragraph % cls)(x).
// The call form of a builder takes any number of values: body(a, b) is
// body << a + b.
//
// Inside namespace Text, the name Text is the namespace: the runtime's text
// type is spelled Kiln::Text here, and a program that declares
// `using Kiln::Text;` at global scope cannot include these headers.
//
// `htmlAttr` stores the rendered markup of a fragment as an attribute value
// without escaping it, so a fragment that has attributes of its own (whose
// values are written between double quotes) breaks the quoting of the
// attribute that holds it.
#pragma once

#include "tagsmith_export.h"

#include <Kiln/List.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Text::XHtml::Internals {

namespace detail {
struct HtmlNode;
struct Access;
// The count of handles at the start of every node. Handles on different
// threads may share a node, so it is counted atomically.
struct Counted {
  mutable std::atomic<std::uint32_t> handles{1};
};
// Frees a node whose last handle is gone, and every node below it that it
// alone held, in a loop: neither a deep nesting nor a long join costs stack.
TAGSMITH_EXPORT void destroy(const Counted *node) noexcept;
} // namespace detail

// ---------------------------------------------------------------------------
// Data model

struct HtmlAttr;
struct HtmlString;
struct HtmlTag;
using HtmlElement = std::variant<HtmlString, HtmlTag>;

// A document fragment: the ordered list of its top-level elements. The empty
// fragment is noHtml.
class TAGSMITH_EXPORT Html {
public:
  // noHtml.
  constexpr Html() noexcept = default;
  // The fragment of these elements, in order.
  explicit Html(HtmlElement element);
  explicit Html(std::vector<HtmlElement> elements);

  Html(const Html &other) noexcept : node_(retain(other.node_)) {}
  Html(Html &&other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  Html &operator=(const Html &other) noexcept {
    release(std::exchange(node_, retain(other.node_)));
    return *this;
  }
  Html &operator=(Html &&other) noexcept {
    release(std::exchange(node_, std::exchange(other.node_, nullptr)));
    return *this;
  }
  ~Html() { release(node_); }

  // True when both are the same value (not merely equal elements).
  bool sharesWith(const Html &other) const noexcept { return node_ == other.node_; }

private:
  friend struct detail::Access;
  static const detail::Counted *retain(const detail::Counted *n) noexcept {
    if (n)
      n->handles.fetch_add(1, std::memory_order_relaxed);
    return n;
  }
  static void release(const detail::Counted *n) noexcept {
    if (n && n->handles.fetch_sub(1, std::memory_order_acq_rel) == 1)
      detail::destroy(n);
  }
  const detail::Counted *node_ = nullptr;
};

// An attribute: the name and the value as it is written between the double
// quotes of the rendered attribute.
struct HtmlAttr {
  Kiln::Text name;
  Kiln::Text value;
  friend bool operator==(const HtmlAttr &, const HtmlAttr &) = default;
};

// Markup text, written out exactly as stored.
struct HtmlString {
  Kiln::Text text;
};

// An element: its name, its attributes in the order they are written, and
// its children.
struct HtmlTag {
  Kiln::Text markupTag;
  std::vector<HtmlAttr> markupAttrs;
  Html markupContent;
};

// The empty fragment.
inline const Html noHtml{};

// The element names written as one self-closing tag when their content is
// empty (an exact, case-sensitive match of the whole name).
inline constexpr std::array<Kiln::TextView, 13> validHtmlITags = {
    U"area", U"base",  U"basefont", U"br",   U"col",  U"frame", U"hr",
    U"img",  U"input", U"isindex",  U"link", U"meta", U"param"};

TAGSMITH_EXPORT bool isValidHtmlITag(Kiln::TextView name) noexcept;

// True exactly when the fragment has no elements.
TAGSMITH_EXPORT bool isNoHtml(const Html &h) noexcept;
// The top-level elements, in order.
TAGSMITH_EXPORT std::vector<HtmlElement> getHtmlElements(const Html &h);

// The fields of an HtmlTag; on an HtmlString they raise an ErrorCall that
// names the field.
TAGSMITH_EXPORT const Kiln::Text &markupTag(const HtmlElement &e);
TAGSMITH_EXPORT const std::vector<HtmlAttr> &markupAttrs(const HtmlElement &e);
TAGSMITH_EXPORT const Html &markupContent(const HtmlElement &e);

// ---------------------------------------------------------------------------
// Builders

// One element with that name, no attributes and that content.
TAGSMITH_EXPORT Html tag(Kiln::TextView name, const Html &content);
// tag with no content.
TAGSMITH_EXPORT Html itag(Kiln::TextView name);
// The text unescaped, for entities and markup the caller has already formed;
// noHtml for the empty text.
TAGSMITH_EXPORT Html primHtml(Kiln::TextView text);
// The text with < > & " escaped as entities and every code point of 128 or
// more written as a decimal character reference.
TAGSMITH_EXPORT Kiln::Text stringToHtmlString(Kiln::TextView text);

// An attribute whose value is the escaped text.
TAGSMITH_EXPORT HtmlAttr strAttr(Kiln::TextView name, Kiln::TextView value);
// An attribute whose value is the number in decimal.
TAGSMITH_EXPORT HtmlAttr intAttr(Kiln::TextView name, std::int64_t value);
// An attribute whose value is its name (the XHTML form of a boolean one).
TAGSMITH_EXPORT HtmlAttr emptyAttr(Kiln::TextView name);
// An attribute whose value is the indented rendering of the fragment,
// stored unescaped (see the note at the top of this header).
TAGSMITH_EXPORT HtmlAttr htmlAttr(Kiln::TextView name, const Html &h);
inline std::pair<Kiln::Text, Kiln::Text> htmlAttrPair(const HtmlAttr &a) {
  return {a.name, a.value};
}

namespace detail {
TAGSMITH_EXPORT Html textToHtml(Kiln::TextView text);
TAGSMITH_EXPORT Html charToHtml(char32_t c);
TAGSMITH_EXPORT Html join(Html a, Html b);
TAGSMITH_EXPORT Html concatParts(std::vector<Html> parts);
TAGSMITH_EXPORT Html addAttrsToHtml(const Html &h, const std::vector<HtmlAttr> &attrs);
TAGSMITH_EXPORT Html changeAttrsOfHtml(
    const Html &h, const std::function<std::vector<HtmlAttr>(std::vector<HtmlAttr>)> &f);
TAGSMITH_EXPORT Html repeatHtml(std::int64_t n, const Html &h);
} // namespace detail

// ---------------------------------------------------------------------------
// The HTML interface: conversion to markup.
//
// A specialisation HTML<T> is the instance for T:
//   static Html toHtml(const T&);
//   optionally: template <class R> static Html toHtmlFromList(const R& xs),
//     xs a range of T; without it a list converts member by member and the
//     results are joined in order.

template <class T, class Enable = void> struct HTML;

template <class T>
concept HasHTML = requires(const T &x) {
  { HTML<T>::toHtml(x) } -> std::same_as<Html>;
};

template <HasHTML T> Html toHtml(const T &x) {
  return HTML<T>::toHtml(x);
}

// The members of xs converted one by one, joined in order.
template <std::ranges::input_range R>
requires HasHTML<std::ranges::range_value_t<R>> Html concatHtml(const R &xs) {
  std::vector<Html> parts;
  if constexpr (std::ranges::sized_range<R>)
    parts.reserve(std::ranges::size(xs));
  for (const auto &x : xs)
    parts.push_back(toHtml(x));
  return detail::concatParts(std::move(parts));
}
inline Html concatHtml(std::initializer_list<Html> xs) {
  return detail::concatParts(std::vector<Html>(xs));
}

// A list of values converted by the instance of its member type.
template <std::ranges::input_range R>
requires HasHTML<std::ranges::range_value_t<R>> Html toHtmlFromList(const R &xs) {
  using T = std::ranges::range_value_t<R>;
  if constexpr (requires { HTML<T>::toHtmlFromList(xs); })
    return HTML<T>::toHtmlFromList(xs);
  else
    return concatHtml(xs);
}

template <> struct HTML<Html> {
  static Html toHtml(const Html &h) { return h; }
};

// A character: one text element holding it escaped. A list of characters (a
// text): noHtml when empty, else one text element holding it escaped.
template <> struct HTML<char32_t> {
  static Html toHtml(char32_t c) { return detail::charToHtml(c); }
  template <class R> static Html toHtmlFromList(const R &xs) {
    if constexpr (std::ranges::contiguous_range<R>)
      return detail::textToHtml(Kiln::TextView(std::ranges::data(xs), std::ranges::size(xs)));
    else
      return detail::textToHtml(Kiln::Text(std::ranges::begin(xs), std::ranges::end(xs)));
  }
};

// Texts in their several C++ spellings are lists of characters.
template <> struct HTML<Kiln::Text> {
  static Html toHtml(const Kiln::Text &s) { return detail::textToHtml(s); }
};
template <> struct HTML<Kiln::TextView> {
  static Html toHtml(Kiln::TextView s) { return detail::textToHtml(s); }
};
template <> struct HTML<const char32_t *> {
  static Html toHtml(const char32_t *s) {
    return s ? detail::textToHtml(Kiln::TextView(s)) : noHtml;
  }
};
template <> struct HTML<char32_t *> : HTML<const char32_t *> {};
// A character array (a literal U"..."): its characters up to the first NUL.
template <std::size_t N> struct HTML<char32_t[N]> {
  static Html toHtml(const char32_t (&s)[N]) {
    std::size_t n = 0;
    while (n < N && s[n] != 0)
      ++n;
    return detail::textToHtml(Kiln::TextView(s, n));
  }
};

// Lists: converted by the member type's list conversion.
template <HasHTML T> struct HTML<std::vector<T>> {
  static Html toHtml(const std::vector<T> &xs) { return toHtmlFromList(xs); }
};
template <HasHTML T> struct HTML<Kiln::List<T>> {
  static Html toHtml(const Kiln::List<T> &xs) { return toHtmlFromList(xs); }
};

// Optional values: noHtml when absent.
template <HasHTML T> struct HTML<std::optional<T>> {
  static Html toHtml(const std::optional<T> &x) { return x ? Internals::toHtml(*x) : noHtml; }
};

// ---------------------------------------------------------------------------
// Joining: a + b.

// Types whose values are markup: one of them on either side of + makes it a
// join. Each such type of the library specialises this.
template <class T> inline constexpr bool isMarkup = false;
template <> inline constexpr bool isMarkup<Html> = true;

// Two values that + joins.
template <class A, class B>
concept Joinable = HasHTML<A> && HasHTML<B> &&(isMarkup<A> || isMarkup<B>);

template <class A, class B>
requires Joinable<A, B> Html operator+(const A &a, const B &b) {
  return detail::join(toHtml(a), toHtml(b));
}

// The fragment repeated n times; n < 1 raises the ErrorCall
// "stimes: positive multiplier expected". The copies are shared.
inline Html stimes(std::int64_t n, const Html &h) {
  return detail::repeatHtml(n, h);
}

// ---------------------------------------------------------------------------
// The ADDATTRS and CHANGEATTRS interfaces.
//
//   ADDATTRS<T>:    static R addAttrs(const T&, std::vector<HtmlAttr>)
//   CHANGEATTRS<T>: static R changeAttrs(const T&, AttrsFunction)
// R is T for values; for a function (an element builder) it is a function
// that applies the original and then the operation to the result.

using AttrsFunction = std::function<std::vector<HtmlAttr>(std::vector<HtmlAttr>)>;

template <class T, class Enable = void> struct ADDATTRS;
template <class T, class Enable = void> struct CHANGEATTRS;

template <class T>
concept HasADDATTRS = requires(const T &x, std::vector<HtmlAttr> a) {
  ADDATTRS<T>::addAttrs(x, std::move(a));
};
template <class T>
concept HasCHANGEATTRS = requires(const T &x, AttrsFunction f) {
  CHANGEATTRS<T>::changeAttrs(x, std::move(f));
};

// x with the attributes attached: on a fragment, every top-level element
// gets them after its own; text elements and children are unchanged.
template <HasADDATTRS T> auto addAttrs(const T &x, std::vector<HtmlAttr> attrs) {
  return ADDATTRS<T>::addAttrs(x, std::move(attrs));
}
template <HasADDATTRS T> auto operator%(const T &x, std::vector<HtmlAttr> attrs) {
  return ADDATTRS<T>::addAttrs(x, std::move(attrs));
}
template <HasADDATTRS T> auto operator%(const T &x, HtmlAttr attr) {
  return ADDATTRS<T>::addAttrs(x, std::vector<HtmlAttr>{std::move(attr)});
}

// x with every top-level element's attribute list rewritten by f.
template <HasCHANGEATTRS T, class F>
requires std::constructible_from<AttrsFunction, F>
auto changeAttrs(const T &x, F f) {
  return CHANGEATTRS<T>::changeAttrs(x, AttrsFunction(std::move(f)));
}

template <> struct ADDATTRS<Html> {
  static Html addAttrs(const Html &h, const std::vector<HtmlAttr> &attrs) {
    return detail::addAttrsToHtml(h, attrs);
  }
};
template <> struct CHANGEATTRS<Html> {
  static Html changeAttrs(const Html &h, const AttrsFunction &f) {
    return detail::changeAttrsOfHtml(h, f);
  }
};

// A function from content: what a builder gives, with attributes added.
template <class F> struct WithAttrs {
  F function;
  std::vector<HtmlAttr> attrs;
  template <class... A>
  requires std::invocable<const F &, const A &...>
  auto operator()(const A &...args) const {
    return Internals::addAttrs(std::invoke(function, args...), attrs);
  }
};

// A function from content: what a builder gives, with its attributes
// rewritten.
template <class F> struct WithChangedAttrs {
  F function;
  AttrsFunction change;
  template <class... A>
  requires std::invocable<const F &, const A &...>
  auto operator()(const A &...args) const {
    return CHANGEATTRS<std::decay_t<std::invoke_result_t<const F &, const A &...>>>::changeAttrs(
        std::invoke(function, args...), change);
  }
};

// Functions whose result takes attributes take them too.
template <class F>
concept AttributedFunction =
    std::invocable<const F &, const Html &> && !HasHTML<F> &&
    HasADDATTRS<std::decay_t<std::invoke_result_t<const F &, const Html &>>>;
template <class F>
concept AttrChangingFunction =
    std::invocable<const F &, const Html &> && !HasHTML<F> &&
    HasCHANGEATTRS<std::decay_t<std::invoke_result_t<const F &, const Html &>>>;

template <AttributedFunction F> struct ADDATTRS<F> {
  static WithAttrs<F> addAttrs(const F &f, std::vector<HtmlAttr> attrs) {
    return {f, std::move(attrs)};
  }
};
// Attaching twice to a builder keeps one wrapper: the first list, then the
// second.
template <class F>
requires AttributedFunction<WithAttrs<F>>
struct ADDATTRS<WithAttrs<F>> {
  static WithAttrs<F> addAttrs(const WithAttrs<F> &w, std::vector<HtmlAttr> attrs) {
    WithAttrs<F> out = w;
    out.attrs.insert(out.attrs.end(), std::make_move_iterator(attrs.begin()),
                     std::make_move_iterator(attrs.end()));
    return out;
  }
};
template <AttrChangingFunction F> struct CHANGEATTRS<F> {
  static WithChangedAttrs<F> changeAttrs(const F &f, AttrsFunction change) {
    return {f, std::move(change)};
  }
};

// ---------------------------------------------------------------------------
// Filling a builder: f << x.

template <class F, class V>
requires HasHTML<V> && std::invocable<const F &, Html>
auto operator<<(const F &f, const V &x) {
  return std::invoke(f, toHtml(x));
}

// Two builders, the second inside the first: what C++'s left-to-right <<
// makes of a chain, so that div << p << x is div << (p << x).
template <class F, class G> struct Nested {
  F outer;
  G inner;
  template <class... A>
  requires std::invocable<const G &, const A &...>
  auto operator()(const A &...args) const {
    return std::invoke(outer, toHtml(std::invoke(inner, args...)));
  }
};

template <class F, class G>
requires std::invocable<const F &, Html> && std::invocable<const G &, Html> &&
    (!HasHTML<G>)Nested<F, G>
    operator<<(const F &f, const G &g) {
  return {f, g};
}

// ---------------------------------------------------------------------------
// Builder objects of the vocabulary (and of any element name).

// A container element: a function from content to one element with this
// name, no attributes and that content. The call form takes any number of
// values, joined in order.
class ContainerElement {
public:
  constexpr explicit ContainerElement(Kiln::TextView name) noexcept : name_(name) {}
  constexpr Kiln::TextView name() const noexcept { return name_; }
  Html operator()(const Html &content) const { return tag(name_, content); }
  template <class... A>
  requires(HasHTML<A> &&...) Html operator()(const A &...xs) const {
    if constexpr (sizeof...(A) == 0)
      return tag(name_, noHtml);
    else
      return tag(name_, (noHtml + ... + xs));
  }

private:
  Kiln::TextView name_;
};

// An attribute that takes a text; the text is escaped.
class TextAttribute {
public:
  constexpr explicit TextAttribute(Kiln::TextView name) noexcept : name_(name) {}
  constexpr Kiln::TextView name() const noexcept { return name_; }
  HtmlAttr operator()(Kiln::TextView value) const { return strAttr(name_, value); }

private:
  Kiln::TextView name_;
};

// An attribute that takes a whole number, written in decimal.
class NumberAttribute {
public:
  constexpr explicit NumberAttribute(Kiln::TextView name) noexcept : name_(name) {}
  constexpr Kiln::TextView name() const noexcept { return name_; }
  HtmlAttr operator()(std::int64_t value) const { return intAttr(name_, value); }

private:
  Kiln::TextView name_;
};

// ---------------------------------------------------------------------------
// Rendering.
//
// Three layouts: compact (no whitespace added), indented (a line break and
// indentation inside every tag, just before its closing ">", so the content
// gains no whitespace) and pretty (one tag or text per line, children
// indented by three spaces). Rendering never fails and validates nothing;
// deep documents and long joins are walked with a worklist.

// "<", the name, each attribute as ` name="value"`, the whitespace, then
// " />" when selfClosing or ">", then the following text.
TAGSMITH_EXPORT Kiln::Text renderTag(bool selfClosing, Kiln::TextView name,
                                     const std::vector<HtmlAttr> &attrs, Kiln::TextView whitespace,
                                     Kiln::TextView following = {});
// "</", the name, the whitespace, ">", then the following text.
TAGSMITH_EXPORT Kiln::Text renderEndTag(Kiln::TextView name, Kiln::TextView whitespace,
                                        Kiln::TextView following = {});

// The element's compact text in front of the following text.
TAGSMITH_EXPORT Kiln::Text showHtml_(const HtmlElement &e, Kiln::TextView following = {});
// The element's indented text at this indentation, in front of the
// following text. The whitespace of indentation n is a line feed, n div 8
// tabs and n mod 8 spaces; a negative n gives no tab and the non-negative
// remainder of n by 8 as spaces. Children are at n + 2 (wrapping around).
TAGSMITH_EXPORT Kiln::Text renderHtml_(std::int64_t indent, const HtmlElement &e,
                                       Kiln::TextView following = {});
// The element's pretty lines, without line feeds at their ends.
TAGSMITH_EXPORT std::vector<Kiln::Text> prettyHtml_(const HtmlElement &e);

enum class Layout { Compact, Indented, Pretty };

// Receives rendered text piece by piece, in order; a piece is valid only
// during the call. The renderers below that take a sink produce the same
// characters as those that return a text, without holding the whole output.
using TextSink = std::function<void(Kiln::TextView)>;

// UTF-8 output. Every renderer has a form that gives UTF-8 (the names
// ending in Utf8): the bytes of Kiln::encodeUtf8Lossy applied to the text
// that the renderer of the same name gives, written straight into one
// buffer. A code point that UTF-8 cannot encode (a lone surrogate or a value
// above U+10FFFF, possible only in raw text, names and unescaped attribute
// values, since escaping writes every code point of 128 or more as a
// character reference) is written as "?".
using Utf8Sink = std::function<void(std::string_view)>;

namespace detail {
TAGSMITH_EXPORT Kiln::Text renderFragment(Layout layout, const Html &h);
TAGSMITH_EXPORT Kiln::Text renderDocument(Layout layout, Kiln::TextView docType, const Html &h);
TAGSMITH_EXPORT Kiln::Text renderWithLanguage(Kiln::TextView docType, Kiln::TextView language,
                                              const Html &h);
TAGSMITH_EXPORT std::string renderFragmentUtf8(Layout layout, const Html &h);
TAGSMITH_EXPORT std::string renderDocumentUtf8(Layout layout, Kiln::TextView docType,
                                               const Html &h);
TAGSMITH_EXPORT std::string renderWithLanguageUtf8(Kiln::TextView docType, Kiln::TextView language,
                                                   const Html &h);
} // namespace detail

// Writes the fragment (each top-level element at indentation 0 in the
// indented layout, each pretty line followed by a line feed) to the sink.
TAGSMITH_EXPORT void writeHtmlFragment(Layout layout, const Html &h, const TextSink &sink);
// Writes a whole document: the document type, then the html element of
// mkHtml, as showHtmlInternal, renderHtmlInternal and prettyHtmlInternal do.
TAGSMITH_EXPORT void writeHtmlDocument(Layout layout, Kiln::TextView docType, const Html &h,
                                       const TextSink &sink);
// The same, in UTF-8.
TAGSMITH_EXPORT void writeHtmlFragmentUtf8(Layout layout, const Html &h, const Utf8Sink &sink);
TAGSMITH_EXPORT void writeHtmlDocumentUtf8(Layout layout, Kiln::TextView docType, const Html &h,
                                           const Utf8Sink &sink);

template <HasHTML T> Kiln::Text showHtmlFragment(const T &x) {
  return detail::renderFragment(Layout::Compact, toHtml(x));
}
template <HasHTML T> Kiln::Text renderHtmlFragment(const T &x) {
  return detail::renderFragment(Layout::Indented, toHtml(x));
}
template <HasHTML T> Kiln::Text prettyHtmlFragment(const T &x) {
  return detail::renderFragment(Layout::Pretty, toHtml(x));
}
template <HasHTML T> std::string showHtmlFragmentUtf8(const T &x) {
  return detail::renderFragmentUtf8(Layout::Compact, toHtml(x));
}
template <HasHTML T> std::string renderHtmlFragmentUtf8(const T &x) {
  return detail::renderFragmentUtf8(Layout::Indented, toHtml(x));
}
template <HasHTML T> std::string prettyHtmlFragmentUtf8(const T &x) {
  return detail::renderFragmentUtf8(Layout::Pretty, toHtml(x));
}

// The XHTML namespace name, the xmlns of every document.
inline constexpr Kiln::TextView xhtmlNamespace = U"http://www.w3.org/1999/xhtml";

namespace detail {
TAGSMITH_EXPORT Html mkHtmlOf(const Html &content);
}
// One html element with the xmlns attribute, holding the value.
template <HasHTML T> Html mkHtml(const T &x) {
  return detail::mkHtmlOf(toHtml(x));
}

template <HasHTML T> Kiln::Text showHtmlInternal(Kiln::TextView docType, const T &x) {
  return detail::renderDocument(Layout::Compact, docType, toHtml(x));
}
template <HasHTML T> Kiln::Text renderHtmlInternal(Kiln::TextView docType, const T &x) {
  return detail::renderDocument(Layout::Indented, docType, toHtml(x));
}
template <HasHTML T> Kiln::Text prettyHtmlInternal(Kiln::TextView docType, const T &x) {
  return detail::renderDocument(Layout::Pretty, docType, toHtml(x));
}

// A flavour's document renderer in one layout: the flavour modules' showHtml,
// renderHtml and prettyHtml are objects of this type, called as functions.
class DocumentRenderer {
public:
  constexpr DocumentRenderer(Layout layout, Kiln::TextView docType) noexcept
      : layout_(layout), docType_(docType) {}
  template <HasHTML T> Kiln::Text operator()(const T &x) const {
    return detail::renderDocument(layout_, docType_, toHtml(x));
  }

private:
  Layout layout_;
  Kiln::TextView docType_;
};

// The same in UTF-8: the flavour modules' showHtmlUtf8, renderHtmlUtf8 and
// prettyHtmlUtf8.
class Utf8DocumentRenderer {
public:
  constexpr Utf8DocumentRenderer(Layout layout, Kiln::TextView docType) noexcept
      : layout_(layout), docType_(docType) {}
  template <HasHTML T> std::string operator()(const T &x) const {
    return detail::renderDocumentUtf8(layout_, docType_, toHtml(x));
  }

private:
  Layout layout_;
  Kiln::TextView docType_;
};

} // namespace Text::XHtml::Internals

// Text forms: an Html is its indented fragment text (whatever the
// precedence), a list of them the texts joined with nothing between; an
// attribute is name=value with the value quoted and escaped as a text.
template <> struct Kiln::Show<::Text::XHtml::Internals::Html> {
  TAGSMITH_EXPORT static std::string showsPrec(int d, const ::Text::XHtml::Internals::Html &h);
};
template <> struct Kiln::Show<std::vector<::Text::XHtml::Internals::Html>> {
  TAGSMITH_EXPORT static std::string
  showsPrec(int d, const std::vector<::Text::XHtml::Internals::Html> &hs);
};
template <> struct Kiln::Show<Kiln::List<::Text::XHtml::Internals::Html>> {
  TAGSMITH_EXPORT static std::string
  showsPrec(int d, const Kiln::List<::Text::XHtml::Internals::Html> &hs);
};
template <> struct Kiln::Show<::Text::XHtml::Internals::HtmlAttr> {
  TAGSMITH_EXPORT static std::string showsPrec(int d, const ::Text::XHtml::Internals::HtmlAttr &a);
};
