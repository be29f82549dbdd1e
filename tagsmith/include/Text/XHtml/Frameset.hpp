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

template <HasHTML T> Kiln::Text showHtml(const T &x) {
  return Internals::showHtmlInternal(docType, x);
}
template <HasHTML T> Kiln::Text renderHtml(const T &x) {
  return Internals::renderHtmlInternal(docType, x);
}
template <HasHTML T> Kiln::Text prettyHtml(const T &x) {
  return Internals::prettyHtmlInternal(docType, x);
}

// The Strict and Transitional vocabularies, as the Transitional module has
// them, and the Frameset additions.
#define TAGSMITH_REEXPORT(builder, name) using Transitional::builder;
#define TAGSMITH_CONTAINER_Strict TAGSMITH_REEXPORT
#define TAGSMITH_EMPTY_Strict TAGSMITH_REEXPORT
#define TAGSMITH_TEXT_Strict TAGSMITH_REEXPORT
#define TAGSMITH_NUMBER_Strict TAGSMITH_REEXPORT
#define TAGSMITH_CONSTANT_Strict TAGSMITH_REEXPORT
#define TAGSMITH_CONTAINER_Transitional TAGSMITH_REEXPORT
#define TAGSMITH_EMPTY_Transitional TAGSMITH_REEXPORT
#define TAGSMITH_TEXT_Transitional TAGSMITH_REEXPORT
#define TAGSMITH_NUMBER_Transitional TAGSMITH_REEXPORT
#define TAGSMITH_CONSTANT_Transitional TAGSMITH_REEXPORT
#define TAGSMITH_COLOUR_Transitional TAGSMITH_REEXPORT
#define TAGSMITH_CONTAINER_Frameset(builder, name) using Elements::builder;
#define TAGSMITH_TEXT_Frameset(builder, name) using Attributes::builder;
#define TAGSMITH_NUMBER_Frameset(builder, name) using Attributes::builder;
#define TAGSMITH_CONSTANT_Frameset(builder, name) using Attributes::builder;
#include <Text/XHtml/Vocabulary.inc>
#undef TAGSMITH_REEXPORT

} // namespace Text::XHtml::Frameset
