// Marking where a vi command leaves the line.
#pragma once

#include <System/Console/Pelorin/Vi.hpp>

namespace System::Console::Pelorin::Vi {

inline EitherMode toLeft(CommandMode cm) {
  return Control::Monad::Catch::Left<CommandMode>{std::move(cm)};
}
inline EitherMode toRight(InsertMode im) {
  return Control::Monad::Catch::Right<InsertMode>{std::move(im)};
}

// The line given back, marked as staying in command mode.
inline Cmd::Command<CommandMode, EitherMode> leftResult() {
  return Cmd::Command<CommandMode, EitherMode>(
      [](const CommandMode &cm) { return Cmd::pure(toLeft(cm)); });
}
// The line given back, marked as going on in insert mode.
inline Cmd::Command<InsertMode, EitherMode> rightResult() {
  return Cmd::Command<InsertMode, EitherMode>(
      [](const InsertMode &im) { return Cmd::pure(toRight(im)); });
}

} // namespace System::Console::Pelorin::Vi
