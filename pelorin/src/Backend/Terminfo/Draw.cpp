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
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i] >= 0)
      out.emplace_back(std::int64_t(i), cells_[i]);
  return out;
}

TermRows TermRows::recordRow(std::int64_t row, std::int64_t cells) const {
  TermRows r = *this;
  if (row >= 0) {
    if (std::size_t(row) >= r.cells_.size())
      r.cells_.resize(std::size_t(row) + 1, -1);
    r.cells_[std::size_t(row)] = std::max<std::int64_t>(cells, 0);
  }
  r.lastRow_ = row;
  return r;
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
  ActionOutput out{cr};
  out.insert(out.end(), std::size_t(to.termRow - from.termRow), nl);
  out.push_back(rightA(to.termCol));
  return out;
}

TermPos positionAfter(std::int64_t k, std::int64_t w, const TermRows &rows, const TermPos &p) {
  std::int64_t m = p.termCol + k;
  for (std::int64_t i = 0; i < p.termRow; ++i)
    m += rows.cellsInRow(i);
  for (std::int64_t i = 0;; ++i) {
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
    outputText(s, LineState::graphemesToString(split.prefix));
    s.state.rows = s.state.rows.recordRow(p.termRow, lineWidth);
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

void clearDeadText(DrawStep &s, const TermRows &oldRows) {
  const TermPos p = s.state.pos;
  const std::int64_t extra = oldRows.lastRow() - p.termRow;
  if (extra < 0 || (extra == 0 && oldRows.cellsInRow(p.termRow) <= p.termCol))
    return;
  s.state.rows = s.state.rows.recordRow(p.termRow, p.termCol);
  if (extra != 0)
    s.state.pos = TermPos{p.termRow + extra, 0};
  s.emit(clearToLineEnd);
  s.emit(mreplicate(extra, {nl, clearToLineEnd}));
}

void drawLineDiffT(DrawStep &s, const LineChars &from, const LineChars &to) {
  const auto &[xs1, ys1] = from;
  const auto &[xs2, ys2] = to;
  const auto [xs1d, xs2d] = Term::matchInit(xs1, xs2);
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
  const TermRows oldRows = s.state.rows;
  changeLeft(s, gsWidth(xs1d));
  printText(s, xs2d);
  const TermPos p = s.state.pos;
  printText(s, ys2);
  clearDeadText(s, oldRows);
  moveToPos(s, p);
}

// ---------------------------------------------------------------------------
// The steps of the Term operations

void repositionT(DrawStep &s, const LineChars &line) {
  const std::int64_t r = s.state.pos.termRow;
  const std::int64_t l = getLinesLeft(s);
  s.emit(cr);
  s.emit(mreplicate(l, {nl}));
  s.emit(mreplicate(l + r, {clearToLineEnd, upA(1)}));
  s.state = DrawState{};
  drawLineDiffT(s, LineChars{}, line);
}

void moveToNextLineT(DrawStep &s) {
  s.emit(mreplicate(getLinesLeft(s) + 1, {nl}));
  s.state = DrawState{};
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
