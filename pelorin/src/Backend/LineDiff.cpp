#include "Backend/LineDiff.hpp"

#include <System/Console/Pelorin/Term.hpp>

namespace System::Console::Pelorin::Backend {

namespace {

using LineState::GraphemeList;

// The first n nodes of a nearest-first list, in reading order.
GraphemeList takeReversed(std::size_t n, GraphemeList xs) {
  GraphemeList out;
  for (; n > 0; --n, xs = xs.tail())
    out = cons(xs.head(), std::move(out));
  return out;
}

} // namespace

std::pair<GraphemeList, GraphemeList> leftDiff(const LineState::ShownLine &from,
                                               const LineState::ShownLine &to) {
  if (!from.prompt.sharesWith(to.prompt) && !(from.prompt == to.prompt))
    return Term::matchInit(from.screenBefore(), to.screenBefore());
  // The same prompt: the lines part where their before lists stop sharing
  // nodes, or earlier where the graphemes just before that are equal.
  const LineState::Divergence d = LineState::divergence(from.before, to.before);
  return Term::matchInit(takeReversed(d.left, from.before), takeReversed(d.right, to.before));
}

} // namespace System::Console::Pelorin::Backend
