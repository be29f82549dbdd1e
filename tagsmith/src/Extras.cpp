// Text helpers, links, lists and form widgets.
#include <Text/XHtml/Extras.hpp>
#include <Text/XHtml/Strict/Attributes.hpp>

namespace Text::XHtml::Extras {

namespace A = Strict::Attributes;
using Internals::primHtml;
using Internals::stringToHtmlString;
using Internals::tag;

// These go through primHtml because toHtml would escape the ampersand and show the reference as
// text.
const Html copyright = primHtml(U"&copy;");
const Html spaceHtml = primHtml(U"&nbsp;");
const Html bullet = primHtml(U"&#149;");

Html stringToHtml(Kiln::TextView s) {
  return Internals::toHtml(s);
}

// Escapes first and replaces spaces afterwards; the other way round, the ampersand of each
// inserted reference would be escaped too. "a < b" becomes "a&nbsp;&lt;&nbsp;b".
Html lineToHtml(Kiln::TextView s) {
  Kiln::Text out;
  for (const char32_t c : stringToHtmlString(s)) {
    if (c == U' ')
      out += U"&nbsp;";
    else
      out += c;
  }
  return primHtml(out);
}

// Breaks stand between lines only: three lines get two, and one line or none gets no break.
Html linesToHtml(const std::vector<Kiln::Text> &lines) {
  std::vector<Html> parts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      parts.push_back(Internals::itag(U"br"));
    parts.push_back(lineToHtml(lines[i]));
  }
  return Internals::detail::concatParts(std::move(parts));
}

// The name comes without ampersand and semicolon and is not escaped, so it must be a valid
// reference name: "copy" gives "&copy;".
Html primHtmlChar(Kiln::TextView name) {
  Kiln::Text s = U"&";
  s += name;
  s += U';';
  return primHtml(s);
}

// The link's own attributes are added after href, in their given order.
Html hotLinkToHtml(const HotLink &link) {
  std::vector<HtmlAttr> attrs{A::href(link.hotLinkURL)};
  attrs.insert(attrs.end(), link.hotLinkAttributes.begin(), link.hotLinkAttributes.end());
  return Internals::addAttrs(tag(U"a", link.hotLinkContents), std::move(attrs));
}

namespace detail {

// Wraps the items in place, so the vector is taken by value. No items still give the list element,
// with nothing in it.
Html listOf(Kiln::TextView listName, std::vector<Html> items) {
  for (Html &h : items)
    h = tag(U"li", h);
  return tag(listName, Internals::detail::concatParts(std::move(items)));
}

// Keeps each term directly before its definition: two pairs give dt, dd, dt, dd.
Html definitions(std::vector<std::pair<Html, Html>> pairs) {
  std::vector<Html> parts;
  parts.reserve(2 * pairs.size());
  for (const auto &[term, definition] : pairs) {
    parts.push_back(tag(U"dt", term));
    parts.push_back(tag(U"dd", definition));
  }
  return tag(U"dl", Internals::detail::concatParts(std::move(parts)));
}

} // namespace detail

// Builds the input element shared by the form helpers below: the type, then the name used for both
// name and identifier, then the caller's attributes. An empty name leaves both out.
Html widget(Kiln::TextView kind, Kiln::TextView name, const std::vector<HtmlAttr> &attrs) {
  std::vector<HtmlAttr> all{A::thetype(kind)};
  if (!name.empty()) {
    all.push_back(A::name(name));
    all.push_back(A::identifier(name));
  }
  all.insert(all.end(), attrs.begin(), attrs.end());
  return Internals::addAttrs(Internals::itag(U"input"), std::move(all));
}

Html checkbox(Kiln::TextView name, Kiln::TextView value) {
  return widget(U"checkbox", name, {A::value(value)});
}
Html hidden(Kiln::TextView name, Kiln::TextView value) {
  return widget(U"hidden", name, {A::value(value)});
}
Html radio(Kiln::TextView name, Kiln::TextView value) {
  return widget(U"radio", name, {A::value(value)});
}
Html reset(Kiln::TextView name, Kiln::TextView value) {
  return widget(U"reset", name, {A::value(value)});
}
Html submit(Kiln::TextView name, Kiln::TextView value) {
  return widget(U"submit", name, {A::value(value)});
}
Html password(Kiln::TextView name) {
  return widget(U"password", name, {});
}
Html textfield(Kiln::TextView name) {
  return widget(U"text", name, {});
}
Html afile(Kiln::TextView name) {
  return widget(U"file", name, {});
}
Html clickmap(Kiln::TextView name) {
  return widget(U"image", name, {});
}

// Unlike widget, this sets the name even when it is empty and adds no identifier. Each choice is
// put in a p inside its option.
Html menu(Kiln::TextView name, const std::vector<Html> &choices) {
  std::vector<Html> options;
  options.reserve(choices.size());
  for (const Html &c : choices)
    options.push_back(tag(U"option", tag(U"p", c)));
  return Internals::addAttrs(tag(U"select", Internals::detail::concatParts(std::move(options))),
                             {A::name(name)});
}

// Gives the form element with its attributes but no content yet; the caller applies it to the
// content. The method is fixed to post.
Internals::WithAttrs<Internals::ContainerElement> gui(Kiln::TextView action) {
  return {Internals::ContainerElement(U"form"), {A::action(action), A::method(U"post")}};
}

} // namespace Text::XHtml::Extras
