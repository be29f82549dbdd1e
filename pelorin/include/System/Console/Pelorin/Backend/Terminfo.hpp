// The capability renderer: draws the edited line with the capabilities of the
// terminal description named by TERM.
//
// The renderer never asks the terminal where the cursor is. It keeps its own
// account of everything drawn since the current drawing began: the cursor
// (TermPos; row 0 is the row where the prompt starts) and how many cells each
// row holds (TermRows). Every motion is computed from that account.
//
// Drawing steps collect their output as an ActionOutput: a sequence of
// symbolic pieces that name capabilities by their Actions field (leftA 3, nl,
// clearToLineEnd, ...) and plain text. Applied to the Actions of a terminal
// it becomes a TermOutput (capability strings and text), written in one batch
// per terminal operation.
//
//   changePos(from, to)            the motion between two positions (pure):
//                                  a few cursor motions however far apart
//   positionAfter(k, w, rows, p)   the position k cells on from p along the
//                                  recorded rows (pure)
//   moveToPos, moveRelative, changeLeft, changeRight, printText,
//   drawLineDiffT, clearDeadText, getLinesLeft, and the steps of the Term
//   operations (repositionT, moveToNextLineT, clearLayoutT): drawing steps
//   on a DrawStep, which holds the state, the width and the output.
//
// runTerminfoDraw(handles) opens the renderer: it loads the description named
// by TERM ("dumb" when TERM is unset or empty) and gives a terminal back end
// drawn through it, or none when the description is missing or lacks what the
// renderer needs (automatic margins, the left, right and up motions, clear to
// end of line, clear screen, a newline and carriage return); nothing is
// written to the terminal then. While a request reads keys the keypad
// transmit mode is on; it is switched off however the request ends.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Backend::Terminfo {

using LineState::GraphemeList;
using LineState::LineChars;
using LineState::ShownLine;

// ---------------------------------------------------------------------------
// The drawing state

struct TermPos {
  std::int64_t termRow = 0;
  std::int64_t termCol = 0;
  friend bool operator==(const TermPos &, const TermPos &) = default;
};

// For each recorded row, the cells written on it from column 0; and the row
// recorded last (not necessarily the largest). Entries are added or
// overwritten, never removed. Copies share the entries until one of them
// sets a row in place (setRow), so a drawing state copies in O(1).
class PELORIN_EXPORT TermRows {
public:
  // The recorded (row, cells) pairs in ascending row order.
  std::vector<std::pair<std::int64_t, std::int64_t>> rowLengths() const;
  std::int64_t lastRow() const { return lastRow_; }

  // The cells of a row, 0 when it has no entry.
  std::int64_t cellsInRow(std::int64_t row) const {
    const std::int64_t e = entry(row);
    return e < 0 ? 0 : e;
  }
  // The row set to the count and made the last row.
  TermRows recordRow(std::int64_t row, std::int64_t cells) const;

  // recordRow in place; gives the row's earlier entry (-1: none).
  std::int64_t setRow(std::int64_t row, std::int64_t cells);
  // Takes back a setRow: the row's earlier entry and the earlier last row.
  void restoreRow(std::int64_t row, std::int64_t entry, std::int64_t lastRow);

  friend PELORIN_EXPORT bool operator==(const TermRows &, const TermRows &);

private:
  std::int64_t entry(std::int64_t row) const {
    return cells_ && row >= 0 && std::size_t(row) < cells_->size() ? (*cells_)[std::size_t(row)]
                                                                   : -1;
  }
  std::shared_ptr<std::vector<std::int64_t>> cells_; // by row; -1: no entry
  std::int64_t lastRow_ = 0;
};

inline constexpr TermPos originPos{};
inline const TermRows blankRows{};

inline std::int64_t cellsInRow(const TermRows &rows, std::int64_t row) {
  return rows.cellsInRow(row);
}
inline TermRows recordRow(std::int64_t row, std::int64_t cells, const TermRows &rows) {
  return rows.recordRow(row, cells);
}

// ---------------------------------------------------------------------------
// Output

// One piece of a drawing step's output.
struct Action {
  enum class Op {
    LeftA,          // n cells left
    RightA,         // n cells right
    UpA,            // n rows up
    DownA,          // n rows down, to rows the drawing has reached
    ClearToLineEnd, //
    Nl,             // column 0 of the next row
    Cr,             // column 0 of this row
    BellAudible,
    BellVisual,
    ClearAllA, // n: the rows affected
    WrapLine,  // after a row was filled to its last column
    Text,      // plain text
  };
  Op op;
  std::int64_t n = 0;
  Kiln::Text text;

  friend bool operator==(const Action &, const Action &) = default;
};

using ActionOutput = std::vector<Action>;

inline Action leftA(std::int64_t n) {
  return {Action::Op::LeftA, n, {}};
}
inline Action rightA(std::int64_t n) {
  return {Action::Op::RightA, n, {}};
}
inline Action upA(std::int64_t n) {
  return {Action::Op::UpA, n, {}};
}
inline Action downA(std::int64_t n) {
  return {Action::Op::DownA, n, {}};
}
inline Action clearAllA(std::int64_t n) {
  return {Action::Op::ClearAllA, n, {}};
}
inline const Action clearToLineEnd{Action::Op::ClearToLineEnd, 0, {}};
inline const Action nl{Action::Op::Nl, 0, {}};
inline const Action cr{Action::Op::Cr, 0, {}};
inline const Action bellAudible{Action::Op::BellAudible, 0, {}};
inline const Action bellVisual{Action::Op::BellVisual, 0, {}};
inline const Action wrapLine{Action::Op::WrapLine, 0, {}};
inline Action outputTextA(Kiln::Text t) {
  return {Action::Op::Text, 0, std::move(t)};
}

// x repeated n times; nothing when n <= 0.
PELORIN_EXPORT ActionOutput mreplicate(std::int64_t n, const ActionOutput &x);
// n blanks as one text piece (empty for n < 1).
PELORIN_EXPORT ActionOutput spaces(std::int64_t n);

// ---------------------------------------------------------------------------
// Drawing steps

struct DrawState {
  TermPos pos;
  TermRows rows;
  friend bool operator==(const DrawState &, const DrawState &) = default;
};

// One step: the state it reads and changes, the layout it draws for, and the
// output it collects. Rows are recorded in place; the step keeps what they
// held before (rowChanges, rowsBefore), so that a step that fails can give
// its rows back (undoRows).
struct DrawStep {
  DrawState state;
  std::int64_t width = 80;
  std::int64_t height = 24;
  ActionOutput out;

  // An earlier entry of a row (-1: none) and the last row before it was set.
  struct RowChange {
    std::int64_t row, entry, lastRow;
  };
  std::vector<RowChange> rowChanges; // oldest first
  // The rows before the step began a fresh drawing (resetState), if it did.
  std::optional<TermRows> rowsBefore;

  void emit(const Action &a) { out.push_back(a); }
  void emit(Action &&a) { out.push_back(std::move(a)); }
  void emit(const ActionOutput &as) { out.insert(out.end(), as.begin(), as.end()); }

  // Sets a row of state.rows, keeping its earlier entry.
  void recordRow(std::int64_t row, std::int64_t cells) {
    const std::int64_t last = state.rows.lastRow();
    rowChanges.push_back({row, state.rows.setRow(row, cells), last});
  }
  // The cells a row held when rowChanges had `mark` entries.
  std::int64_t cellsAtMark(std::size_t mark, std::int64_t row) const;
  // The state of a fresh drawing: the origin and no rows.
  void resetState();
  // state.rows as they were when the step began (the position is not kept).
  void undoRows();
};

PELORIN_EXPORT ActionOutput changePos(const TermPos &from, const TermPos &to);
// Walks the rows between p and the target only; the rows above p's row
// are taken to be recorded (as a drawing records them).
PELORIN_EXPORT TermPos positionAfter(std::int64_t k, std::int64_t w, const TermRows &rows,
                                     const TermPos &p);

PELORIN_EXPORT std::int64_t getLinesLeft(const DrawStep &s);
PELORIN_EXPORT void outputText(DrawStep &s, Kiln::Text t);
PELORIN_EXPORT void moveToPos(DrawStep &s, const TermPos &target);
PELORIN_EXPORT void moveRelative(DrawStep &s, std::int64_t k);
PELORIN_EXPORT void changeRight(DrawStep &s, std::int64_t n);
PELORIN_EXPORT void changeLeft(DrawStep &s, std::int64_t n);
PELORIN_EXPORT void printText(DrawStep &s, const GraphemeList &gs);
PELORIN_EXPORT void clearDeadText(DrawStep &s, const TermRows &oldRows);
PELORIN_EXPORT void drawLineDiffT(DrawStep &s, const ShownLine &from, const ShownLine &to);
// drawLineDiffT where `to` is `from` with one grapheme typed before the
// cursor (Term::drawTyped): at the end of the drawing, where the grapheme
// fits on the cursor's row, it is written alone.
PELORIN_EXPORT void drawTypedT(DrawStep &s, const ShownLine &from, const ShownLine &to);

// The steps of the Term operations.
PELORIN_EXPORT void repositionT(DrawStep &s, const ShownLine &line);
PELORIN_EXPORT void moveToNextLineT(DrawStep &s);
PELORIN_EXPORT void clearLayoutT(DrawStep &s);
PELORIN_EXPORT void printLineT(DrawStep &s, Kiln::Text line);
PELORIN_EXPORT void ringBellT(DrawStep &s, bool audible);

// ---------------------------------------------------------------------------
// The renderer

PELORIN_EXPORT std::optional<Term::RunTerm> runTerminfoDraw(Posix::Handles h);

PELORIN_EXPORT std::string showAction(const Action &a);
PELORIN_EXPORT std::string showTermRows(int d, const TermRows &r);

} // namespace System::Console::Pelorin::Backend::Terminfo

// "TermPos {termRow = 0, termCol = -1}", parenthesised at precedence 11.
template <> struct Kiln::Show<System::Console::Pelorin::Backend::Terminfo::TermPos> {
  static std::string showsPrec(int d,
                               const System::Console::Pelorin::Backend::Terminfo::TermPos &p) {
    return Kiln::showParen(d > Kiln::appPrec,
                           Kiln::showRecord(0, "TermPos", Kiln::field("termRow", p.termRow),
                                            Kiln::field("termCol", p.termCol)));
  }
};
// "TermRows {rowLengths = fromList [(0,10),(1,7)], lastRow = 0}"
template <> struct Kiln::Show<System::Console::Pelorin::Backend::Terminfo::TermRows> {
  static std::string showsPrec(int d,
                               const System::Console::Pelorin::Backend::Terminfo::TermRows &r) {
    return System::Console::Pelorin::Backend::Terminfo::showTermRows(d, r);
  }
};
// "leftA 3", "nl", "text \"ab\""
template <> struct Kiln::Show<System::Console::Pelorin::Backend::Terminfo::Action> {
  static std::string showsPrec(int, const System::Console::Pelorin::Backend::Terminfo::Action &a) {
    return System::Console::Pelorin::Backend::Terminfo::showAction(a);
  }
};
