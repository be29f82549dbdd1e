// XHTML 1.0 Transitional documents: the Transitional document type, the
// three document renderers bound to it, and the Strict and Transitional
// vocabularies with the model and combinators of Internals.
#pragma once

#include <Text/XHtml/Strict.hpp>
#include <Text/XHtml/Transitional/Attributes.hpp>
#include <Text/XHtml/Transitional/Elements.hpp>

namespace Text::XHtml::Transitional {

#include <Text/XHtml/Reexport.inc>

inline constexpr Kiln::TextView docType =
    U"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    U"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";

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

// The Strict vocabulary, as the Strict module has it, and the Transitional
// additions.
#define TAGSMITH_ANY_Strict(builder, name) using Strict::builder;
#define TAGSMITH_CONTAINER_Transitional(builder, name) using Elements::builder;
#define TAGSMITH_EMPTY_Transitional(builder, name) using Elements::builder;
#define TAGSMITH_ANY_Transitional(builder, name) using Attributes::builder;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Transitional
