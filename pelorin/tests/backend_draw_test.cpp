// The capability renderer's drawing steps, in the symbolic action vocabulary.
#include "LineHelpers.hpp"

#include <System/Console/Pelorin/Backend/Terminfo.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace BackendDrawTest {

using namespace System::Console::Pelorin::Backend::Terminfo;
namespace LS = System::Console::Pelorin::LineState;
using LineHelpers::gs;

namespace {

// Checks the capability renderer's steps one layer at a time, from row records and cursor motions
// through printed text to line differences and whole terminal operations. Each step function takes
// a DrawStep, appends symbolic actions to its out and updates its state, the cursor position and
// the cells recorded per row. Tests set that state with stepAt, or with drawn, which draws a line
// and then empties out so that only the next step's actions remain. Expected and actual actions
// are compared as shown text, which makes a failure readable.
std::string showOut(const ActionOutput &out) {
  return Kiln::show(out);
}

Action text(const Kiln::Text &t) {
  return outputTextA(t);
}

// Recording a row also makes it the last row, so the final call records `last` again with the
// cells it already has. The order of the entries therefore does not decide lastRow.
TermRows rowsOf(std::vector<std::pair<std::int64_t, std::int64_t>> entries, std::int64_t last) {
  TermRows r;
  for (const auto &[row, cells] : entries)
    r = r.recordRow(row, cells);
  return r.recordRow(last, r.cellsInRow(last));
}

// The default width of 10 is what the expected wraps and positions in this file are worked out
// for. The height is not set here; a test that needs one assigns it.
DrawStep stepAt(TermPos p, TermRows rows = {}, std::int64_t width = 10) {
  DrawStep s;
  s.state = DrawState{p, std::move(rows)};
  s.width = width;
  return s;
}

TEST(DrawState, RowsAndTextForms) {
  EXPECT_EQ(Kiln::show(originPos), "TermPos {termRow = 0, termCol = 0}");
  EXPECT_EQ(Kiln::show(TermPos{2, -1}), "TermPos {termRow = 2, termCol = -1}");
  EXPECT_EQ(Kiln::showsPrec(11, originPos), "(TermPos {termRow = 0, termCol = 0})");
  EXPECT_EQ(Kiln::show(blankRows), "TermRows {rowLengths = fromList [], lastRow = 0}");

  const TermRows r = blankRows.recordRow(0, 10).recordRow(2, 5).recordRow(3, 7).recordRow(1, 4);
  // lastRow is the row recorded latest, not the highest one: row 1 came last, while rows 2 and 3
  // keep their counts.
  EXPECT_EQ(r.lastRow(), 1);
  EXPECT_EQ(r.cellsInRow(3), 7);
  EXPECT_EQ(r.cellsInRow(2), 5);
  EXPECT_EQ(r.cellsInRow(9), 0);
  EXPECT_EQ(r.cellsInRow(-1), 0);
  EXPECT_EQ(Kiln::show(r),
            "TermRows {rowLengths = fromList [(0,10),(1,4),(2,5),(3,7)], lastRow = 1}");

  // The count is lastRow less the cursor's row, and stops at zero: 2 - 0 gives 2, and a cursor on
  // row 3, below the last row, gives 0 rather than -1.
  EXPECT_EQ(getLinesLeft(stepAt({0, 0}, rowsOf({{2, 3}}, 2))), 2);
  EXPECT_EQ(getLinesLeft(stepAt({2, 0}, rowsOf({{2, 3}}, 2))), 0);
  EXPECT_EQ(getLinesLeft(stepAt({3, 0}, rowsOf({{2, 3}}, 2))), 0);
}

// On one row the motion is relative. Between rows it returns to column 0 first, so the closing
// rightA carries the target column itself. Motions by no cells are still emitted, which is why
// later expectations end in leftA(0).
TEST(CursorMotion, ChangePos) {
  struct Row {
    TermPos from, to;
    ActionOutput out;
  };
  const std::vector<Row> rows = {
      {{0, 4}, {0, 4}, {leftA(0)}},
      {{0, 4}, {0, 7}, {rightA(3)}},
      {{0, 7}, {0, 4}, {leftA(3)}},
      {{2, 5}, {0, 3}, {cr, upA(2), rightA(3)}},
      {{0, 6}, {2, 0}, {cr, downA(2), rightA(0)}},
      // Across a line of many rows: as many motions as across two.
      {{0, 2}, {1250, 2}, {cr, downA(1250), rightA(2)}},
      {{1250, 2}, {0, 2}, {cr, upA(1250), rightA(2)}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(showOut(changePos(r.from, r.to)), showOut(r.out));
}

// Offsets are counted in recorded cells, not in screen columns. From {1, 4}, five cells back uses
// four to reach column 0 and the fifth lands on the last cell of row 0, column 9. With 14 cells
// from the origin, ten fill row 0 and the other four end on unrecorded row 1.
TEST(CursorMotion, MovingAlongRecordedRows) {
  struct Row {
    TermRows rows;
    TermPos at;
    std::int64_t k;
    TermPos to;
  };
  const std::vector<Row> rows = {
      {rowsOf({{0, 10}, {1, 4}}, 1), {1, 4}, -4, {1, 0}},
      {rowsOf({{0, 10}, {1, 4}}, 1), {1, 4}, -5, {0, 9}},
      // After a row of 9 cells (a wide grapheme moved on), its end stays on it.
      {rowsOf({{0, 9}, {1, 2}}, 1), {1, 2}, -2, {0, 9}},
      // The end of a full row is the start of the next.
      {rowsOf({{0, 10}, {1, 4}}, 1), {0, 0}, 10, {1, 0}},
      // A target beyond the recorded rows stops on the first empty row.
      {rowsOf({{0, 10}}, 0), {0, 0}, 14, {1, 4}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(positionAfter(r.k, 10, r.rows, r.at), r.to) << Kiln::show(r.at) << " " << r.k;

  // The target is the {0, 9} found above, on another row, so the motion takes the carriage return
  // form.
  DrawStep s = stepAt({1, 4}, rowsOf({{0, 10}, {1, 4}}, 1));
  moveRelative(s, -5);
  EXPECT_EQ(showOut(s.out), showOut({cr, upA(1), rightA(9)}));
  EXPECT_EQ(s.state.pos, (TermPos{0, 9}));

  // Zero and negative counts emit nothing at all, unlike changePos, which gives a motion by no
  // cells.
  DrawStep none = stepAt({0, 4}, rowsOf({{0, 6}}, 0));
  changeLeft(none, 0);
  changeRight(none, -3);
  EXPECT_TRUE(none.out.empty());
  EXPECT_EQ(none.state.pos, (TermPos{0, 4}));

  EXPECT_TRUE(mreplicate(0, {nl}).empty());
  EXPECT_TRUE(mreplicate(-1, {nl}).empty());
  EXPECT_EQ(showOut(mreplicate(2, {nl, clearToLineEnd})),
            showOut({nl, clearToLineEnd, nl, clearToLineEnd}));
  EXPECT_TRUE(spaces(0).empty());
  EXPECT_EQ(showOut(spaces(1)), showOut({text(U" ")}));
}

// A row that fills exactly emits wrapLine and puts the cursor on the next row, but that row is not
// recorded until something is printed there. A wide grapheme at column 9 has one cell left, so a
// blank fills it; the row is recorded with 9 cells, without the blank, and no wrapLine is needed.
TEST(TextOutput, PrintTextWrapsRows) {
  struct Row {
    const char *what;
    TermPos at;
    Kiln::Text line;
    ActionOutput out;
    TermRows rows;
    TermPos end;
  };
  const std::vector<Row> rows = {
      {"ends at the last column",
       {0, 6},
       U"abcd",
       {text(U"abcd"), wrapLine},
       rowsOf({{0, 10}}, 0),
       {1, 0}},
      {"goes on to the next row",
       {0, 6},
       U"abcde",
       {text(U"abcd"), wrapLine, text(U"e")},
       rowsOf({{0, 10}, {1, 1}}, 1),
       {1, 1}},
      {"a wide grapheme does not fit",
       {0, 9},
       U"\u4e00",
       {text(U" "), text(U"\u4e00")},
       rowsOf({{0, 9}, {1, 2}}, 1),
       {1, 2}},
      {"nothing at all", {0, 10}, U"", {}, blankRows, {0, 10}},
      {"combining marks stay with their base",
       {0, 8},
       U"ae\u0301i",
       {text(U"ae\u0301"), wrapLine, text(U"i")},
       rowsOf({{0, 10}, {1, 1}}, 1),
       {1, 1}},
  };
  for (const Row &r : rows) {
    DrawStep s = stepAt(r.at);
    printText(s, gs(r.line));
    EXPECT_EQ(showOut(s.out), showOut(r.out)) << r.what;
    EXPECT_EQ(s.state.rows, r.rows) << r.what << ": " << Kiln::show(s.state.rows);
    EXPECT_EQ(s.state.pos, r.end) << r.what;
  }
}

// Neither grapheme can ever fit in one column, so waiting for room would not end. Each one takes a
// row of its own, and two of them end on row 2.
TEST(TextOutput, AGraphemeWiderThanTheRowDoesNotLoop) {
  DrawStep s = stepAt({0, 0}, {}, 1);
  printText(s, gs(U"\u4e00\u4e00"));
  EXPECT_EQ(s.state.pos, (TermPos{2, 0}));
}

// P is a two-cell prompt; width 10.
LS::LineChars lc(const Kiln::Text &before, const Kiln::Text &after) {
  // The prompt is part of the text before the cursor, so "ab" leaves the cursor at column 4, not
  // 2.
  return {gs(U"P>" + before), gs(after)};
}

// The state after drawing `line` from nothing.
DrawStep drawn(const LS::LineChars &line, std::int64_t width = 10) {
  DrawStep s = stepAt({0, 0}, {}, width);
  drawLineDiffT(s, {}, line);
  // The state is kept and only the actions are dropped, so a test sees just what the next step
  // emits.
  s.out.clear();
  return s;
}

// Clearing appears only where the old drawing reached further than the new one. Deleting "b" from
// "ab|cd" moves from column 4 to 3, prints "cd" up to column 5, clears the old cell there and goes
// back 2.
TEST(LineDifference, Cases) {
  struct Row {
    const char *what;
    LS::LineChars from, to;
    ActionOutput out;
  };
  const std::vector<Row> rows = {
      {"unchanged", lc(U"ab", U"c"), lc(U"ab", U"c"), {}},
      {"left arrow", lc(U"ab", U"c"), lc(U"a", U"bc"), {leftA(1)}},
      {"right arrow", lc(U"a", U"bc"), lc(U"ab", U"c"), {rightA(1)}},
      {"typing at the end", lc(U"ab", U""), lc(U"abx", U""), {text(U"x"), leftA(0)}},
      {"inserting in the middle",
       lc(U"a", U"c"),
       lc(U"ab", U"c"),
       {text(U"b"), text(U"c"), leftA(1)}},
      {"deleting the last character",
       lc(U"abx", U""),
       lc(U"ab", U""),
       {leftA(1), clearToLineEnd, leftA(0)}},
      {"deleting in the middle",
       lc(U"ab", U"cd"),
       lc(U"a", U"cd"),
       {leftA(1), text(U"cd"), clearToLineEnd, leftA(2)}},
  };
  for (const Row &r : rows) {
    DrawStep s = drawn(r.from);
    const DrawState before = s.state;
    drawLineDiffT(s, r.from, r.to);
    EXPECT_EQ(showOut(s.out), showOut(r.out)) << r.what;
    // With no output the screen has not changed, so the recorded rows must not change either.
    if (r.out.empty()) {
      EXPECT_EQ(s.state, before) << r.what;
    }
    // An incremental step must leave the cursor where drawing the new line from nothing would.
    EXPECT_EQ(s.state.pos, drawn(r.to).state.pos) << r.what;
  }
}

TEST(LineDifference, ShorteningAcrossRows) {
  // 17 cells on rows 0 (10) and 1 (7), cursor at the end; shortened to 6.
  DrawStep s = drawn(lc(U"abcdefghijklmno", U""));
  ASSERT_EQ(s.state.pos, (TermPos{1, 7}));
  drawLineDiffT(s, lc(U"abcdefghijklmno", U""), lc(U"abcd", U""));
  EXPECT_EQ(showOut(s.out), showOut({cr, upA(1), rightA(6), clearToLineEnd, nl, clearToLineEnd, cr,
                                     upA(1), rightA(6)}));
  EXPECT_EQ(s.state.pos, (TermPos{0, 6}));
  EXPECT_EQ(s.state.rows.lastRow(), 0);
  // The erased row keeps its old count. lastRow, now 0, is what says that no drawn row lies below.
  EXPECT_EQ(s.state.rows.cellsInRow(1), 7);
}

TEST(LineDifference, FillingARowExactly) {
  // The old drawing ended on row 1 with 3 cells.
  DrawStep s = drawn(lc(U"abcdefghijk", U""));
  ASSERT_EQ(s.state.rows.lastRow(), 1);
  drawLineDiffT(s, lc(U"abcdefghijk", U""), lc(U"abcdefgh", U""));
  EXPECT_EQ(s.state.pos, (TermPos{1, 0}));
  // Two prompt cells and eight letters fill row 0, so the new end is {1, 0}. The old line had 3
  // cells on row 1: the cursor goes back over them and clears them.
  EXPECT_EQ(showOut(s.out), showOut({leftA(3), clearToLineEnd, leftA(0)}));

  // From a drawing that ended on row 0: nothing to clear.
  DrawStep t = drawn(lc(U"abc", U""));
  drawLineDiffT(t, lc(U"abc", U""), lc(U"abcdefgh", U""));
  EXPECT_EQ(showOut(t.out), showOut({text(U"defgh"), wrapLine, leftA(0)}));
  EXPECT_EQ(t.state.pos, (TermPos{1, 0}));

  // From nothing: everything is printed, nothing cleared.
  DrawStep u = stepAt({0, 0});
  drawLineDiffT(u, {}, lc(U"ab", U"cd"));
  EXPECT_EQ(showOut(u.out), showOut({text(U"P>ab"), text(U"cd"), leftA(2)}));
  DrawStep empty = stepAt({0, 0});
  drawLineDiffT(empty, {}, {});
  EXPECT_TRUE(empty.out.empty());
}

// A grapheme typed before the cursor is drawn alone where that is all the
// whole difference would do, and by the whole difference elsewhere: the
// output (less motions by no cells) and the state after it are the same.
TEST(LineDifference, ATypedGraphemeDrawsWhatTheDifferenceDraws) {
  // The two ways of drawing may differ in motions by no cells, which move nothing, so these are
  // removed before comparing.
  const auto dropNoMotion = [](ActionOutput out) {
    std::erase_if(out, [](const Action &a) {
      return (a.op == Action::Op::LeftA || a.op == Action::Op::RightA) && a.n == 0;
    });
    return out;
  };
  // Both texts leave out the prompt. After "abcdefg" the cursor is at column 9: a narrow grapheme
  // fills the row and wraps, while a wide one leaves a blank there and goes to row 1.
  struct Row {
    const char *what;
    Kiln::Text before, after;
    LS::Grapheme typed;
    DrawState at; // where the drawing of the line left the screen; origin: as drawn
    ActionOutput out;
  };
  // Width 10, a two-cell prompt.
  const std::vector<Row> rows = {
      {"at the end", U"ab", U"", {U'x', {}}, {}, {text(U"x")}},
      {"next to the last column", U"abcdef", U"", {U'x', {}}, {}, {text(U"x")}},
      {"into the last column", U"abcdefg", U"", {U'x', {}}, {}, {text(U"x"), wrapLine}},
      {"on the row below", U"abcdefghijk", U"", {U'x', {}}, {}, {text(U"x")}},
      {"first on the row the line wrapped onto", U"abcdefgh", U"", {U'x', {}}, {}, {text(U"x")}},
      {"a wide one that fits", U"abcde", U"", {U'\u4e00', {}}, {}, {text(U"\u4e00")}},
      {"a wide one into the last column",
       U"abcdef",
       U"",
       {U'\u4e00', {}},
       {},
       {text(U"\u4e00"), wrapLine}},
      {"a wide one past the last column",
       U"abcdefg",
       U"",
       {U'\u4e00', {}},
       {},
       {text(U" "), text(U"\u4e00")}},
      {"with a mark", U"ab", U"", {U'e', U"\u0301"}, {}, {text(U"e\u0301")}},
      {"a control character", U"ab", U"", {U'\x01', {}}, {}, {text(U"^A")}},
      {"in the middle", U"ab", U"cd", {U'x', {}}, {}, {text(U"x"), text(U"cd"), leftA(2)}},
      {"text of an earlier drawing right of the cursor",
       U"ab",
       U"",
       {U'x', {}},
       DrawState{{0, 4}, TermRows{}.recordRow(0, 8)},
       {text(U"x"), clearToLineEnd, leftA(0)}},
      {"rows of an earlier drawing below",
       U"ab",
       U"",
       {U'x', {}},
       DrawState{{0, 4}, TermRows{}.recordRow(0, 4).recordRow(1, 3)},
       {text(U"x"), clearToLineEnd, nl, clearToLineEnd, cr, upA(1), rightA(5)}},
  };
  for (const Row &r : rows) {
    const LS::ShownLine from(gs(U"P>"), LS::reverse(gs(r.before)), gs(r.after));
    // The text before the cursor is held in reverse, nearest grapheme first, so cons puts the
    // typed one right before the cursor. The new line shares the rest of its lists with the old
    // one.
    const LS::ShownLine to(from.prompt, LS::cons(r.typed, from.before), from.after);
    DrawStep general = drawn(from);
    // The default state can stand for "as drawn" because the prompt alone already moves the cursor
    // off the origin.
    if (r.at != DrawState{})
      general.state = r.at;
    // Copied before either drawing runs, so both start from the same state with empty output.
    DrawStep typed = general;
    drawLineDiffT(general, from, to);
    drawTypedT(typed, from, to);
    EXPECT_EQ(showOut(dropNoMotion(typed.out)), showOut(dropNoMotion(r.out))) << r.what;
    EXPECT_EQ(showOut(dropNoMotion(typed.out)), showOut(dropNoMotion(general.out))) << r.what;
    EXPECT_EQ(typed.state, general.state) << r.what;
  }
}

TEST(TermOperations, Steps) {
  // reposition with the cursor on row 0 and nothing below.
  DrawStep a = drawn(lc(U"ab", U""));
  repositionT(a, lc(U"ab", U""));
  EXPECT_EQ(showOut(a.out), showOut({cr, text(U"P>ab"), leftA(0)}));

  // The cursor on row 1 of a drawing whose last row is 3.
  DrawStep b = stepAt({1, 2}, rowsOf({{0, 10}, {1, 10}, {2, 10}, {3, 1}}, 3));
  repositionT(b, lc(U"", U""));
  // From row 1 two newlines reach last row 3. Three rounds of clearing and moving up then erase
  // rows 3, 2 and 1 and end on row 0, where the line is printed afresh.
  ActionOutput expected = {cr, nl, nl};
  for (int i = 0; i < 3; ++i)
    expected.insert(expected.end(), {clearToLineEnd, upA(1)});
  expected.push_back(text(U"P>"));
  expected.push_back(leftA(0));
  EXPECT_EQ(showOut(b.out), showOut(expected));

  DrawStep c = drawn(lc(U"ab", U""));
  moveToNextLineT(c);
  EXPECT_EQ(showOut(c.out), showOut({nl}));
  EXPECT_EQ(c.state, DrawState{});

  DrawStep d = stepAt({0, 3}, rowsOf({{0, 10}, {1, 10}, {2, 3}}, 2));
  moveToNextLineT(d);
  // Two rows lie below the cursor, and one more newline leaves the drawing.
  EXPECT_EQ(showOut(d.out), showOut({nl, nl, nl}));

  DrawStep e = stepAt({1, 3}, rowsOf({{0, 10}, {1, 10}, {2, 3}}, 2));
  e.height = 24;
  clearLayoutT(e);
  EXPECT_EQ(showOut(e.out), showOut({clearAllA(24)}));
  // Only the position returns to the origin, so the rows left are counted from row 0 to the old
  // last row 2.
  EXPECT_EQ(e.state.pos, originPos);
  EXPECT_EQ(getLinesLeft(e), 2) << "the rows of the previous drawing stay recorded";

  DrawStep f = stepAt({0, 0});
  printLineT(f, U"hello");
  ringBellT(f, true);
  ringBellT(f, false);
  EXPECT_EQ(showOut(f.out), showOut({text(U"hello"), nl, bellAudible, bellVisual}));
}

} // namespace

} // namespace BackendDrawTest
