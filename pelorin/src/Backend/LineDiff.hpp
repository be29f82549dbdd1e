// What both renderers' line differences compare.
#pragma once

#include <System/Console/Pelorin/LineState.hpp>

namespace System::Console::Pelorin::Backend {

// Whether a followed by b equals c, without building a followed by b; lists
// that share their nodes compare without a walk.
inline bool appendEquals(const LineState::GraphemeList &a, const LineState::GraphemeList &b,
                         LineState::GraphemeList c) {
  for (const LineState::Grapheme &g : a) {
    if (c.empty() || !(c.head() == g))
      return false;
    c = c.tail();
  }
  return b == c;
}

} // namespace System::Console::Pelorin::Backend
