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

GraphemeList shownBefore(const LineState::ShownLine &line) {
  if (line.before.empty())
    return line.prompt;
  return Kiln::append(line.prompt, Shown::shownList(Kiln::reverse(line.before)));
}

std::pair<GraphemeList, GraphemeList> leftDiff(const LineState::ShownLine &from,
                                               const LineState::ShownLine &to) {
  if (!from.prompt.sharesWith(to.prompt) && !(from.prompt == to.prompt))
    return Term::matchInit(shownBefore(from), shownBefore(to));
  // The same prompt: the lines part where their before lists stop sharing
  // nodes, or earlier where the graphemes just before that show the same.
  const LineState::Divergence d = LineState::divergence(from.before, to.before);
  return Term::matchInit(Shown::shownList(takeReversed(d.left, from.before)),
                         Shown::shownList(takeReversed(d.right, to.before)));
}

} // namespace System::Console::Pelorin::Backend
