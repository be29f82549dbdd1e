// Building and describing vi lines in tests.
#pragma once

#include <System/Console/Pelorin/LineState.hpp>

#include "LineHelpers.hpp"

#include <Kiln/Utf8.hpp>

#include <cstddef>
#include <string>

namespace ViHelpers {

namespace LS = System::Console::Pelorin::LineState;

// The command-mode line of text with the cursor on grapheme i (CEmpty for
// the empty text).
inline LS::CommandMode cmAt(Kiln::TextView text, std::size_t i) {
  const LS::GraphemeList all = LS::stringToGraphemes(text);
  if (all.empty())
    return LS::CEmpty{};
  auto [left, right] = LS::splitAt(i, all);
  return LS::CMode{LS::reverse(left), right.head(), right.tail()};
}

// The insert-mode line of text with the cursor before grapheme p.
inline LS::InsertMode imAt(Kiln::TextView text, std::size_t p) {
  auto [left, right] = LS::splitAt(p, LS::stringToGraphemes(text));
  return LS::InsertMode{LS::reverse(left), right};
}

// The index of the grapheme under the cursor; -1 for CEmpty.
inline long cursorOf(const LS::CommandMode &s) {
  if (const auto *c = std::get_if<LS::CMode>(&s))
    return static_cast<long>(c->before.size());
  return -1;
}

inline std::string lineOf(const LS::CommandMode &s) {
  return Kiln::toUtf8(LS::toResult(s));
}

} // namespace ViHelpers
