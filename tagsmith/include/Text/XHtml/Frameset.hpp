// XHTML 1.0 Frameset documents: the Frameset document type, the three
// document renderers bound to it, and the whole vocabulary (Strict,
// Transitional and Frameset) with the model and combinators of Internals.
#pragma once

#include <Text/XHtml/Frameset/Attributes.hpp>
#include <Text/XHtml/Frameset/Elements.hpp>
#include <Text/XHtml/Transitional.hpp>

namespace Text::XHtml::Frameset {

#include <Text/XHtml/Reexport.inc>

inline constexpr Kiln::TextView docType =
    U"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" "
    U"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd\">";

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

// The Strict and Transitional vocabularies, as the Transitional module has
// them, and the Frameset additions.
#define TAGSMITH_ANY_Strict(builder, name) using Transitional::builder;
#define TAGSMITH_ANY_Transitional(builder, name) using Transitional::builder;
#define TAGSMITH_CONTAINER_Frameset(builder, name) using Elements::builder;
#define TAGSMITH_ANY_Frameset(builder, name) using Attributes::builder;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Frameset
