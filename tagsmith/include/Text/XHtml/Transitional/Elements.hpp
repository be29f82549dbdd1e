// The elements the Transitional flavour adds to the Strict vocabulary: 8
// container elements and 2 empty elements.
//
// The builders are listed in <Text/XHtml/Vocabulary.inc>; each is exactly the
// corresponding builder of Internals (tag, itag, strAttr, intAttr, emptyAttr)
// applied to its rendered name.
#pragma once

#include <Text/XHtml/Internals.hpp>

namespace Text::XHtml::Transitional::Elements {

#define TAGSMITH_CONTAINER_Transitional(builder, name)                                             \
  inline constexpr Internals::ContainerElement builder{name};
#define TAGSMITH_EMPTY_Transitional(builder, name)                                                 \
  TAGSMITH_EXPORT extern const Internals::Html builder;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Transitional::Elements
