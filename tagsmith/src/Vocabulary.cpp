// The ready values of the vocabulary: empty elements and constant attributes.
#include <Text/XHtml/Frameset/Attributes.hpp>
#include <Text/XHtml/Frameset/Elements.hpp>
#include <Text/XHtml/Strict/Attributes.hpp>
#include <Text/XHtml/Strict/Elements.hpp>
#include <Text/XHtml/Transitional/Attributes.hpp>
#include <Text/XHtml/Transitional/Elements.hpp>

// The object is const at namespace scope, so it would have internal linkage unless an extern
// declaration is already visible.
#define TAGSMITH_EMPTY_DEFINITION(builder, name)                                                   \
  const Internals::Html builder = Internals::itag(name);
#define TAGSMITH_CONSTANT_DEFINITION(builder, name)                                                \
  const Internals::HtmlAttr builder = Internals::emptyAttr(name);

namespace Text::XHtml::Strict::Elements {
// An alias without parameters: after replacement the arguments that follow are picked up, so
// TAGSMITH_EMPTY_Strict(a, b) expands as TAGSMITH_EMPTY_DEFINITION(a, b). It has to be defined
// before the include, and the include has to stand inside the namespace that receives the
// constants.
#define TAGSMITH_EMPTY_Strict TAGSMITH_EMPTY_DEFINITION
#include <Text/XHtml/Vocabulary.inc>
} // namespace Text::XHtml::Strict::Elements

namespace Text::XHtml::Strict::Attributes {
// The same list is read again with a different hook set, now in the namespace for attributes.
#define TAGSMITH_CONSTANT_Strict TAGSMITH_CONSTANT_DEFINITION
#include <Text/XHtml/Vocabulary.inc>
} // namespace Text::XHtml::Strict::Attributes

namespace Text::XHtml::Transitional::Elements {
#define TAGSMITH_EMPTY_Transitional TAGSMITH_EMPTY_DEFINITION
#include <Text/XHtml/Vocabulary.inc>
} // namespace Text::XHtml::Transitional::Elements

namespace Text::XHtml::Transitional::Attributes {
#define TAGSMITH_CONSTANT_Transitional TAGSMITH_CONSTANT_DEFINITION
#include <Text/XHtml/Vocabulary.inc>
} // namespace Text::XHtml::Transitional::Attributes

namespace Text::XHtml::Frameset::Attributes {
// Frameset has a block for constant attributes only; no empty elements are defined in its
// namespace here.
#define TAGSMITH_CONSTANT_Frameset TAGSMITH_CONSTANT_DEFINITION
#include <Text/XHtml/Vocabulary.inc>
} // namespace Text::XHtml::Frameset::Attributes
