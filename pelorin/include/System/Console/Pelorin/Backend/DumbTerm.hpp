// The dumb-terminal renderer: draws the edited line on one row with carriage
// return, line feed, backspace, blanks, the bell character and the text.
//
// When the line does not fit, the part before the cursor is cut into frames
// of the usable width (the row's width less one: the last column is never
// written, so no terminal wraps by itself), and the row shows the last frame
// and what fits after it. The drawing state is the cursor's column (Window),
// which starts at 0 for each request.
//
//   runDumbTerm(handles)   the terminal back end drawn by this renderer
//   evalDumb()             its bridge: the drawing context is a state layer
//                          of Window on the context with the Handles
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace System::Console::Pelorin::Backend::DumbTerm {

struct Window {
  std::int64_t pos = 0; // the cursor's column on the row
  friend bool operator==(const Window &, const Window &) = default;
};

inline constexpr Window initWindow{};

// n blanks followed by n backspaces; empty for n <= 0.
PELORIN_EXPORT Kiln::Text clearDeadText(std::int64_t n);

PELORIN_EXPORT Term::EvalTerm evalDumb();
PELORIN_EXPORT std::optional<Term::RunTerm> runDumbTerm(Posix::Handles h);

// The steps of the renderer, in a drawing context (a state layer of Window
// over a reader layer of Posix::Handles over a context with a Layout).
PELORIN_EXPORT void printText(Monads::Ctx n, const Kiln::Text &text);
PELORIN_EXPORT std::int64_t maxWidth(Monads::Ctx n);
PELORIN_EXPORT void refitLine(Monads::Ctx n, const LineState::ShownLine &line);
PELORIN_EXPORT void drawLineDiff_(Monads::Ctx n, const LineState::ShownLine &from,
                                  const LineState::ShownLine &to);
PELORIN_EXPORT void clearLayoutD(Monads::Ctx n);

} // namespace System::Console::Pelorin::Backend::DumbTerm
