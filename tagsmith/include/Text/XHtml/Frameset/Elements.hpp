// The elements the Frameset flavour adds: 3 container elements.
//
// The builders are listed in <Text/XHtml/Vocabulary.inc>; each is exactly the
// corresponding builder of Internals (tag, itag, strAttr, intAttr, emptyAttr)
// applied to its rendered name.
#pragma once

#include <Text/XHtml/Internals.hpp>

namespace Text::XHtml::Frameset::Elements {

#define TAGSMITH_CONTAINER_Frameset(builder, name)                                                 \
  inline constexpr Internals::ContainerElement builder{name};
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Frameset::Elements
