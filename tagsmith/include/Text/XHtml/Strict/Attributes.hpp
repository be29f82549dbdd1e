// The attributes of the Strict vocabulary: 36 text attributes (the text is
// escaped), 6 number attributes and 6 constant attributes (ready values whose
// value is their name).
//
// The builders are listed in <Text/XHtml/Vocabulary.inc>; each is exactly the
// corresponding builder of Internals (tag, itag, strAttr, intAttr, emptyAttr)
// applied to its rendered name.
#pragma once

#include <Text/XHtml/Internals.hpp>

namespace Text::XHtml::Strict::Attributes {

#define TAGSMITH_TEXT_Strict(builder, name) inline constexpr Internals::TextAttribute builder{name};
#define TAGSMITH_NUMBER_Strict(builder, name)                                                      \
  inline constexpr Internals::NumberAttribute builder{name};
#define TAGSMITH_CONSTANT_Strict(builder, name)                                                    \
  TAGSMITH_EXPORT extern const Internals::HtmlAttr builder;
#include <Text/XHtml/Vocabulary.inc>

} // namespace Text::XHtml::Strict::Attributes
