#include <System/Console/Pelorin/Backend/WCWidth.hpp>

namespace System::Console::Pelorin::Backend::WCWidth {

std::int64_t gsWidth(const GraphemeList &gs) {
  std::int64_t total = 0;
  for (const Grapheme &g : gs)
    total += gWidth(g);
  return total;
}

Dropped dropWidth(std::int64_t n, const GraphemeList &gs) {
  std::int64_t left = n;
  GraphemeList rest = gs;
  while (!rest.empty()) {
    const std::int64_t w = gWidth(rest.head());
    if (w > left)
      break;
    left -= w;
    rest = rest.tail();
  }
  return {std::move(rest), n - left};
}

SplitLeft splitAtWidth_(std::int64_t w, const GraphemeList &gs) {
  Dropped d = dropWidth(w, gs);
  // The prefix is what comes before the rest's first node.
  GraphemeList reversed;
  for (GraphemeList p = gs; !p.sharesWith(d.rest); p = p.tail())
    reversed = cons(p.head(), std::move(reversed));
  return {Kiln::reverse(reversed), std::move(d.rest), w - d.used};
}

SplitUsed splitAtWidth(std::int64_t n, const GraphemeList &gs) {
  SplitLeft s = splitAtWidth_(n, gs);
  return {std::move(s.prefix), std::move(s.rest), n - s.left};
}

Taken takeWidth(std::int64_t n, const GraphemeList &gs) {
  SplitLeft s = splitAtWidth_(n, gs);
  return {std::move(s.prefix), n - s.left};
}

} // namespace System::Console::Pelorin::Backend::WCWidth
