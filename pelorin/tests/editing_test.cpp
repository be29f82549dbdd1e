/*
 * Runs the pure editing operations on line states and compares each result with an expected one.
 * Most checks are table rows: a state goes in, an operation is applied, and the new state is
 * compared as text, after which the input is checked for changes. In insert mode the cursor sits
 * between graphemes, written "a|bc"; in command mode it sits on one, written "a[b]c", with CEmpty
 * for a line that has none. Conversions between the two modes, counts that repeat an operation,
 * and password entry build on the same idea of returning a new state.
 */
#include "LineHelpers.hpp"

#include <Kiln/Unicode.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace EditingTest {

using namespace System::Console::Pelorin::LineState;
using namespace LineHelpers;
using Kiln::show;

namespace {

// The combining acute accent, which takes no place of its own but joins a base character. The
// tables use it to tell graphemes from code points.
const char32_t acute = 0x0301;

// One row for insert mode. The operation is a std::function so that generic lambdas, and the ones
// built by ins and rep, fit in the same table.
struct InsertCase {
  std::string what;
  InsertMode before;
  std::function<InsertMode(const InsertMode &)> op;
  InsertMode after;
};

// Covers typing, deleting, swapping and moving in insert mode, with the edges of the line and
// combining marks as the main special cases.
TEST(InsertEditing, Table) {
  // Builds a row's operation for a given character. The character is captured by value because the
  // operation runs long after this call has returned.
  const auto ins = [](char32_t c) { return [c](const InsertMode &s) { return insertChar(c, s); }; };
  const auto rep = [](char32_t c) {
    return [c](const InsertMode &s) { return replaceCharIM(c, s); };
  };
  // A typed mark joins the grapheme to its left and is dropped if there is none, whereas
  // insertString drops a leading mark even after "e". The prompt sequence becomes a single
  // grapheme, ESC with "[0m" attached, without its \x01 and \x02 brackets. The text before the
  // cursor is stored nearest first, hence reverse. For replaceCharIM a mark replaces nothing: it
  // joins the left grapheme, or the right one at the line start. transposeChars swaps across the
  // cursor and steps right, "a|bc" to "ba|c", but at the end swaps the last two.
  const std::vector<InsertCase> rows = {
      {"insertChar", im(U"ab", U"c"), ins(U'x'), im(U"abx", U"c")},
      {"insertChar mark after e", im(U"e"), ins(acute), im(U"e\u0301")},
      {"insertChar second mark", im(U"e\u0301", U"f"), ins(0x0302), im(U"e\u0301\u0302", U"f")},
      {"insertChar mark at the start", im(U"", U"ab"), ins(acute), im(U"", U"ab")},
      {"insertChar mark on an empty line", emptyIM, ins(acute), emptyIM},
      {"insertString", im(U"a", U"d"), [](auto &s) { return insertString(U"bc", s); },
       im(U"abc", U"d")},
      {"insertString with a leading mark", im(U"e"),
       [](auto &s) { return insertString(U"\u0301x", s); }, im(U"ex")},
      {"insertString with a prompt sequence", emptyIM,
       [](auto &s) { return insertString(U"\x01\x1b[0m\x02z", s); },
       InsertMode{reverse(GraphemeList{{0x1B, U"[0m"}, {U'z', U""}}), {}}},
      {"insertGraphemes", im(U"a", U"d"),
       [](auto &s) { return insertGraphemes(gs(U"b\u0301c"), s); }, im(U"ab\u0301c", U"d")},
      {"insertGraphemes of nothing", im(U"a", U"d"), [](auto &s) { return insertGraphemes({}, s); },
       im(U"a", U"d")},
      {"replaceCharIM at the end", im(U"ab"), rep(U'x'), im(U"abx")},
      {"replaceCharIM in the middle", im(U"a", U"bc"), rep(U'x'), im(U"ax", U"c")},
      {"replaceCharIM mark at the start", im(U"", U"ab"), rep(acute), im(U"", U"a\u0301b")},
      {"replaceCharIM mark after a grapheme", im(U"a", U"b"), rep(acute), im(U"a\u0301", U"b")},
      {"replaceCharIM mark on an empty line", emptyIM, rep(acute), emptyIM},
      {"deleteNext", im(U"a", U"b\u0301c"), [](auto &s) { return deleteNext(s); }, im(U"a", U"c")},
      {"deleteNext at the end", im(U"ab"), [](auto &s) { return deleteNext(s); }, im(U"ab")},
      {"deletePrev with marks", im(U"ab\u0301\u0302", U"c"), [](auto &s) { return deletePrev(s); },
       im(U"a", U"c")},
      {"deletePrev at the start", im(U"", U"ab"), [](auto &s) { return deletePrev(s); },
       im(U"", U"ab")},
      {"transposeChars at the end", im(U"ab"), [](auto &s) { return transposeChars(s); },
       im(U"ba")},
      {"transposeChars at the end of a longer line", im(U"xyab"),
       [](auto &s) { return transposeChars(s); }, im(U"xyba")},
      {"transposeChars in the middle", im(U"a", U"bc"), [](auto &s) { return transposeChars(s); },
       im(U"ba", U"c")},
      {"transposeChars keeps marks", im(U"xa\u0301", U"by"),
       [](auto &s) { return transposeChars(s); }, im(U"xba\u0301", U"y")},
      {"transposeChars at the start", im(U"", U"ab"), [](auto &s) { return transposeChars(s); },
       im(U"", U"ab")},
      {"transposeChars on one grapheme", im(U"a"), [](auto &s) { return transposeChars(s); },
       im(U"a")},
      {"skipRight over blanks", im(U"", U"  ab"),
       [](auto &s) { return skipRight(Kiln::isSpace, s); }, im(U"  ", U"ab")},
      {"skipLeft over letters", im(U"x abc", U"d"),
       [](auto &s) { return skipLeft(Kiln::isAlpha, s); }, im(U"x ", U"abcd")},
      {"skipLeft with a failing predicate", im(U"ab", U"c"),
       [](auto &s) { return skipLeft(Kiln::isSpace, s); }, im(U"ab", U"c")},
      {"skip tests the base character only", im(U"", U"a\u0301b "),
       [](auto &s) { return skipRight(Kiln::isAlpha, s); }, im(U"a\u0301b", U" ")},
      {"goLeftUntil always", im(U"abc"),
       [](auto &s) { return goLeftUntil([](const InsertMode &) { return true; }, s); },
       im(U"ab", U"c")},
      {"goLeftUntil never", im(U"ab", U"c"),
       [](auto &s) { return goLeftUntil([](const InsertMode &) { return false; }, s); },
       im(U"", U"abc")},
      {"goLeftUntil at the start", im(U"", U"abc"),
       [](auto &s) { return goLeftUntil([](const InsertMode &) { return true; }, s); },
       im(U"", U"abc")},
      {"goLeftUntil after a blank", im(U"ab cd"),
       [](auto &s) {
         // The predicate is tried after each step, not before the first. From "ab cd|" the first
         // stop, "ab c|d", fails because a letter precedes the cursor; "ab |cd" passes, with a
         // blank on the left and a letter on the right.
         return goLeftUntil([](const InsertMode &t) { return atStart(Kiln::isAlpha, t); }, s);
       },
       im(U"ab ", U"cd")},
      {"goRightUntil never", im(U"a", U"bc"),
       [](auto &s) { return goRightUntil([](const InsertMode &) { return false; }, s); },
       im(U"abc")},
      {"goRightUntil always", im(U"a", U"bc"),
       [](auto &s) { return goRightUntil([](const InsertMode &) { return true; }, s); },
       im(U"ab", U"c")},
      {"goRightUntil at the end", im(U"abc"),
       [](auto &s) { return goRightUntil([](const InsertMode &) { return true; }, s); },
       im(U"abc")},
  };
  for (const auto &row : rows) {
    // Taken before the operation runs, so that a change made to the input itself can be told apart
    // from a wrong result.
    const std::string before = show(row.before);
    EXPECT_EQ(show(row.op(row.before)), show(row.after)) << row.what;
    EXPECT_EQ(show(row.before), before) << row.what << ": the input must stay as it was";
  }
}

// Both searches move first and test afterwards, and they stop at the edge of the line without
// asking. A predicate may therefore look at the grapheme on the side being moved towards without
// checking that there is one.
TEST(InsertEditing, PredicatesNeverSeeAStateAtTheEdge) {
  int calls = 0;
  // Answers false each time, which forces the search to run all the way to the edge.
  const auto counting = [&](const InsertMode &s) {
    ++calls;
    EXPECT_FALSE(s.before.empty());
    return false;
  };
  EXPECT_EQ(goLeftUntil(counting, im(U"abc")), im(U"", U"abc"));
  EXPECT_EQ(calls, 2); // after "ab|c" and "a|bc", not at "|abc"
  calls = 0;
  const auto countingRight = [&](const InsertMode &s) {
    ++calls;
    EXPECT_FALSE(s.after.empty());
    return false;
  };
  EXPECT_EQ(goRightUntil(countingRight, im(U"", U"abc")), im(U"abc"));
  // Three moves but two questions: "a|bc" and "ab|c" are tested, "abc|" is not.
  EXPECT_EQ(calls, 2);
  calls = 0;
  // Already at the edge, so there is no move and nothing to ask about.
  goLeftUntil(counting, im(U"", U"abc"));
  EXPECT_EQ(calls, 0);
}

// The table fixes what each test looks at. overChar looks right of the cursor, afterChar left of
// it, and beforeChar at the second grapheme to the right. atStart needs a match on the right and a
// non-match on the left, so "|ab" is false for want of a left neighbour. atEnd needs a match on
// the right followed by a non-match, so "b|a" is false with nothing after the "a". The last row
// shows that marks are ignored.
TEST(InsertEditing, CursorPredicates) {
  const auto isA = [](char32_t c) { return c == U'a'; };
  struct Row {
    InsertMode s;
    bool atStart_, atEnd_, overChar_, beforeChar_, afterChar_;
  };
  const std::vector<Row> rows = {
      // state        atStart atEnd overChar beforeChar afterChar
      {im(U"", U"ab"), false, true, true, false, false},
      {im(U"b", U"ab"), true, true, true, false, false},
      {im(U"a", U"ab"), false, true, true, false, true},
      {im(U"b", U"a"), true, false, true, false, false},
      {im(U"b", U"ba"), false, false, false, true, false},
      {im(U"a", U"aa"), false, false, true, true, true},
      {im(U"a"), false, false, false, false, true},
      {emptyIM, false, false, false, false, false},
      {im(U"b", U"a\u0301b"), true, true, true, false, false},
  };
  for (const auto &r : rows) {
    EXPECT_EQ(atStart(isA, r.s), r.atStart_) << describe(r.s);
    EXPECT_EQ(atEnd(isA, r.s), r.atEnd_) << describe(r.s);
    EXPECT_EQ(overChar(isA, r.s), r.overChar_) << describe(r.s);
    EXPECT_EQ(beforeChar(isA, r.s), r.beforeChar_) << describe(r.s);
    EXPECT_EQ(afterChar(isA, r.s), r.afterChar_) << describe(r.s);
  }
}

// One row for command mode. The expected state is kept as text because the bracket notation shows
// the cursor's grapheme directly, and CEmpty has a name of its own.
struct CommandCase {
  std::string what;
  CommandMode before;
  std::function<CommandMode(const CommandMode &)> op;
  std::string after;
};

// The main rule under test is where the cursor lands, since in command mode it must rest on a
// grapheme whenever the line has one.
TEST(CommandEditing, Table) {
  // The graphemes are built here and owned by the inner lambda, so the operation does not depend
  // on the text view living on.
  const auto pasteB = [](Kiln::TextView t) {
    return [g = gs(t)](const CommandMode &s) { return pasteGraphemesBefore(g, s); };
  };
  const auto pasteA = [](Kiln::TextView t) {
    return [g = gs(t)](const CommandMode &s) { return pasteGraphemesAfter(g, s); };
  };
  // Entering command mode steps left onto the last grapheme passed, "ab|cd" to "a[b]cd"; at the
  // start it stays on the first. Rows for enterCommandMode ignore their before state. Deleting the
  // last grapheme steps back, "a[b]" to "[a]". A paste leaves the cursor on the last pasted
  // grapheme, which matters when repeated: pasting "xy" before the cursor in "a[b]c" gives
  // "ax[y]bc", and the second copy then goes in front of that "y", giving "axx[y]ybc".
  const std::vector<CommandCase> rows = {
      {"enterCommandMode at the end", CEmpty{}, [](auto &) { return enterCommandMode(im(U"ab")); },
       "a[b]"},
      {"enterCommandMode at the start", CEmpty{},
       [](auto &) { return enterCommandMode(im(U"", U"ab")); }, "[a]b"},
      {"enterCommandMode in the middle", CEmpty{},
       [](auto &) { return enterCommandMode(im(U"ab", U"cd")); }, "a[b]cd"},
      {"enterCommandMode of the empty line", cm(U"", U'x'),
       [](auto &) { return enterCommandMode(emptyIM); }, "CEmpty"},
      {"deleteChar in the middle", cm(U"a", U'b', U"c"), [](auto &s) { return deleteChar(s); },
       "a[c]"},
      {"deleteChar on the last grapheme", cm(U"a", U'b'), [](auto &s) { return deleteChar(s); },
       "[a]"},
      {"deleteChar on the only grapheme", cm(U"", U'a'), [](auto &s) { return deleteChar(s); },
       "CEmpty"},
      {"deleteChar on CEmpty", CEmpty{}, [](auto &s) { return deleteChar(s); }, "CEmpty"},
      {"replaceChar", cm(U"a", U'b', U"c"), [](auto &s) { return replaceChar(U'x', s); }, "a[x]c"},
      {"replaceChar on CEmpty", CEmpty{}, [](auto &s) { return replaceChar(U'x', s); }, "CEmpty"},
      {"pasteGraphemesBefore", cm(U"a", U'b', U"c"), pasteB(U"xy"), "ax[y]bc"},
      {"pasteGraphemesAfter", cm(U"a", U'b', U"c"), pasteA(U"xy"), "abx[y]c"},
      {"pasteGraphemesBefore on CEmpty", CEmpty{}, pasteB(U"xy"), "x[y]"},
      {"pasteGraphemesAfter on CEmpty", CEmpty{}, pasteA(U"xy"), "x[y]"},
      {"pasting nothing", cm(U"a", U'b', U"c"), pasteA(U""), "a[b]c"},
      {"pasting nothing on CEmpty", CEmpty{}, pasteB(U""), "CEmpty"},
      {"repeated pasteGraphemesAfter", cm(U"a", U'b', U"c"),
       [&](auto &s) { return repeatN(2, pasteA(U"xy"), s); }, "abxyx[y]c"},
      {"repeated pasteGraphemesBefore", cm(U"a", U'b', U"c"),
       [&](auto &s) { return repeatN(2, pasteB(U"xy"), s); }, "axx[y]ybc"},
      {"withCommandMode", cm(U"a", U'b', U"c"),
       [](auto &s) {
         // The operation sees the line with the cursor just before the current grapheme: "a[b]c"
         // becomes "a|bc", then "a|c" after the deletion. Coming back, the cursor takes the
         // grapheme on its right, "a[c]", where enterCommandMode would have stepped left to
         // "[a]c".
         return withCommandMode([](const InsertMode &i) { return deleteNext(i); }, s);
       },
       "a[c]"},
      {"withCommandMode to the end", cm(U"a", U'b'),
       [](auto &s) { return withCommandMode([](const InsertMode &i) { return moveToEnd(i); }, s); },
       "a[b]"},
      {"withCommandMode emptying the line", cm(U"", U'a'),
       [](auto &s) {
         return withCommandMode([](const InsertMode &i) { return deleteNext(i); }, s);
       },
       "CEmpty"},
      {"applyCmdArg", cm(U"", U'a', U"bcd"),
       [](auto &s) {
         // The count repeats the insert-mode operation: three deletions take "a", "b" and "c" and
         // leave the cursor on "d".
         return applyCmdArg([](const InsertMode &i) { return deleteNext(i); },
                            ArgMode<CommandMode>{3, s});
       },
       "[d]"},
  };
  for (const auto &row : rows) {
    const std::string before = show(row.before);
    EXPECT_EQ(describe(row.op(row.before)), row.after) << row.what;
    EXPECT_EQ(show(row.before), before) << row.what << ": the input must stay as it was";
  }
}

TEST(CommandEditing, MarksAndConversions) {
  // replaceChar with a mark adds it to the grapheme under the cursor.
  const CommandMode r = replaceChar(acute, cm(U"a", U'e', U"c"));
  // The mark is shown in decimal, 769 being U+0301, and shares one string with "e", which proves
  // that it joined the grapheme instead of replacing it.
  EXPECT_EQ(show(r), "CMode [\"a\"] \"e\\769\" [\"c\"]");
  // Append puts the cursor after the current grapheme and insert puts it before; on an empty line
  // there is no such difference.
  EXPECT_EQ(describe(appendFromCommandMode(cm(U"a", U'b', U"c"))), "ab|c");
  EXPECT_EQ(appendFromCommandMode(CEmpty{}), emptyIM);
  EXPECT_EQ(describe(insertFromCommandMode(cm(U"a", U'b', U"c"))), "a|bc");
}

// A count grows as digits are typed, ten times the old value plus the digit: 999 and 5 give 9995.
// A count of 1000 takes no further digit, and 9 followed by three more nines reaches 9999.
// Negative counts follow the same sum, so -2 and 3 give -17.
TEST(Counts, StartAddRepeatApply) {
  const ArgMode<InsertMode> a = startArg(999, im(U"x"));
  EXPECT_EQ(addNum(5, a).arg, 9995);
  EXPECT_EQ(addNum(5, a).argState, im(U"x"));
  EXPECT_EQ(addNum(7, startArg(1000, emptyIM)).arg, 1000);
  EXPECT_EQ(addNum(9, addNum(9, addNum(9, startArg(9, emptyIM)))).arg, 9999);
  EXPECT_EQ(addNum(3, startArg(-2, emptyIM)).arg, -17);
  // Counts far below zero wrap around instead of overflowing.
  EXPECT_EQ(addNum(0, startArg(INT64_MIN, emptyIM)).arg, 0);
  EXPECT_EQ(startArg(-5, CommandMode(CEmpty{})).arg, -5);

  const auto inc = [](int n) { return n + 1; };
  // A count of zero or below still runs the operation once, so a command with such a count is not
  // silently lost.
  EXPECT_EQ(repeatN(0, inc, 10), 11);
  EXPECT_EQ(repeatN(-3, inc, 10), 11);
  EXPECT_EQ(repeatN(1, inc, 10), 11);
  EXPECT_EQ(repeatN(4, inc, 10), 14);
  EXPECT_EQ(describe(applyArg([](const InsertMode &s) { return goLeft(s); },
                              ArgMode<InsertMode>{2, im(U"abc")})),
            "a|bc");
  EXPECT_EQ(describe(applyArg([](const InsertMode &s) { return goLeft(s); },
                              ArgMode<InsertMode>{0, im(U"abc")})),
            "ab|c");
  // fmap and replaceState keep the count.
  const auto mapped = fmap([](const InsertMode &s) { return enterCommandMode(s); }, a);
  EXPECT_EQ(mapped.arg, 999);
  EXPECT_EQ(describe(mapped.argState), "[x]");
  // The new state may be of another type, here a plain int in place of an InsertMode.
  EXPECT_EQ(replaceState(7, a).arg, 999);
  EXPECT_EQ(replaceState(7, a).argState, 7);
}

// Characters are added at and removed from the end, and toResult gives them in typing order. Each
// call returns a new Password and leaves its argument alone, so p still reads "abc" after a
// deletion made from it.
TEST(Passwords, AddAndDelete) {
  const Password empty{{}, U'*'};
  // Deleting from an empty password is allowed and leaves it empty.
  EXPECT_EQ(deletePasswordChar(empty).passwordState.size(), 0u);
  const Password p = addPasswordChar(U'c', addPasswordChar(U'b', addPasswordChar(U'a', empty)));
  EXPECT_EQ(toResult(p), U"abc");
  EXPECT_EQ(p.passwordChar, U'*');
  EXPECT_EQ(toResult(deletePasswordChar(p)), U"ab");
  EXPECT_EQ(toResult(p), U"abc");
  // Password characters are plain characters: a mark is one of them.
  EXPECT_EQ(toResult(addPasswordChar(acute, empty)), U"\u0301");
}

} // namespace

} // namespace EditingTest
