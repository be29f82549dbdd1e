// Ready-made building blocks: text that keeps its spaces, lines broken with
// br, named character entities, hyperlinks, ordered, unordered and
// definition lists, form widgets, a selection menu and a form that posts.
//
// Two properties are kept on purpose:
// - bullet is the character reference '&#149;' (a C1 control code point, not
//   a bullet, in XHTML);
// - menu puts a p element inside each option, which the XHTML 1.0 DTDs do
//   not allow, so a document holding a menu does not validate.
#pragma once

#include <Text/XHtml/Internals.hpp>

#include <cstdint>
#include <ranges>
#include <utility>
#include <vector>

namespace Text::XHtml::Extras {

using Internals::HasHTML;
using Internals::Html;
using Internals::HtmlAttr;

// ---------------------------------------------------------------------------
// Text

// The text escaped: noHtml when empty, else one text element.
TAGSMITH_EXPORT Html stringToHtml(Kiln::TextView s);
// The text escaped, then every space replaced by "&nbsp;".
TAGSMITH_EXPORT Html lineToHtml(Kiln::TextView s);
// Each line by lineToHtml, with a br element between two lines.
TAGSMITH_EXPORT Html linesToHtml(const std::vector<Kiln::Text> &lines);
// One text element holding "&", the name unescaped and ";".
TAGSMITH_EXPORT Html primHtmlChar(Kiln::TextView name);

TAGSMITH_EXPORT extern const Html copyright; // "&copy;"
TAGSMITH_EXPORT extern const Html spaceHtml; // "&nbsp;"
TAGSMITH_EXPORT extern const Html bullet;    // "&#149;"

// A p element holding the content (the vocabulary's paragraph).
inline constexpr Internals::ContainerElement p{U"p"};

// ---------------------------------------------------------------------------
// Links

struct HotLink {
  Kiln::Text hotLinkURL;
  Html hotLinkContents;
  std::vector<HtmlAttr> hotLinkAttributes;
};

inline HotLink hotlink(Kiln::TextView url, Html contents) {
  return {Kiln::Text(url), std::move(contents), {}};
}

// One "a" element: "href" with the escaped URL, then the link's attributes.
TAGSMITH_EXPORT Html hotLinkToHtml(const HotLink &link);

// ---------------------------------------------------------------------------
// Lists; each item converts by its own HTML instance.

namespace detail {
TAGSMITH_EXPORT Html listOf(Kiln::TextView listName, std::vector<Html> items);
TAGSMITH_EXPORT Html definitions(std::vector<std::pair<Html, Html>> pairs);

template <class R> std::vector<Html> converted(const R &items) {
  std::vector<Html> hs;
  for (const auto &x : items)
    hs.push_back(Internals::toHtml(x));
  return hs;
}
} // namespace detail

// One "ol" element holding one "li" element per item.
template <std::ranges::input_range R>
requires HasHTML<std::ranges::range_value_t<R>> Html ordList(const R &items) {
  return detail::listOf(U"ol", detail::converted(items));
}
inline Html ordList(std::initializer_list<Html> items) {
  return detail::listOf(U"ol", items);
}
// One "ul" element holding one "li" element per item.
template <std::ranges::input_range R>
requires HasHTML<std::ranges::range_value_t<R>> Html unordList(const R &items) {
  return detail::listOf(U"ul", detail::converted(items));
}
inline Html unordList(std::initializer_list<Html> items) {
  return detail::listOf(U"ul", items);
}
// One "dl" element holding a "dt" with the term and a "dd" with the
// definition for each pair.
template <std::ranges::input_range R>
requires requires(const std::ranges::range_value_t<R> &pr) {
  Internals::toHtml(pr.first);
  Internals::toHtml(pr.second);
}
Html defList(const R &pairs) {
  std::vector<std::pair<Html, Html>> hs;
  for (const auto &[term, definition] : pairs)
    hs.emplace_back(Internals::toHtml(term), Internals::toHtml(definition));
  return detail::definitions(std::move(hs));
}

// ---------------------------------------------------------------------------
// Forms. Every "type", "name", "id", "value", "action" and "method" value is
// escaped.

// One empty "input" element: "type" with the kind, then (when the name is
// not empty) "name" and "id" with the name, then the given attributes.
TAGSMITH_EXPORT Html widget(Kiln::TextView kind, Kiln::TextView name,
                            const std::vector<HtmlAttr> &attrs);
TAGSMITH_EXPORT Html checkbox(Kiln::TextView name, Kiln::TextView value);
TAGSMITH_EXPORT Html hidden(Kiln::TextView name, Kiln::TextView value);
TAGSMITH_EXPORT Html radio(Kiln::TextView name, Kiln::TextView value);
TAGSMITH_EXPORT Html reset(Kiln::TextView name, Kiln::TextView value);
TAGSMITH_EXPORT Html submit(Kiln::TextView name, Kiln::TextView value);
TAGSMITH_EXPORT Html password(Kiln::TextView name);
TAGSMITH_EXPORT Html textfield(Kiln::TextView name);
TAGSMITH_EXPORT Html afile(Kiln::TextView name);
TAGSMITH_EXPORT Html clickmap(Kiln::TextView name);
// One "select" element with "name", holding for each choice an "option"
// holding a "p" holding the choice (see the note at the top).
TAGSMITH_EXPORT Html menu(Kiln::TextView name, const std::vector<Html> &choices);
// A builder: one "form" element with "action" and then "method" "post",
// holding its content.
TAGSMITH_EXPORT Internals::WithAttrs<Internals::ContainerElement> gui(Kiln::TextView action);

using Internals::operator+;
using Internals::operator<<;
using Internals::operator%;

} // namespace Text::XHtml::Extras

namespace Text::XHtml::Internals {
template <> struct HTML<Extras::HotLink> {
  static Html toHtml(const Extras::HotLink &l) { return Extras::hotLinkToHtml(l); }
};
template <> inline constexpr bool isMarkup<Extras::HotLink> = true;
// Attributes go after the link's own.
template <> struct ADDATTRS<Extras::HotLink> {
  static Extras::HotLink addAttrs(Extras::HotLink l, const std::vector<HtmlAttr> &attrs) {
    l.hotLinkAttributes.insert(l.hotLinkAttributes.end(), attrs.begin(), attrs.end());
    return l;
  }
};
} // namespace Text::XHtml::Internals

// HotLink {hotLinkURL = "...", hotLinkContents = <text form of the Html>,
// hotLinkAttributes = [...]}, in parentheses at precedence 11 or more.
template <> struct Kiln::Show<::Text::XHtml::Extras::HotLink> {
  static std::string showsPrec(int d, const ::Text::XHtml::Extras::HotLink &l) {
    return Kiln::showRecord(d, "HotLink", Kiln::field("hotLinkURL", l.hotLinkURL),
                            Kiln::field("hotLinkContents", l.hotLinkContents),
                            Kiln::field("hotLinkAttributes", l.hotLinkAttributes));
  }
};
