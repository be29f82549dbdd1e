// The attributes the Transitional flavour adds to the Strict vocabulary: 12
// text, 3 number and 3 constant attributes, and the 16 named colours of
// XHTML 1.0 as plain texts for attribute values.
//
// The builders are listed in <Text/XHtml/Vocabulary.inc>; each is exactly the
// corresponding builder of Internals (tag, itag, strAttr, intAttr, emptyAttr)
// applied to its rendered name.
#pragma once

#include <Text/XHtml/Internals.hpp>

namespace Text::XHtml::Transitional::Attributes {

#define TAGSMITH_TEXT_Transitional(builder, name)                                                  \
  inline constexpr Internals::TextAttribute builder{name};
#define TAGSMITH_NUMBER_Transitional(builder, name)                                                \
  inline constexpr Internals::NumberAttribute builder{name};
#define TAGSMITH_CONSTANT_Transitional(builder, name)                                              \
  TAGSMITH_EXPORT extern const Internals::HtmlAttr builder;
#define TAGSMITH_COLOUR_Transitional(builder, name) inline constexpr Kiln::TextView builder = name;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Transitional::Attributes
