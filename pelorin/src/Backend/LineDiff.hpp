// What both renderers' line differences compare.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/LineState.hpp>

#include <utility>

namespace System::Console::Pelorin::Backend {

// Whether a followed by b equals c, without building a followed by b; runs
// that share their nodes compare without a walk.
inline bool appendEquals(const LineState::GraphemeList &a, const LineState::GraphemeList &b,
                         const LineState::GraphemeList &c) {
  return a.size() + b.size() == c.size() && LineState::commonPrefix(a, c) == a.size() &&
         b == LineState::drop(a.size(), c);
}

// The left parts (prompt and graphemes before the cursor) of two lines
// without their longest common beginning, in reading order: what is no
// longer shown (first) and what is shown in its place (second). Lines whose
// prompts are the same and whose lists share nodes cost what changed: the
// shared nodes are found by identity and never read.
PELORIN_EXPORT std::pair<LineState::GraphemeList, LineState::GraphemeList>
leftDiff(const LineState::ShownLine &from, const LineState::ShownLine &to);

} // namespace System::Console::Pelorin::Backend
