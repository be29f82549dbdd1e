// The insert-mode cursor moves as plain functions, for the tables of motions
// and kill helpers that hold function values.
#pragma once

#include <System/Console/Pelorin/LineState.hpp>

namespace System::Console::Pelorin::Vi {

inline LineState::InsertMode imLeft(const LineState::InsertMode &s) {
  return LineState::goLeft(s);
}
inline LineState::InsertMode imRight(const LineState::InsertMode &s) {
  return LineState::goRight(s);
}
inline LineState::InsertMode imToStart(const LineState::InsertMode &s) {
  return LineState::moveToStart(s);
}
inline LineState::InsertMode imToEnd(const LineState::InsertMode &s) {
  return LineState::moveToEnd(s);
}

} // namespace System::Console::Pelorin::Vi
