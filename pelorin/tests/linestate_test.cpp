/*
 * Builds editing states by hand and compares them with written-out expectations, starting from how
 * text splits into graphemes, a base character with its combining marks. The states are plain
 * values: each motion or mode change returns a new one, so no test depends on another. Saving
 * turns a state into an InsertMode and restoring builds a state from one, which is how the modes
 * exchange a line. In the strings that describe gives, | is the insert cursor and brackets
 * surround the character under the command cursor.
 */
#include "LineHelpers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace LinestateTest {

using namespace System::Console::Pelorin::LineState;
using namespace LineHelpers;
using Kiln::show;

namespace {

struct GraphemeCase {
  Kiln::Text input;
  std::vector<Grapheme> graphemes;
};

// Which states have which interfaces.
static_assert(HasResult<InsertMode> && HasSave<InsertMode> && HasMove<InsertMode>);
static_assert(HasResult<CommandMode> && HasSave<CommandMode> && HasMove<CommandMode>);
// A password yields a result but can be neither saved nor moved in, so code that needs an
// InsertMode from its state does not compile for it.
static_assert(HasResult<Password> && !HasSave<Password> && !HasMove<Password>);
static_assert(HasLineState<Message> && !HasResult<Message> && !HasSave<Message>);
// ArgMode has a result or a save only if the state inside it has one, but it offers no motions
// even over InsertMode, which has them.
static_assert(HasResult<ArgMode<CommandMode>> && HasSave<ArgMode<CommandMode>>);
static_assert(!HasMove<ArgMode<InsertMode>>);
static_assert(HasResult<ArgMode<Password>> && !HasSave<ArgMode<Password>>);
static_assert(HasLineState<ArgMode<Message>> && !HasResult<ArgMode<Message>>);
static_assert(HasResult<ArgMode<ArgMode<InsertMode>>>);

// A mark joins the grapheme before it and is dropped if there is none. An escape closed by U+0002
// becomes one grapheme, with the characters between them kept where marks would go: U+0001 ESC [1m
// U+0002 > gives two graphemes, and both control characters vanish. Without the U+0002 the same
// escape gives one grapheme per character.
TEST(Graphemes, StringToGraphemes) {
  const Kiln::Text esc(1, 0x1B);
  const std::vector<GraphemeCase> rows = {
      {U"", {}},
      {U"\u0301", {}},
      {U"\u0301\u0302a", {{U'a', U""}}},
      {U"e\u0301", {{U'e', U"\u0301"}}},
      {U"a\u0301\u0302b", {{U'a', U"\u0301\u0302"}, {U'b', U""}}},
      {U"\x01\x1b[1m\x02>", {{0x1B, U"[1m"}, {U'>', U""}}},
      {U"\x1b[1m>", {{0x1B, U""}, {U'[', U""}, {U'1', U""}, {U'm', U""}, {U'>', U""}}},
      {U"a\x02", {{U'a', U""}, {0x02, U""}}},
      {U"\x01\u0301x", {{U'x', U""}}},
      {U"\x1b\x02\u0301x", {{0x1B, U""}, {U'x', U""}}},
      {U"\x1b\u0301\x02", {{0x1B, U"\u0301"}}},
      {U"a\x01\x01"
       U"b",
       {{U'a', U""}, {U'b', U""}}},
      // Escapes without a closing U+0002 are plain graphemes, and the marks
      // after them attach to them.
      {U"\x1b\x1b\u0301", {{0x1B, U""}, {0x1B, U"\u0301"}}},
      // U+20DD (enclosing) and U+0903 (spacing) marks are graphemes of their own.
      {U"a\u20dd\u0903", {{U'a', U""}, {0x20DD, U""}, {0x0903, U""}}},
  };
  for (const auto &row : rows)
    EXPECT_EQ(toVector(stringToGraphemes(row.input)), row.graphemes)
        << Kiln::showLitString(row.input);
}

// Looking ahead for U+0002 afresh at each escape would visit about 20 thousand million characters
// here. Only the count is asserted, so a return to quadratic work shows as a very slow test.
TEST(Graphemes, ManyEscapesWithoutTerminatorStayLinear) {
  // 200,000 escapes and no U+0002: each is its own grapheme.
  const Kiln::Text t(200000, 0x1B);
  EXPECT_EQ(stringToGraphemes(t).size(), 200000u);
}

// Only nonspacing marks combine. The last two code points of Unicode are included to exercise the
// upper end of the lookup.
TEST(Graphemes, CombiningCharacters) {
  EXPECT_TRUE(isCombiningChar(0x0301));
  EXPECT_TRUE(isCombiningChar(0xE0100)); // variation selector, Mn
  EXPECT_FALSE(isCombiningChar(0x0903)); // spacing mark
  EXPECT_FALSE(isCombiningChar(0x20DD)); // enclosing mark
  EXPECT_FALSE(isCombiningChar(0x10FFFF));
  EXPECT_FALSE(isCombiningChar(0x10FFFE));
  EXPECT_FALSE(isCombiningChar(U'a'));
}

// Text comes back unchanged only if it has no leading mark, no U+0001 and no closed escape, since
// splitting discards characters in those cases.
TEST(Graphemes, RoundTripAndHelpers) {
  for (Kiln::TextView t : {U"", U"abc", U"e\u0301x\u0302\u0303",
                           U"a\x02"
                           U"b",
                           U"\x1b[x"})
    EXPECT_EQ(graphemesToString(stringToGraphemes(t)), Kiln::Text(t));
  // A closed escape sequence gives back its characters without U+0001/U+0002.
  EXPECT_EQ(graphemesToString(stringToGraphemes(U"\x01\x1b[1m\x02>")), U"\x1b[1m>");
  const Grapheme g{U'e', U"\u0301"};
  EXPECT_EQ(baseChar(g), U'e');
  // Only the base changes: e is 101, and 101 - 32 = 69 is E, while the acute accent stays
  // attached.
  EXPECT_EQ(modifyBaseChar([](char32_t c) { return c - 32; }, g), (Grapheme{U'E', U"\u0301"}));
  EXPECT_EQ(graphemesToString(mapBaseChars([](char32_t c) { return c + 1; }, gs(U"ab\u0301"))),
            U"bc\u0301");
  EXPECT_NE(g, (Grapheme{U'e', U"\u0301\u0301"}));
  EXPECT_NE(g, (Grapheme{U'e', U""}));
}

// The left half is the prefix and the text before the cursor; the right half starts at the cursor,
// so a command cursor on c puts c on the right. A message replaces the prefix. A password shows
// one mask per typed character, and nothing when the mask is absent, a combining mark or U+0001.
TEST(LineStates, WhatEachStateShows) {
  const Prefix p = gs(U"> ");
  struct Row {
    std::string what;
    LineChars chars;
    std::string left, right;
  };
  // A pending count takes the place of the prefix. For 12 over ab, "(arg: 12) " is 10 graphemes
  // and the text adds 2, hence the size of 12 checked at the end.
  ArgMode<InsertMode> arg12{12, im(U"ab")};
  ArgMode<CommandMode> arg4{4, CEmpty{}};
  ArgMode<InsertMode> argNeg{-7, im(U"a", U"b")};
  const std::vector<Row> rows = {
      {"insert", lineChars(p, im(U"ab", U"cd")), "> ab", "cd"},
      {"insert, empty", lineChars(p, emptyIM), "> ", ""},
      {"command", lineChars(p, cm(U"ab", U'c', U"d")), "> ab", "cd"},
      {"command, empty", lineChars(p, CommandMode(CEmpty{})), "> ", ""},
      {"password with mask", lineChars(p, Password{{U'c', U'b', U'a'}, U'*'}), "> ***", ""},
      {"password without mask", lineChars(p, Password{{U'c', U'b', U'a'}, std::nullopt}), "> ", ""},
      {"password, nothing typed", lineChars(p, Password{{}, U'*'}), "> ", ""},
      {"password, combining mask", lineChars(p, Password{{U'a', U'b'}, U'\u0301'}), "> ", ""},
      {"password, U+0001 mask", lineChars(p, Password{{U'a'}, U'\x01'}), "> ", ""},
      {"message", lineChars(p, Message{U"done e\u0301"}), "done e\u0301", ""},
      {"count over insert", lineChars(p, arg12), "(arg: 12) ab", ""},
      {"count over CEmpty", lineChars(p, arg4), "(arg: 4) ", ""},
      {"negative count", lineChars(p, argNeg), "(arg: -7) a", "b"},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(text(row.chars.first), row.left) << row.what;
    EXPECT_EQ(text(row.chars.second), row.right) << row.what;
  }
  // The count prompt is one grapheme per character, the digits included.
  EXPECT_EQ(beforeCursor(p, arg12).size(), 12u);
}

// The result is the whole line wherever the cursor is, without the count. Password characters are
// stored newest first, so c, b, a must come out as abc.
TEST(LineStates, FinishedText) {
  EXPECT_EQ(toResult(im(U"ab", U"c\u0301d")), U"abc\u0301d");
  EXPECT_EQ(toResult(cm(U"ab", U'c', U"d")), U"abcd");
  EXPECT_EQ(toResult(CommandMode(CEmpty{})), U"");
  EXPECT_EQ(toResult(Password{{U'c', U'b', U'a'}, U'*'}), U"abc");
  EXPECT_EQ(toResult(ArgMode<CommandMode>{4, CEmpty{}}), U"");
  EXPECT_EQ(toResult(ArgMode<InsertMode>{3, im(U"x", U"y")}), U"xy");
}

// Saving a command state puts the cursor just before the character it was on, and restoring takes
// the character to the right, so ab[c]d survives the round trip. With nothing to the right, the
// last character is taken instead: ab| becomes a[b].
TEST(LineStates, SaveAndRestore) {
  const CommandMode c = cm(U"ab", U'c', U"d");
  EXPECT_EQ(describe(save(c)), "ab|cd");
  EXPECT_EQ(describe(restore<CommandMode>(save(c))), describe(c));
  EXPECT_EQ(describe(save(CommandMode(CEmpty{}))), "|");
  EXPECT_EQ(save(im(U"a", U"b")), im(U"a", U"b"));
  EXPECT_EQ(restore<InsertMode>(im(U"a", U"b")), im(U"a", U"b"));
  // enterCommandModeRight
  EXPECT_EQ(describe(enterCommandModeRight(im(U"ab"))), "a[b]");
  EXPECT_EQ(describe(enterCommandModeRight(im(U"a", U"bc"))), "a[b]c");
  EXPECT_EQ(describe(enterCommandModeRight(emptyIM)), "CEmpty");
  EXPECT_EQ(insertFromCommandMode(CEmpty{}), emptyIM);
  // ArgMode: the count is dropped on save and 0 after restore.
  const ArgMode<CommandMode> a{4, c};
  EXPECT_EQ(describe(save(a)), "ab|cd");
  const ArgMode<CommandMode> r = restore<ArgMode<CommandMode>>(im(U"x", U"y"));
  EXPECT_EQ(r.arg, 0);
  EXPECT_EQ(describe(r.argState), "x[y]");
  // listSave and listRestore
  EXPECT_EQ(text(listSave(c)), "abcd");
  EXPECT_EQ(text(listSave(im(U"ab", U"cd"))), "abcd");
  // A bare list carries no cursor, so restoring one puts it at the end: after the last grapheme in
  // insert mode, on it in command mode.
  EXPECT_EQ(describe(listRestore<InsertMode>(gs(U"abc"))), "abc|");
  EXPECT_EQ(describe(listRestore<CommandMode>(gs(U"abc"))), "ab[c]");
  EXPECT_EQ(listRestore<InsertMode>({}), emptyIM);
  EXPECT_EQ(describe(listRestore<CommandMode>({})), "CEmpty");
  EXPECT_EQ(lengthToEnd(im(U"ab", U"cde")), 3u);
}

// A line of n graphemes has n + 1 insert positions but only n command positions, as the command
// cursor must stand on a grapheme. Motions at either end leave the state as it is.
TEST(LineStates, Motions) {
  struct Row {
    InsertMode s;
    std::string left, right, start, end;
  };
  const std::vector<Row> insertRows = {
      {im(U"ab", U"cd"), "a|bcd", "abc|d", "|abcd", "abcd|"},
      {im(U"", U"ab"), "|ab", "a|b", "|ab", "ab|"},
      {im(U"ab", U""), "a|b", "ab|", "|ab", "ab|"},
      {emptyIM, "|", "|", "|", "|"},
  };
  for (const auto &r : insertRows) {
    EXPECT_EQ(describe(goLeft(r.s)), r.left);
    EXPECT_EQ(describe(goRight(r.s)), r.right);
    EXPECT_EQ(describe(moveToStart(r.s)), r.start);
    EXPECT_EQ(describe(moveToEnd(r.s)), r.end);
  }
  struct CRow {
    CommandMode s;
    std::string left, right, start, end;
  };
  const std::vector<CRow> commandRows = {
      {cm(U"ab", U'c', U"d"), "a[b]cd", "abc[d]", "[a]bcd", "abc[d]"},
      {cm(U"", U'a', U"b"), "[a]b", "a[b]", "[a]b", "a[b]"},
      {cm(U"a", U'b'), "[a]b", "a[b]", "[a]b", "a[b]"},
      {cm(U"", U'a'), "[a]", "[a]", "[a]", "[a]"},
      {CEmpty{}, "CEmpty", "CEmpty", "CEmpty", "CEmpty"},
  };
  for (const auto &r : commandRows) {
    EXPECT_EQ(describe(goLeft(r.s)), r.left);
    EXPECT_EQ(describe(goRight(r.s)), r.right);
    EXPECT_EQ(describe(moveToStart(r.s)), r.start);
    EXPECT_EQ(describe(moveToEnd(r.s)), r.end);
  }
}

// States are equal only if text, marks and cursor all agree. Moving left from abc| gives the same
// value as building ab|c directly.
TEST(LineStates, EqualityIncludesTheCursor) {
  EXPECT_NE(im(U"ab", U"c"), im(U"a", U"bc"));
  EXPECT_EQ(im(U"ab", U"c"), goLeft(im(U"abc")));
  EXPECT_NE(im(U"ab"), im(U"ab\u0301"));
}

// The part before the cursor is stored nearest first, which is why abc shows as c, b, a.
// Constructors with arguments gain parentheses at precedence 11; CEmpty has none and stays bare.
TEST(LineStates, TextForms) {
  const InsertMode abc = im(U"abc");
  EXPECT_EQ(show(abc), "IMode [\"c\",\"b\",\"a\"] []");
  EXPECT_EQ(Kiln::showsPrec(11, abc), "(IMode [\"c\",\"b\",\"a\"] [])");
  // Escapes are decimal: U+0301 is 769, and 0xE9 below is 233.
  EXPECT_EQ(show(im(U"a", U"e\u0301\"")), "IMode [\"a\"] [\"e\\769\",\"\\\"\"]");
  EXPECT_EQ(show(emptyIM), "IMode [] []");
  const CommandMode c = cm(U"ab", U'c', U"d");
  EXPECT_EQ(show(c), "CMode [\"b\",\"a\"] \"c\" [\"d\"]");
  EXPECT_EQ(Kiln::showsPrec(11, c), "(CMode [\"b\",\"a\"] \"c\" [\"d\"])");
  EXPECT_EQ(show(CommandMode(CEmpty{})), "CEmpty");
  EXPECT_EQ(Kiln::showsPrec(11, CommandMode(CEmpty{})), "CEmpty");
  // A grapheme shows the same at any precedence; digits after a numeric
  // escape are separated.
  EXPECT_EQ(Kiln::showsPrec(11, Grapheme{U'e', U"\u0301"}), "\"e\\769\"");
  EXPECT_EQ(show(Grapheme{0xE9, U""}), "\"\\233\"");
  EXPECT_EQ(show(gs(U"\u00e91")), "[\"\\233\",\"1\"]");
  // Each grapheme is quoted separately, so the H cannot run into \SO. Within a single grapheme, as
  // in the next check, \& must separate them, or the text would read as the one escape \SOH.
  EXPECT_EQ(show(gs(U"\x1b\x0e"
                    U"H")),
            "[\"\\ESC\",\"\\SO\",\"H\"]");
  EXPECT_EQ(show(GraphemeList{Grapheme{0x0E, U"H"}}), "[\"\\SO\\&H\"]");
}

} // namespace

} // namespace LinestateTest
