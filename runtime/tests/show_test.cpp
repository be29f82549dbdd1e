/*
 * Pins the exact text of shown values, which follows Haskell's notation. Strings and characters
 * are checked against tables, the other types one expression at a time. What joins the tests is
 * the precedence number given to showsPrec, showCon and showRecord: the caller says how tightly
 * the surroundings bind, and the callee adds parentheses when its own text binds less tightly.
 */
#include <Kiln/Exception.hpp>
#include <Kiln/List.hpp>
#include <Kiln/Show.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace ShowTest {

using namespace Kiln;

namespace {

struct EscapeCase {
  Text input;
  std::string asString;
};

class StringEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscapes, ShowsWithTheStandardEscapes) {
  EXPECT_EQ(show(GetParam().input), GetParam().asString);
}

// Numeric escapes are decimal, so U+00E9 gives \233. Without the empty escape \&, \233 before 1
// would read back as character 2331, and \SO before H as \SOH, character 1. Some inputs are split
// into two literals because a C++ \x escape takes in all the hex digits after it: \x7f directly
// before 1 would be the one character 0x7f1.
INSTANTIATE_TEST_SUITE_P(
    Table, StringEscapes,
    ::testing::Values(
        EscapeCase{U"", "\"\""}, EscapeCase{U"abc", "\"abc\""}, EscapeCase{U"a\"b", "\"a\\\"b\""},
        EscapeCase{U"it's", "\"it's\""}, EscapeCase{U"back\\slash", "\"back\\\\slash\""},
        EscapeCase{U"\n\t\r\a\b\f\v", "\"\\n\\t\\r\\a\\b\\f\\v\""},
        EscapeCase{Text(1, U'\0'), "\"\\NUL\""}, EscapeCase{U"\x01\x1b\x1f", "\"\\SOH\\ESC\\US\""},
        EscapeCase{U"\x7f", "\"\\DEL\""}, EscapeCase{U"\x0e", "\"\\SO\""},
        EscapeCase{U"\x0eH", "\"\\SO\\&H\""}, EscapeCase{U"\x0eI", "\"\\SOI\""},
        EscapeCase{U"\u00e9", "\"\\233\""}, EscapeCase{U"\u00e91", "\"\\233\\&1\""},
        EscapeCase{U"\u00e9a", "\"\\233a\""}, EscapeCase{U"\x80", "\"\\128\""},
        EscapeCase{Text(1, char32_t(0xD800)), "\"\\55296\""},
        EscapeCase{U"\U0010FFFF", "\"\\1114111\""}, EscapeCase{U"~ ", "\"~ \""},
        // \& only after a numeric escape followed by a digit, or \SO before H.
        EscapeCase{U"\u00e9\u00e9", "\"\\233\\233\""}, EscapeCase{U"\u00e9\\", "\"\\233\\\\\""},
        EscapeCase{U"\x7f"
                   U"1",
                   "\"\\DEL1\""},
        EscapeCase{U"\x01"
                   U"2",
                   "\"\\SOH2\""},
        EscapeCase{U"\x0e\x0eH", "\"\\SO\\SO\\&H\""},
        EscapeCase{U"\x0e"
                   U"h",
                   "\"\\SOh\""},
        EscapeCase{U"\u00e9\x0eH", "\"\\233\\SO\\&H\""},
        EscapeCase{U"\u2028"
                   U"0",
                   "\"\\8232\\&0\""},
        EscapeCase{U"\x1f\x7f\x80", "\"\\US\\DEL\\128\""}));

TEST(ShowChar, QuotesAndEscapes) {
  // The quote rule is the reverse of the one for strings: the single quote is escaped here and the
  // double quote is not.
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {U'a', "'a'"},          {U'\'', "'\\''"},     {U'"', "'\"'"},       {U'\\', "'\\\\'"},
      {U'\n', "'\\n'"},       {U'\x1b', "'\\ESC'"}, {U'\x7f', "'\\DEL'"}, {U'\x0e', "'\\SO'"},
      {U'\u00e9', "'\\233'"}, {U' ', "' '"},        {U'\0', "'\\NUL'"}};
  for (const auto &[c, text] : cases)
    EXPECT_EQ(show(c), text) << static_cast<std::uint32_t>(c);
}

TEST(ShowPrecedence, NegativeNumbersAndConstructors) {
  EXPECT_EQ(showsPrec(0, -5), "-5");
  EXPECT_EQ(showsPrec(6, -5), "-5");
  // A bare minus sign is allowed up to level 6, so 7 is the first level to add parentheses.
  EXPECT_EQ(showsPrec(7, -5), "(-5)");
  EXPECT_EQ(showsPrec(11, 5), "5");
  EXPECT_EQ(show(std::optional<int>{}), "Nothing");
  EXPECT_EQ(show(std::optional<int>{3}), "Just 3");
  EXPECT_EQ(show(std::optional<int>{-3}), "Just (-3)");
  // Constructor applications take parentheses above 10, and constructor arguments are shown at 11,
  // hence also Just (-3) above.
  EXPECT_EQ(showsPrec(11, std::optional<int>{3}), "(Just 3)");
  EXPECT_EQ(showsPrec(10, std::optional<int>{3}), "Just 3");
  EXPECT_EQ(showsPrec(11, std::optional<int>{}), "Nothing");
  EXPECT_EQ(show(std::optional<std::optional<int>>{std::optional<int>{1}}), "Just (Just 1)");
  EXPECT_EQ(showCon(11, "Leaf"), "Leaf");
  EXPECT_EQ(showCon(11, "Node", 1, 2), "(Node 1 2)");
  EXPECT_EQ(showCon(10, "Node", -1, std::optional<int>{2}), "Node (-1) (Just 2)");
  EXPECT_EQ(showCon(0, "Wrap", std::make_optional(std::optional<int>{})), "Wrap (Just Nothing)");
  EXPECT_EQ(show(std::optional<Text>{U"x"}), "Just \"x\"");
  EXPECT_EQ(show(std::optional<char32_t>{U'\''}), "Just '\\''");
  // Brackets and commas already separate the elements, so their precedence starts afresh and -1
  // stays bare even inside Just.
  EXPECT_EQ(show(std::optional<std::vector<int>>{std::vector<int>{-1}}), "Just [-1]");
  EXPECT_EQ(show(std::optional<std::pair<int, int>>{std::pair{-1, 2}}), "Just (-1,2)");
  // Written as a subtraction because 9223372036854775808 does not fit the signed type. For the
  // same reason, showing this value by negating it first would overflow.
  EXPECT_EQ(show(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(showsPrec(11, std::int8_t{-3}), "(-3)");
  EXPECT_EQ(showsPrec(11, 0u), "0");
}

TEST(ShowCompound, TuplesListsUnitAndBool) {
  EXPECT_EQ(show(unit), "()");
  EXPECT_EQ(show(true), "True");
  EXPECT_EQ(show(false), "False");
  EXPECT_EQ(show(std::pair<int, Text>{-1, U"x"}), "(-1,\"x\")");
  EXPECT_EQ(show(std::tuple<int, bool, char32_t>{1, true, U'c'}), "(1,True,'c')");
  EXPECT_EQ(show(std::tuple<int, std::optional<int>>{-1, -2}), "(-1,Just (-2))");
  EXPECT_EQ(show(std::vector<int>{}), "[]");
  EXPECT_EQ(show(std::vector<int>{1, -2, 3}), "[1,-2,3]");
  EXPECT_EQ(show(std::vector<std::optional<int>>{std::nullopt, 4}), "[Nothing,Just 4]");
  // A list of characters takes the string form, not brackets and commas.
  EXPECT_EQ(show(std::vector<char32_t>{U'a', U'"'}), "\"a\\\"\"");
  EXPECT_EQ(show(List<int>{1, 2}), "[1,2]");
  EXPECT_EQ(show(std::uint64_t{18446744073709551615ull}), "18446744073709551615");
}

struct Point {
  int x;
  std::optional<int> y;
};

TEST(ShowRecord, FieldsAndParentheses) {
  const Point p{-1, 2};
  // Field values are shown at a low level, so x = -1 needs no parentheses; d affects only the text
  // around the whole record.
  const auto text = [&](int d) { return showRecord(d, "Point", field("x", p.x), field("y", p.y)); };
  EXPECT_EQ(text(0), "Point {x = -1, y = Just 2}");
  EXPECT_EQ(text(10), "Point {x = -1, y = Just 2}");
  EXPECT_EQ(text(11), "(Point {x = -1, y = Just 2})");
  // A record as a constructor argument is parenthesised, inside a list not.
  const auto shownPoint = [](int d, const Point &q) {
    return showRecord(d, "Point", field("x", q.x), field("y", q.y));
  };
  EXPECT_EQ("Just " + shownPoint(11, p), "Just (Point {x = -1, y = Just 2})");
  EXPECT_EQ(showRecord(0, "Empty"), "Empty {}");
}

TEST(ShowExceptions, TextForms) {
  EXPECT_EQ(show(ErrorCall("boom")), "boom");
  EXPECT_EQ(show(ThreadKilled{}), "thread killed");
  EXPECT_EQ(
      show(IOError(IOErrorType::NoSuchThing, "openFile", "No such file or directory", 2, "/x")),
      "/x: openFile: does not exist (No such file or directory)");
  // Empty parts vanish together with their colons and parentheses, leaving the bare description of
  // the kind.
  EXPECT_EQ(show(IOError(IOErrorType::EndOfFile, "", "")), "end of file");
  EXPECT_EQ(show(userError("bad")), "user error (bad)");
  EXPECT_EQ(show(toException(ErrorCall("inner"))), "inner");
}

} // namespace

} // namespace ShowTest
