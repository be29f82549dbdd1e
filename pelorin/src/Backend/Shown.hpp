// What the renderers and the completion listing show of text that does not
// come from the program itself: the edited line, history entries, file
// names. Written as it is, a control character in such text would drive the
// terminal (clear the screen, move the cursor, switch on reverse video), and
// the renderer's idea of the cursor would no longer be the screen's. It is
// shown as visible text instead, each character of it one cell:
//
//   C0  U+0000..U+001F  caret notation ^@ ^A ... ^[ ... ^_  (two cells)
//   DEL U+007F          ^?                                  (two cells)
//   C1  U+0080..U+009F  \x80 ... \x9b ... \x9f              (four cells)
//
// Only what is written changes: the line keeps its characters, and the
// accepted line holds them. The prompt is the program's own and is written
// as given (its escape ... U+0002 markup included); the renderers do not pass
// it through here.
//
//   isControl(c)        c is a C0 or C1 control character or DEL
//   showsAsIs(g)        no character of g is a control character
//   shownGraphemes(g)   what g shows, in reading order: g itself, or, when
//                       it holds a control character, its characters with
//                       each control character as visible text, one
//                       grapheme a character (combining marks stay with the
//                       grapheme before them)
//   shownList(gs)       shownGraphemes of each grapheme, in order; gs itself
//                       (shared, nothing built, found in O(log n) from the
//                       counts the list keeps) when every grapheme shows as
//                       it is
//   shownFront(n, gs)   shownList of the front of gs, up to and including
//                       the grapheme whose shown cells go past n (all of gs
//                       when it shows in n cells): takeWidth and dropWidth
//                       of n cells give on it what they give on the whole
//                       shownList, at a cost that follows n
//   shownText(t)        a text with each control character as visible text
//
// Shown graphemes hold no control character, so WCWidth measures them:
// widths, wrapping and cursor motion follow what is shown.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/LineState.hpp>

#include <Kiln/Text.hpp>

#include <cstdint>

namespace System::Console::Pelorin::Backend::Shown {

inline bool isControl(char32_t c) {
  return Graphemes::isControlChar(c);
}

// No grapheme of gs holds a control character; O(log n).
inline bool showsAsIs(const LineState::GraphemeList &gs) {
  return Graphemes::controlCount(gs) == 0;
}

inline bool showsAsIs(const LineState::Grapheme &g) {
  if (isControl(g.gBaseChar))
    return false;
  for (char32_t c : g.combiningChars)
    if (isControl(c))
      return false;
  return true;
}

PELORIN_EXPORT LineState::GraphemeList shownGraphemes(const LineState::Grapheme &g);
PELORIN_EXPORT LineState::GraphemeList shownList(const LineState::GraphemeList &gs);
PELORIN_EXPORT LineState::GraphemeList shownFront(std::int64_t n,
                                                  const LineState::GraphemeList &gs);
PELORIN_EXPORT Kiln::Text shownText(Kiln::TextView t);

} // namespace System::Console::Pelorin::Backend::Shown
