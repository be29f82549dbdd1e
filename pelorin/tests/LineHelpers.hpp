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

// The text of graphemes as the renderers show a line: each control
// character as ^X (C0 and DEL) or \xNN (C1), everything else as it is.
inline std::string shownText(const LS::GraphemeList &g) {
  Kiln::Text out;
  for (char32_t c : LS::graphemesToString(g)) {
    if (c >= 0x80 && c <= 0x9F) {
      const char *hex = "0123456789abcdef";
      out += {U'\\', U'x', char32_t(hex[c / 16]), char32_t(hex[c % 16])};
    } else if (c < 0x20 || c == 0x7F) {
      out += {U'^', c == 0x7F ? U'?' : char32_t(c + 0x40)};
    } else {
      out += c;
    }
  }
  return Kiln::toUtf8(out);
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
