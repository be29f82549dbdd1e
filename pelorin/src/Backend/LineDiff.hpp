// What both renderers' line differences compare. The renderers work on what
// is shown (Backend/Shown.hpp): the prompt as given, and the line with its
// control characters as visible text.
#pragma once

#include "Backend/Shown.hpp"

#include "pelorin_export.h"

#include <System/Console/Pelorin/LineState.hpp>

#include <utility>

namespace System::Console::Pelorin::Backend {

// Whether the shown graphemes a, followed by what the line graphemes b show,
// are what the line graphemes c show, without building any of it. When c
// shows as it is (found from the counts its tree keeps) this compares runs:
// b and c that share their nodes compare without a walk. Lines that show the
// same but hold different graphemes after a may be told apart: the caller
// then redraws more than it needs, which is never wrong.
inline bool appendEquals(const LineState::GraphemeList &a, const LineState::GraphemeList &b,
                         const LineState::GraphemeList &c) {
  if (Shown::showsAsIs(c))
    return a.size() + b.size() == c.size() && LineState::commonPrefix(a, c) == a.size() &&
           b == LineState::drop(a.size(), c);
  LineState::GraphemeList as = a, cs = c;
  while (!as.empty()) {
    if (cs.empty())
      return false;
    for (const LineState::Grapheme &g : Shown::shownGraphemes(cs.head())) {
      if (as.empty() || !(as.head() == g))
        return false;
      as = as.tail();
    }
    cs = cs.tail();
  }
  return b == cs;
}

// The left part of a line as shown, in reading order: the prompt, then the
// graphemes before the cursor.
PELORIN_EXPORT LineState::GraphemeList shownBefore(const LineState::ShownLine &line);

// The left parts (prompt and graphemes before the cursor) of two lines, as
// shown, without their longest common beginning, in reading order: what is
// no longer shown (first) and what is shown in its place (second). Lines
// whose prompts are the same and whose lists share nodes cost what changed:
// the shared nodes are found by identity and never read.
PELORIN_EXPORT std::pair<LineState::GraphemeList, LineState::GraphemeList>
leftDiff(const LineState::ShownLine &from, const LineState::ShownLine &to);

} // namespace System::Console::Pelorin::Backend
