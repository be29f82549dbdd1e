/*
 * Finds where two shown lines start to differ left of the cursor, giving both remainders.
 */
#include "Backend/LineDiff.hpp"

#include <System/Console/Pelorin/Term.hpp>

namespace System::Console::Pelorin::Backend {

LineState::GraphemeList shownBefore(const LineState::ShownLine &line) {
  if (line.before.empty())
    return line.prompt;
  // The graphemes before the cursor are kept nearest first, so they are reversed to follow the
  // prompt.
  return LineState::append(line.prompt, Shown::shownList(LineState::reverse(line.before)));
}

std::pair<LineState::GraphemeList, LineState::GraphemeList>
leftDiff(const LineState::ShownLine &from, const LineState::ShownLine &to) {
  // Equal prompts would cancel anyway, so only differing ones are compared.
  if (!from.prompt.sharesWith(to.prompt) && !(from.prompt == to.prompt))
    return Term::matchInit(shownBefore(from), shownBefore(to));
  return Term::matchInit(Shown::shownList(LineState::reverse(from.before)),
                         Shown::shownList(LineState::reverse(to.before)));
}

} // namespace System::Console::Pelorin::Backend
