// XHTML 1.0 Strict documents: the Strict document type, the three document
// renderers bound to it, a variant that states the document's language, and
// the Strict vocabulary with the model and combinators of Internals.
//
//   namespace X = Text::XHtml::Strict;
//   Kiln::Text page = X::renderHtml(X::header(X::thetitle << U"Hi") +
//                                   X::body(X::paragraph << U"a < b"));
#pragma once

#include <Text/XHtml/Internals.hpp>
#include <Text/XHtml/Strict/Attributes.hpp>
#include <Text/XHtml/Strict/Elements.hpp>

namespace Text::XHtml::Strict {

#include <Text/XHtml/Reexport.inc>

inline constexpr Kiln::TextView docType =
    U"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    U"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">";

// The declaration, then the compact html element.
inline constexpr Internals::DocumentRenderer showHtml{Layout::Compact, docType};
// The declaration, a line feed, the indented html element, a line feed.
inline constexpr Internals::DocumentRenderer renderHtml{Layout::Indented, docType};
// The declaration, a line feed, the pretty lines each ended by a line feed.
inline constexpr Internals::DocumentRenderer prettyHtml{Layout::Pretty, docType};
// The three in UTF-8.
inline constexpr Internals::Utf8DocumentRenderer showHtmlUtf8{Layout::Compact, docType};
inline constexpr Internals::Utf8DocumentRenderer renderHtmlUtf8{Layout::Indented, docType};
inline constexpr Internals::Utf8DocumentRenderer prettyHtmlUtf8{Layout::Pretty, docType};
// renderHtml with the attributes lang and xml:lang, both the escaped
// language code, after xmlns.
template <HasHTML T> Kiln::Text renderHtmlWithLanguage(Kiln::TextView language, const T &x) {
  return Internals::detail::renderWithLanguage(docType, language, toHtml(x));
}
template <HasHTML T> std::string renderHtmlWithLanguageUtf8(Kiln::TextView language, const T &x) {
  return Internals::detail::renderWithLanguageUtf8(docType, language, toHtml(x));
}

#define TAGSMITH_CONTAINER_Strict(builder, name) using Elements::builder;
#define TAGSMITH_EMPTY_Strict(builder, name) using Elements::builder;
#define TAGSMITH_ANY_Strict(builder, name) using Attributes::builder;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Strict
