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

template <HasHTML T> Kiln::Text showHtml(const T &x) {
  return Internals::showHtmlInternal(docType, x);
}
template <HasHTML T> Kiln::Text renderHtml(const T &x) {
  return Internals::renderHtmlInternal(docType, x);
}
template <HasHTML T> Kiln::Text prettyHtml(const T &x) {
  return Internals::prettyHtmlInternal(docType, x);
}

// The Strict vocabulary, as the Strict module has it, and the Transitional
// additions.
#define TAGSMITH_REEXPORT(builder, name) using Strict::builder;
#define TAGSMITH_CONTAINER_Strict TAGSMITH_REEXPORT
#define TAGSMITH_EMPTY_Strict TAGSMITH_REEXPORT
#define TAGSMITH_TEXT_Strict TAGSMITH_REEXPORT
#define TAGSMITH_NUMBER_Strict TAGSMITH_REEXPORT
#define TAGSMITH_CONSTANT_Strict TAGSMITH_REEXPORT
#define TAGSMITH_CONTAINER_Transitional(builder, name) using Elements::builder;
#define TAGSMITH_EMPTY_Transitional(builder, name) using Elements::builder;
#define TAGSMITH_TEXT_Transitional(builder, name) using Attributes::builder;
#define TAGSMITH_NUMBER_Transitional(builder, name) using Attributes::builder;
#define TAGSMITH_CONSTANT_Transitional(builder, name) using Attributes::builder;
#define TAGSMITH_COLOUR_Transitional(builder, name) using Attributes::builder;
#include <Text/XHtml/Vocabulary.inc>
#undef TAGSMITH_REEXPORT

} // namespace Text::XHtml::Transitional
