/*
 * Cuts grapheme lists at a cell width: takeCells turns the width into a grapheme count, and the
 * results differ in the parts kept and in reporting cells used or left.
 */
#include <System/Console/Pelorin/Backend/WCWidth.hpp>

namespace System::Console::Pelorin::Backend::WCWidth {

Dropped dropWidth(std::int64_t n, const GraphemeList &gs) {
  const std::size_t k = Graphemes::takeCells(n, gs);
  return {Graphemes::drop(k, gs), Graphemes::cells(Graphemes::take(k, gs))};
}

SplitLeft splitAtWidth_(std::int64_t w, const GraphemeList &gs) {
  const std::size_t k = Graphemes::takeCells(w, gs);
  GraphemeList prefix = Graphemes::take(k, gs);
  // Measured before prefix is moved from below.
  const std::int64_t used = Graphemes::cells(prefix);
  return {std::move(prefix), Graphemes::drop(k, gs), w - used};
}

SplitUsed splitAtWidth(std::int64_t n, const GraphemeList &gs) {
  SplitLeft s = splitAtWidth_(n, gs);
  // Back from cells left to cells used: n 5 with a 4-cell prefix leaves 1, so 5 - 1 = 4.
  return {std::move(s.prefix), std::move(s.rest), n - s.left};
}

Taken takeWidth(std::int64_t n, const GraphemeList &gs) {
  SplitLeft s = splitAtWidth_(n, gs);
  return {std::move(s.prefix), n - s.left};
}

} // namespace System::Console::Pelorin::Backend::WCWidth
