// Widths of graphemes in terminal cells.
//
// A grapheme is as wide as its base character (pelorin_uw_wcwidth, with a
// control character counting 0 cells): 0, 1 or 2. Widths are fixed at
// Unicode 5.0 and do not follow the platform's character data.
//
//   gWidth(g)             cells of one grapheme
//   gsWidth(gs)           cells of a list, 0 for the empty list
//   splitAtWidth_(w, gs)  the longest prefix that fits in w cells (taken from
//                         the front, stopping at the first grapheme that does
//                         not fit; zero-width graphemes still fit when no cell
//                         is left), the rest, and the cells left over
//   splitAtWidth(n, gs)   the prefix, the rest and the cells the prefix uses
//   takeWidth(n, gs)      the prefix and the cells it uses
//   dropWidth(n, gs)      the rest and the cells the prefix uses
//
// A negative budget takes nothing. The prefix and the rest are runs of gs
// (shared, not copied), found without walking gs: the list keeps the cells
// of its nodes (Graphemes.hpp), so each split costs O(log n).
#pragma once

#include "pelorin_export.h"
#include "pelorin_wcwidth.h"

#include <System/Console/Pelorin/LineState.hpp>

#include <cstdint>
#include <utility>

namespace System::Console::Pelorin::Backend::WCWidth {

using LineState::Grapheme;
using LineState::GraphemeList;

inline std::int64_t gWidth(const Grapheme &g) {
  const int w = pelorin_uw_wcwidth(static_cast<wchar_t>(g.gBaseChar));
  return w < 0 ? 0 : w;
}

inline std::int64_t gsWidth(const GraphemeList &gs) {
  return Graphemes::cells(gs);
}

struct SplitLeft {
  GraphemeList prefix;
  GraphemeList rest;
  std::int64_t left; // cells of the budget not used by the prefix
};
struct SplitUsed {
  GraphemeList prefix;
  GraphemeList rest;
  std::int64_t used; // cells the prefix uses
};
struct Taken {
  GraphemeList prefix;
  std::int64_t used;
};
struct Dropped {
  GraphemeList rest;
  std::int64_t used;
};

PELORIN_EXPORT SplitLeft splitAtWidth_(std::int64_t w, const GraphemeList &gs);
PELORIN_EXPORT SplitUsed splitAtWidth(std::int64_t n, const GraphemeList &gs);
PELORIN_EXPORT Taken takeWidth(std::int64_t n, const GraphemeList &gs);
PELORIN_EXPORT Dropped dropWidth(std::int64_t n, const GraphemeList &gs);

} // namespace System::Console::Pelorin::Backend::WCWidth
