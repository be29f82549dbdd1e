#include "Backend/LineDiff.hpp"

#include <System/Console/Pelorin/Term.hpp>

namespace System::Console::Pelorin::Backend {

std::pair<LineState::GraphemeList, LineState::GraphemeList>
leftDiff(const LineState::ShownLine &from, const LineState::ShownLine &to) {
  if (!from.prompt.sharesWith(to.prompt) && !(from.prompt == to.prompt))
    return Term::matchInit(from.screenBefore(), to.screenBefore());
  return Term::matchInit(LineState::reverse(from.before), LineState::reverse(to.before));
}

} // namespace System::Console::Pelorin::Backend
