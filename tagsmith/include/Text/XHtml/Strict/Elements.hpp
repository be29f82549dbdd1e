// The elements of the Strict vocabulary: 69 container elements (functions
// from content to one element) and 8 empty elements (ready values, rendered
// self-closing).
//
// The builders are listed in <Text/XHtml/Vocabulary.inc>; each is exactly the
// corresponding builder of Internals (tag, itag, strAttr, intAttr, emptyAttr)
// applied to its rendered name.
#pragma once

#include <Text/XHtml/Internals.hpp>

namespace Text::XHtml::Strict::Elements {

#define TAGSMITH_CONTAINER_Strict(builder, name)                                                   \
  inline constexpr Internals::ContainerElement builder{name};
#define TAGSMITH_EMPTY_Strict(builder, name) TAGSMITH_EXPORT extern const Internals::Html builder;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Strict::Elements
