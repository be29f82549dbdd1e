// The capabilities the renderer uses, looked up in a loaded description, and
// the writing of a drawing step's output through them. Internal to the
// renderer; exported for the tests only.
#pragma once

#include "Tinfo.hpp"

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Backend/Terminfo.hpp>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Backend::Terminfo {

// A motion by n cells or rows, from the single-step capability and the
// parameterised one; at least one of them is present.
struct Motion {
  std::optional<std::string> one;  // e.g. cub1
  std::optional<std::string> many; // e.g. cub, with the count as parameter
};

// The capability record: what each field of the symbolic output writes.
struct Actions {
  Motion left, right, up;
  std::optional<std::string> down;        // cud, with the count as parameter
  std::string clearToLineEnd;             // el
  std::string clearAll;                   // clear, padded for the rows affected
  std::vector<std::string> newline;       // nel, or cr followed by ind
  std::string carriageReturn;             // cr
  std::optional<std::string> bellAudible; // bel
  std::optional<std::string> bellVisual;  // flash
  bool deferredWrap = false;              // xenl: the wrap line is a blank and one cell left
};

// The look-ups of getActions, in one group: none when the description lacks
// the automatic margin (am) or any of the motions, el, clear, a newline or
// cr.
PELORIN_EXPORT std::optional<Actions> getActions(const Tinfo::Description &d);

// One piece of output ready to write: capability bytes (padded) or text.
struct Written {
  bool raw;
  std::string bytes;
  Kiln::Text text;
};

// The output of a step through the capabilities, in one group. The texts of
// out are moved into the pieces (a long line's text is not held twice), and
// the pieces grow a block at a time (a long line has thousands), never
// copied into a room twice their size.
using Pieces = std::deque<Written>;
PELORIN_EXPORT Pieces termOutput(const Tinfo::Description &d, const Actions &a, ActionOutput out);

// Writes it to the handle (capabilities as raw bytes, text through the
// handle's encoding) and flushes once.
PELORIN_EXPORT void writeOutput(const Handle::Handle &h, const Pieces &pieces);

// termOutput, written with writeOutput; output that needs no capability (a
// character typed at the end of the line, say) goes to the handle as it is,
// made into no pieces.
PELORIN_EXPORT void putTermOutput(const Handle::Handle &h, const Tinfo::Description &d,
                                  const Actions &a, ActionOutput out);

// The key capabilities the description defines, in table order.
PELORIN_EXPORT Posix::KeySequences terminfoKeys(const Tinfo::Description &d);

// cols and lines, when both are present.
PELORIN_EXPORT std::optional<std::pair<int, int>> tinfoSize(const Tinfo::Description &d);

// The bytes of a string capability with its padding (empty when the
// description lacks it).
PELORIN_EXPORT std::string capabilityBytes(const Tinfo::Description &d, const char *cap);

// Writes a string capability (smkx, rmkx) to the handle, or nothing when the
// description lacks it.
PELORIN_EXPORT void maybeOutput(const Handle::Handle &h, const Tinfo::Description &d,
                                const char *cap);

} // namespace System::Console::Pelorin::Backend::Terminfo
