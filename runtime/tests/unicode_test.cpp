/*
 * Checks character classification and case mapping against a table of chosen code points, then the
 * names and abbreviations of categories. One parameterized test runs the same set of queries on
 * each row, so adding a row covers a further character without new test code. The rows concentrate
 * on borders: characters that look like white space but are not, values outside the Unicode range,
 * and letters whose case mappings are irregular.
 */
#include <Kiln/Unicode.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace UnicodeTest {

using namespace Kiln;

namespace {

using G = GeneralCategory;

// One row of the table: a code point and the answers expected for it. The rows fill the fields by
// position, so a change of order here must be made in every row and in the heading above them;
// swapped flags would still compile.
struct CharCase {
  char32_t c;
  G category;
  // In the table these follow from the category, except for the white space among the control
  // characters. Letters and numbers of the listed kinds are alphanumeric, marks are not. lower is
  // true for LowercaseLetter alone, so 0x00AA, an OtherLetter, has false; upper is true for
  // UppercaseLetter and also for TitlecaseLetter, as in the row for 0x01C5.
  bool print, space, alphaNum, lower, upper;
  char32_t upperCase, lowerCase; // simple mappings
};

// GoogleTest finds this overload through the argument's type and uses it to name the row in its
// messages; otherwise it would dump the raw bytes of the struct.
void PrintTo(const CharCase &c, std::ostream *os) {
  char buf[16];
  // Pads to at least four digits, so 0x7F prints as U+007F. Even the largest 32-bit value needs
  // only 11 bytes with its terminator, which fits buf.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<std::uint32_t>(c.c));
  *os << buf;
}

class CharacterData : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharacterData, CategoryPredicatesAndCaseMappings) {
  const CharCase &r = GetParam();
  // The streamed text gives the actual category by name if the comparison fails.
  EXPECT_EQ(generalCategory(r.c), r.category) << show(generalCategory(r.c));
  EXPECT_EQ(isPrint(r.c), r.print);
  EXPECT_EQ(isSpace(r.c), r.space);
  EXPECT_EQ(isAlphaNum(r.c), r.alphaNum);
  EXPECT_EQ(isLower(r.c), r.lower);
  EXPECT_EQ(isUpper(r.c), r.upper);
  // Has no column of its own: the expected answer comes from the category, so SpacingCombiningMark
  // and EnclosingMark must give false.
  EXPECT_EQ(isNonSpacingMark(r.c), r.category == G::NonSpacingMark);
  // The mappings are independent of the predicates and need not be inverses. 0x2167 is not upper
  // case, yet lowers to 0x2177. 0x1E9E lowers to 0x00DF, which maps to itself in upper case
  // because its full form is two letters. 0x01C5 changes both ways, to 0x01C4 and 0x01C6. A
  // character without a mapping comes back unchanged, even 0x110000, one past the last code point,
  // so a lookup has to check its range.
  EXPECT_EQ(toUpper(r.c), r.upperCase);
  EXPECT_EQ(toLower(r.c), r.lowerCase);
}

// One-letter names keep the columns of the table narrow enough to line up.
constexpr bool T = true, F = false;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CharacterData, ::testing::Values(
  //        code     category                print space alnum lower upper toUpper  toLower
  CharCase{U'a',     G::LowercaseLetter,     T,    F,    T,    T,    F,    U'A',    U'a'},
  CharCase{U'Z',     G::UppercaseLetter,     T,    F,    T,    F,    T,    U'Z',    U'z'},
  CharCase{U'7',     G::DecimalNumber,       T,    F,    T,    F,    F,    U'7',    U'7'},
  CharCase{U'_',     G::ConnectorPunctuation,T,    F,    F,    F,    F,    U'_',    U'_'},
  // The space prints; tab, line feed, carriage return, escape and delete do not.
  CharCase{U' ',     G::Space,               T,    T,    F,    F,    F,    U' ',    U' '},
  CharCase{U'\t',    G::Control,             F,    T,    F,    F,    F,    U'\t',   U'\t'},
  CharCase{U'\n',    G::Control,             F,    T,    F,    F,    F,    U'\n',   U'\n'},
  CharCase{U'\r',    G::Control,             F,    T,    F,    F,    F,    U'\r',   U'\r'},
  CharCase{0x0B,     G::Control,             F,    T,    F,    F,    F,    0x0B,    0x0B},
  CharCase{0x1B,     G::Control,             F,    F,    F,    F,    F,    0x1B,    0x1B},
  CharCase{0x7F,     G::Control,             F,    F,    F,    F,    F,    0x7F,    0x7F},
  CharCase{0x00,     G::Control,             F,    F,    F,    F,    F,    0x00,    0x00},
  // NEL is a control character, not white space; the no-break space is both
  // a printable space and white space.
  CharCase{0x85,     G::Control,             F,    F,    F,    F,    F,    0x85,    0x85},
  CharCase{0xA0,     G::Space,               T,    T,    F,    F,    F,    0xA0,    0xA0},
  CharCase{0x1680,   G::Space,               T,    T,    F,    F,    F,    0x1680,  0x1680},
  CharCase{0x3000,   G::Space,               T,    T,    F,    F,    F,    0x3000,  0x3000},
  // Line and paragraph separators: not printable, not white space.
  CharCase{0x2028,   G::LineSeparator,       F,    F,    F,    F,    F,    0x2028,  0x2028},
  CharCase{0x2029,   G::ParagraphSeparator,  F,    F,    F,    F,    F,    0x2029,  0x2029},
  // Format characters do not print.
  CharCase{0x200B,   G::Format,              F,    F,    F,    F,    F,    0x200B,  0x200B},
  CharCase{0x00AD,   G::Format,              F,    F,    F,    F,    F,    0x00AD,  0x00AD},
  CharCase{0xFEFF,   G::Format,              F,    F,    F,    F,    F,    0xFEFF,  0xFEFF},
  // Surrogates, private use and unassigned code points do not print.
  CharCase{0xD800,   G::Surrogate,           F,    F,    F,    F,    F,    0xD800,  0xD800},
  CharCase{0xDFFF,   G::Surrogate,           F,    F,    F,    F,    F,    0xDFFF,  0xDFFF},
  CharCase{0xE000,   G::PrivateUse,          F,    F,    F,    F,    F,    0xE000,  0xE000},
  CharCase{0xF0000,  G::PrivateUse,          F,    F,    F,    F,    F,    0xF0000, 0xF0000},
  CharCase{0x0378,   G::NotAssigned,         F,    F,    F,    F,    F,    0x0378,  0x0378},
  CharCase{0x10FFFF, G::NotAssigned,         F,    F,    F,    F,    F,    0x10FFFF,0x10FFFF},
  CharCase{0x110000, G::NotAssigned,         F,    F,    F,    F,    F,    0x110000,0x110000},
  // The three kinds of combining marks print but are not letters.
  CharCase{0x0300,   G::NonSpacingMark,      T,    F,    F,    F,    F,    0x0300,  0x0300},
  CharCase{0x0903,   G::SpacingCombiningMark,T,    F,    F,    F,    F,    0x0903,  0x0903},
  CharCase{0x20DD,   G::EnclosingMark,       T,    F,    F,    F,    F,    0x20DD,  0x20DD},
  // Letters and numbers of other scripts and kinds.
  CharCase{0x05D0,   G::OtherLetter,         T,    F,    T,    F,    F,    0x05D0,  0x05D0},
  CharCase{0x3042,   G::OtherLetter,         T,    F,    T,    F,    F,    0x3042,  0x3042},
  CharCase{0x00AA,   G::OtherLetter,         T,    F,    T,    F,    F,    0x00AA,  0x00AA},
  CharCase{0x02B0,   G::ModifierLetter,      T,    F,    T,    F,    F,    0x02B0,  0x02B0},
  CharCase{0x0661,   G::DecimalNumber,       T,    F,    T,    F,    F,    0x0661,  0x0661},
  CharCase{0x2167,   G::LetterNumber,        T,    F,    T,    F,    F,    0x2167,  0x2177},
  CharCase{0x00BD,   G::OtherNumber,         T,    F,    T,    F,    F,    0x00BD,  0x00BD},
  CharCase{0x1F600,  G::OtherSymbol,         T,    F,    F,    F,    F,    0x1F600, 0x1F600},
  CharCase{0xFFFD,   G::OtherSymbol,         T,    F,    F,    F,    F,    0xFFFD,  0xFFFD},
  // Simple case mappings: one character to one, never a sequence.
  CharCase{0x00DF,   G::LowercaseLetter,     T,    F,    T,    T,    F,    0x00DF,  0x00DF},
  CharCase{0x1E9E,   G::UppercaseLetter,     T,    F,    T,    F,    T,    0x1E9E,  0x00DF},
  CharCase{0x0130,   G::UppercaseLetter,     T,    F,    T,    F,    T,    0x0130,  0x0069},
  CharCase{0x0131,   G::LowercaseLetter,     T,    F,    T,    T,    F,    0x0049,  0x0131},
  CharCase{0x01C5,   G::TitlecaseLetter,     T,    F,    T,    F,    T,    0x01C4,  0x01C6},
  CharCase{0x03C2,   G::LowercaseLetter,     T,    F,    T,    T,    F,    0x03A3,  0x03C2},
  CharCase{0x00E9,   G::LowercaseLetter,     T,    F,    T,    T,    F,    0x00C9,  0x00E9},
  CharCase{0x0149,   G::LowercaseLetter,     T,    F,    T,    T,    F,    0x0149,  0x0149}));
// clang-format on

TEST(CategoryNames, NamesAndAbbreviations) {
  // show gives the full name of the category, as generalCategoryName does, while the abbreviation
  // is the two-letter code of the Unicode standard: a capital for the major class, then a small
  // letter for the subclass, as in Mn for a mark that is non-spacing.
  EXPECT_EQ(show(G::NonSpacingMark), "NonSpacingMark");
  EXPECT_EQ(generalCategoryAbbreviation(G::NonSpacingMark), "Mn");
  EXPECT_EQ(generalCategoryName(G::NotAssigned), "NotAssigned");
  EXPECT_EQ(generalCategoryAbbreviation(G::UppercaseLetter), "Lu");
  EXPECT_EQ(generalCategoryAbbreviation(G::NotAssigned), "Cn");
}

} // namespace

} // namespace UnicodeTest
