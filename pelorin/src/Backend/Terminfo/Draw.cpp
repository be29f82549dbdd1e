// The capability renderer's drawing steps: motion, text output, the line
// difference and the steps of the Term operations.
#include <System/Console/Pelorin/Backend/Terminfo.hpp>

#include <System/Console/Pelorin/Backend/WCWidth.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "Backend/LineDiff.hpp"

#include <algorithm>

namespace System::Console::Pelorin::Backend::Terminfo {

using LineState::Grapheme;
using WCWidth::gsWidth;

// ---------------------------------------------------------------------------
// TermRows

std::vector<std::pair<std::int64_t, std::int64_t>> TermRows::rowLengths() const {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  if (cells_)
    for (std::size_t i = 0; i < cells_->size(); ++i)
      if ((*cells_)[i] >= 0)
        out.emplace_back(std::int64_t(i), (*cells_)[i]);
  return out;
}

TermRows TermRows::recordRow(std::int64_t row, std::int64_t cells) const {
  TermRows r = *this;
  r.setRow(row, cells);
  return r;
}

std::int64_t TermRows::setRow(std::int64_t row, std::int64_t cells) {
  const std::int64_t was = entry(row);
  if (row >= 0) {
    if (!cells_)
      cells_ = std::make_shared<std::vector<std::int64_t>>();
    else if (cells_.use_count() > 1)
      cells_ = std::make_shared<std::vector<std::int64_t>>(*cells_);
    if (std::size_t(row) >= cells_->size())
      cells_->resize(std::size_t(row) + 1, -1);
    (*cells_)[std::size_t(row)] = std::max<std::int64_t>(cells, 0);
  }
  lastRow_ = row;
  return was;
}

void TermRows::restoreRow(std::int64_t row, std::int64_t was, std::int64_t lastRow) {
  if (row >= 0 && cells_) {
    if (cells_.use_count() > 1)
      cells_ = std::make_shared<std::vector<std::int64_t>>(*cells_);
    if (std::size_t(row) < cells_->size())
      (*cells_)[std::size_t(row)] = was;
  }
  lastRow_ = lastRow;
}

bool operator==(const TermRows &a, const TermRows &b) {
  if (a.lastRow_ != b.lastRow_)
    return false;
  if (a.cells_ == b.cells_)
    return true;
  // Entries compare by row; rows past a list's end have none.
  const std::size_t na = a.cells_ ? a.cells_->size() : 0;
  const std::size_t nb = b.cells_ ? b.cells_->size() : 0;
  for (std::size_t i = 0; i < std::max(na, nb); ++i)
    if (a.entry(std::int64_t(i)) != b.entry(std::int64_t(i)))
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// DrawStep

std::int64_t DrawStep::cellsAtMark(std::size_t mark, std::int64_t row) const {
  for (std::size_t i = mark; i < rowChanges.size(); ++i)
    if (rowChanges[i].row == row)
      return std::max<std::int64_t>(rowChanges[i].entry, 0);
  return state.rows.cellsInRow(row);
}

void DrawStep::resetState() {
  if (!rowsBefore) {
    undoRows();
    rowsBefore = std::move(state.rows);
  }
  rowChanges.clear();
  state = DrawState{};
}

void DrawStep::undoRows() {
  if (rowsBefore) {
    state.rows = std::move(*rowsBefore);
    rowsBefore.reset();
  } else {
    for (auto it = rowChanges.rbegin(); it != rowChanges.rend(); ++it)
      state.rows.restoreRow(it->row, it->entry, it->lastRow);
  }
  rowChanges.clear();
}

std::string showTermRows(int d, const TermRows &r) {
  std::string map = "fromList [";
  bool first = true;
  for (const auto &[row, cells] : r.rowLengths()) {
    if (!first)
      map += ",";
    first = false;
    map += "(" + std::to_string(row) + "," + std::to_string(cells) + ")";
  }
  map += "]";
  return Kiln::showParen(d > Kiln::appPrec, "TermRows {rowLengths = " + map +
                                                ", lastRow = " + std::to_string(r.lastRow()) + "}");
}

// ---------------------------------------------------------------------------
// Output pieces

std::string showAction(const Action &a) {
  switch (a.op) {
  case Action::Op::LeftA:
    return "leftA " + std::to_string(a.n);
  case Action::Op::RightA:
    return "rightA " + std::to_string(a.n);
  case Action::Op::UpA:
    return "upA " + std::to_string(a.n);
  case Action::Op::DownA:
    return "downA " + std::to_string(a.n);
  case Action::Op::ClearToLineEnd:
    return "clearToLineEnd";
  case Action::Op::Nl:
    return "nl";
  case Action::Op::Cr:
    return "cr";
  case Action::Op::BellAudible:
    return "bellAudible";
  case Action::Op::BellVisual:
    return "bellVisual";
  case Action::Op::ClearAllA:
    return "clearAllA " + std::to_string(a.n);
  case Action::Op::WrapLine:
    return "wrapLine";
  case Action::Op::Text:
    return "text " + Kiln::show(a.text);
  }
  return "?";
}

ActionOutput mreplicate(std::int64_t n, const ActionOutput &x) {
  ActionOutput out;
  for (std::int64_t i = 0; i < n; ++i)
    out.insert(out.end(), x.begin(), x.end());
  return out;
}

ActionOutput spaces(std::int64_t n) {
  if (n < 1)
    return {};
  return {outputTextA(Kiln::Text(std::size_t(n), U' '))};
}

// ---------------------------------------------------------------------------
// Motion

ActionOutput changePos(const TermPos &from, const TermPos &to) {
  if (from.termRow == to.termRow) {
    if (from.termCol < to.termCol)
      return {rightA(to.termCol - from.termCol)};
    return {leftA(from.termCol - to.termCol)};
  }
  if (from.termRow > to.termRow)
    return {cr, upA(from.termRow - to.termRow), rightA(to.termCol)};
  // Down to a row the drawing has reached: one motion, not a newline per
  // row, so that a jump across a long line costs what the move up costs.
  return {cr, downA(to.termRow - from.termRow), rightA(to.termCol)};
}

TermPos positionAfter(std::int64_t k, std::int64_t w, const TermRows &rows, const TermPos &p) {
  // Back over the rows above while the target lies on them: before a row's
  // start, or at the end of a row shorter than the width (the end of a full
  // row is the start of the next).
  std::int64_t i = p.termRow;
  std::int64_t m = p.termCol + k;
  while (i > 0) {
    const std::int64_t s = rows.cellsInRow(i - 1);
    if (!(m < 0 || (m == 0 && s < w)))
      break;
    --i;
    m += s;
  }
  // On along the rows; past the recorded ones, the first empty row holds it.
  for (;; ++i) {
    const std::int64_t s = rows.cellsInRow(i);
    if (m < s || (m == s && m < w) || s <= 0)
      return TermPos{i, m};
    m -= s;
  }
}

std::int64_t getLinesLeft(const DrawStep &s) {
  return std::max<std::int64_t>(0, s.state.rows.lastRow() - s.state.pos.termRow);
}

void outputText(DrawStep &s, Kiln::Text t) {
  // An empty text shows nothing; it is left out.
  if (!t.empty())
    s.emit(outputTextA(std::move(t)));
}

void moveToPos(DrawStep &s, const TermPos &target) {
  s.emit(changePos(s.state.pos, target));
  s.state.pos = target;
}

void moveRelative(DrawStep &s, std::int64_t k) {
  moveToPos(s, positionAfter(k, s.width, s.state.rows, s.state.pos));
}

void changeRight(DrawStep &s, std::int64_t n) {
  if (n > 0)
    moveRelative(s, n);
}

void changeLeft(DrawStep &s, std::int64_t n) {
  if (n > 0)
    moveRelative(s, -n);
}

void printText(DrawStep &s, const GraphemeList &text) {
  const std::int64_t w0 = std::max<std::int64_t>(1, s.width);
  const std::int64_t rows = (LineState::cells(text) + w0 - 1) / w0 + 1;
  if (rows > 4) {
    // Each row is a text and a wrap (or blanks) and a recorded row: room
    // for all of them at once, rather than vectors grown by doubling, which
    // hold their old and new rooms at once and up to twice what they need.
    s.out.reserve(s.out.size() + 2 * std::size_t(rows));
    s.rowChanges.reserve(s.rowChanges.size() + std::size_t(rows));
  }
  GraphemeList gs = text;
  while (!gs.empty()) {
    const std::int64_t w = s.width;
    const TermPos p = s.state.pos;
    WCWidth::SplitUsed split = WCWidth::splitAtWidth(w - p.termCol, gs);
    if (split.prefix.empty() && p.termCol == 0) {
      // A grapheme wider than the whole row (no layout allows one): it goes
      // on the row anyway, so that printing always moves on.
      split.used = WCWidth::gWidth(split.rest.head());
      split.prefix = GraphemeList{split.rest.head()};
      split.rest = split.rest.tail();
    }
    const std::int64_t lineWidth = p.termCol + split.used;
    // A full row's text has room for the blank a deferred wrap adds to it.
    Kiln::Text row;
    row.reserve(split.prefix.size() + (lineWidth == w ? 1 : 0));
    Graphemes::appendGraphemes(row, split.prefix);
    outputText(s, std::move(row));
    s.recordRow(p.termRow, lineWidth);
    if (split.rest.empty() && lineWidth < w) {
      s.state.pos = TermPos{p.termRow, lineWidth};
      return;
    }
    s.state.pos = TermPos{p.termRow + 1, 0};
    if (lineWidth == w)
      s.emit(wrapLine);
    else if (lineWidth < w)
      s.emit(spaces(w - lineWidth));
    gs = split.rest;
  }
}

// ---------------------------------------------------------------------------
// The line difference

namespace {

// Clears what an earlier drawing left after the cursor: the rest of its row
// and the rows below, down to the old last row.
void clearDead(DrawStep &s, std::int64_t oldLastRow, std::int64_t oldCellsHere) {
  const TermPos p = s.state.pos;
  const std::int64_t extra = oldLastRow - p.termRow;
  if (extra < 0 || (extra == 0 && oldCellsHere <= p.termCol))
    return;
  s.recordRow(p.termRow, p.termCol);
  if (extra != 0)
    s.state.pos = TermPos{p.termRow + extra, 0};
  s.emit(clearToLineEnd);
  s.emit(mreplicate(extra, {nl, clearToLineEnd}));
}

} // namespace

void clearDeadText(DrawStep &s, const TermRows &oldRows) {
  clearDead(s, oldRows.lastRow(), oldRows.cellsInRow(s.state.pos.termRow));
}

void drawLineDiffT(DrawStep &s, const ShownLine &from, const ShownLine &to) {
  const GraphemeList &ys1 = from.after;
  const GraphemeList &ys2 = to.after;
  const auto [xs1d, xs2d] = leftDiff(from, to);
  if (xs1d.empty() && xs2d.empty() && ys1 == ys2)
    return;
  if (xs2d.empty() && appendEquals(xs1d, ys1, ys2)) {
    changeLeft(s, gsWidth(xs1d));
    return;
  }
  if (xs1d.empty() && appendEquals(xs2d, ys2, ys1)) {
    changeRight(s, gsWidth(xs2d));
    return;
  }
  // What the rows held before this drawing is read back from the step's
  // record of its changes, not from a copy of all rows.
  const std::size_t mark = s.rowChanges.size();
  const std::int64_t oldLastRow = s.state.rows.lastRow();
  changeLeft(s, gsWidth(xs1d));
  printText(s, xs2d);
  const TermPos p = s.state.pos;
  printText(s, Shown::shownList(ys2));
  clearDead(s, oldLastRow, s.cellsAtMark(mark, s.state.pos.termRow));
  moveToPos(s, p);
}

void drawTypedT(DrawStep &s, const ShownLine &from, const ShownLine &to) {
  // Nothing after the cursor, neither in the line nor on the screen (no
  // text to its right on its row, no row below), and a grapheme that shows
  // as it is and leaves the cursor on its row: what the whole difference
  // would write is the grapheme, and what it would record is its row.
  const TermPos p = s.state.pos;
  if (to.after.empty() && s.state.rows.lastRow() == p.termRow &&
      s.state.rows.cellsInRow(p.termRow) <= p.termCol) {
    const Grapheme g = to.before.head();
    const std::int64_t w = WCWidth::gWidth(g);
    if (w > 0 && p.termCol + w < s.width && Shown::showsAsIs(g)) {
      Kiln::Text text(1, g.gBaseChar);
      text += g.combiningChars;
      outputText(s, std::move(text));
      s.recordRow(p.termRow, p.termCol + w);
      s.state.pos.termCol = p.termCol + w;
      return;
    }
  }
  drawLineDiffT(s, from, to);
}

// ---------------------------------------------------------------------------
// The steps of the Term operations

void repositionT(DrawStep &s, const ShownLine &line) {
  const std::int64_t r = s.state.pos.termRow;
  const std::int64_t l = getLinesLeft(s);
  s.emit(cr);
  s.emit(mreplicate(l, {nl}));
  s.emit(mreplicate(l + r, {clearToLineEnd, upA(1)}));
  s.resetState();
  drawLineDiffT(s, ShownLine{}, line);
}

void moveToNextLineT(DrawStep &s) {
  s.emit(mreplicate(getLinesLeft(s) + 1, {nl}));
  s.resetState();
}

void clearLayoutT(DrawStep &s) {
  s.emit(clearAllA(s.height));
  s.state.pos = originPos;
}

void printLineT(DrawStep &s, Kiln::Text line) {
  outputText(s, std::move(line));
  s.emit(nl);
}

void ringBellT(DrawStep &s, bool audible) {
  s.emit(audible ? bellAudible : bellVisual);
}

} // namespace System::Console::Pelorin::Backend::Terminfo
