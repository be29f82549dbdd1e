// The attributes the Frameset flavour adds: 1 text, 3 number and 1 constant
// attribute.
//
// The builders are listed in <Text/XHtml/Vocabulary.inc>; each is exactly the
// corresponding builder of Internals (tag, itag, strAttr, intAttr, emptyAttr)
// applied to its rendered name.
#pragma once

#include <Text/XHtml/Internals.hpp>

namespace Text::XHtml::Frameset::Attributes {

#define TAGSMITH_TEXT_Frameset(builder, name)                                                      \
  inline constexpr Internals::TextAttribute builder{name};
#define TAGSMITH_NUMBER_Frameset(builder, name)                                                    \
  inline constexpr Internals::NumberAttribute builder{name};
#define TAGSMITH_CONSTANT_Frameset(builder, name)                                                  \
  TAGSMITH_EXPORT extern const Internals::HtmlAttr builder;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Frameset::Attributes
