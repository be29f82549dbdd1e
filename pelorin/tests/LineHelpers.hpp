// Building and describing line states in tests.
#pragma once

#include <System/Console/Pelorin/LineState.hpp>

#include <Kiln/Utf8.hpp>

#include <string>

namespace LineHelpers {

namespace LS = System::Console::Pelorin::LineState;

inline LS::GraphemeList gs(Kiln::TextView t) {
  return LS::stringToGraphemes(t);
}

// The insert state of the line left + right with the cursor between them.
inline LS::InsertMode im(Kiln::TextView left, Kiln::TextView right = U"") {
  return LS::InsertMode{LS::reverse(gs(left)), gs(right)};
}

// The command state of left, cur (under the cursor), right.
inline LS::CommandMode cm(Kiln::TextView left, char32_t cur, Kiln::TextView right = U"") {
  return LS::CMode{LS::reverse(gs(left)), LS::Grapheme{cur, {}}, gs(right)};
}

inline std::string text(const LS::GraphemeList &g) {
  return Kiln::toUtf8(LS::graphemesToString(g));
}

// "ab|cd": the line with the cursor marked.
inline std::string describe(const LS::InsertMode &s) {
  return text(LS::reverse(s.before)) + "|" + text(s.after);
}

// "a[b]c", or "CEmpty".
inline std::string describe(const LS::CommandMode &s) {
  if (const auto *c = std::get_if<LS::CMode>(&s))
    return text(LS::reverse(c->before)) + "[" + text(LS::GraphemeList{c->current}) + "]" +
           text(c->after);
  return "CEmpty";
}

} // namespace LineHelpers
