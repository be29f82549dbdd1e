/*
 * Checks terminal cell widths from the interval tables up to the splitting of grapheme lists. The
 * tables are included directly, so their order and some chosen rows can be tested, and a linear
 * scan over them serves as the reference for the exported look-ups at every code point. Fixed
 * examples then pin the edges of ranges and the string functions. The last tests build graphemes
 * of known width and require the four ways of cutting a list at a width budget to agree with one
 * another.
 */
#include "LineHelpers.hpp"

#include <System/Console/Pelorin/Backend/WCWidth.hpp>

#include <cstdint>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>
#include <vector>

namespace BackendWcwidthTest {

namespace tables {
#include "wcwidth_tables.h"
}

using namespace System::Console::Pelorin::Backend::WCWidth;
using System::Console::Pelorin::LineState::Grapheme;
using System::Console::Pelorin::LineState::GraphemeList;
namespace G = System::Console::Pelorin::Graphemes;

namespace {

// Copies a table into pairs, which can be compared and searched with the standard algorithms; N is
// deduced from the array, so no length can be passed wrongly.
template <std::size_t N>
std::vector<std::pair<int32_t, int32_t>> rows(const tables::interval (&t)[N]) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const auto &i : t)
    out.emplace_back(i.first, i.last);
  return out;
}

// Tries the intervals one by one, both ends included, and so gives the right answer whatever their
// order, which a bisection cannot.
template <std::size_t N> bool linearScan(int32_t c, const tables::interval (&t)[N]) {
  for (const auto &i : t)
    if (c >= i.first && c <= i.last)
      return true;
  return false;
}

// The conditions a bisection relies on: each interval runs upwards, and each starts beyond the end
// of the one before.
template <std::size_t N> void expectWellFormed(const tables::interval (&t)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_LE(t[i].first, t[i].last) << i;
    if (i > 0) {
      // Touching intervals fail too, as they should be one. After 0x0483..0x0486 the next may
      // start at 0x0488, which leaves a gap of one, but not at 0x0487.
      EXPECT_GT(t[i].first, t[i - 1].last + 1)
          << "intervals " << i - 1 << " and " << i << " overlap or touch";
    }
  }
}

using Rows = std::vector<std::pair<int32_t, int32_t>>;

// Searches for the exact pair, so an interval that was widened, split or merged counts as missing
// even if it covers the same code points.
void expectHasRows(const Rows &table, const Rows &wanted) {
  for (const auto &row : wanted)
    EXPECT_NE(std::find(table.begin(), table.end(), row), table.end())
        << std::hex << row.first << ".." << row.second;
}

// The counts and the first and last rows catch lost or added entries, and the chosen rows catch
// altered ones. The closing loop walks the ambiguous intervals below 0x20000 only, to show that
// none of those code points is combining as well.
TEST(WidthTables, CountsOrderAndTellingRows) {
  EXPECT_EQ(std::size(tables::combining), 142u);
  EXPECT_EQ(std::size(tables::ambiguous), 156u);
  expectWellFormed(tables::combining);
  expectWellFormed(tables::ambiguous);

  const auto comb = rows(tables::combining);
  EXPECT_EQ(comb.front(), std::make_pair(0x0300, 0x036F));
  EXPECT_EQ(comb.back(), std::make_pair(0xE0100, 0xE01EF));
  const Rows combiningRows = {
      {0x0483, 0x0486}, {0x0488, 0x0489},   {0x0600, 0x0603},   {0x070F, 0x070F},  {0x1160, 0x11FF},
      {0x200B, 0x200F}, {0x202A, 0x202E},   {0x2060, 0x2063},   {0x206A, 0x206F},  {0x20D0, 0x20EF},
      {0x302A, 0x302F}, {0x3099, 0x309A},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE23},  {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB}, {0x1D167, 0x1D169}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
  expectHasRows(comb, combiningRows);

  const auto amb = rows(tables::ambiguous);
  EXPECT_EQ(amb.front(), std::make_pair(0x00A1, 0x00A1));
  EXPECT_EQ(amb.back(), std::make_pair(0x100000, 0x10FFFD));
  const Rows ambiguousRows = {
      {0x00A4, 0x00A4}, {0x00A7, 0x00A8}, {0x00B0, 0x00B4},  {0x0391, 0x03A1}, {0x0410, 0x044F},
      {0x2010, 0x2010}, {0x2013, 0x2016}, {0x20AC, 0x20AC},  {0x2160, 0x216B}, {0x2190, 0x2199},
      {0x2460, 0x24E9}, {0x24EB, 0x254B}, {0x2550, 0x2573},  {0x2614, 0x2615}, {0x2776, 0x277F},
      {0xE000, 0xF8FF}, {0xFFFD, 0xFFFD}, {0xF0000, 0xFFFFD}};
  expectHasRows(amb, ambiguousRows);

  // Code points assigned after Unicode 5.0, the soft hyphen, and no overlap.
  for (int32_t c : {0x0487, 0x1DCB, 0x00AD})
    EXPECT_FALSE(linearScan(c, tables::combining)) << std::hex << c;
  for (const auto &i : tables::ambiguous)
    for (int32_t c = i.first; c <= i.last && c < 0x20000; ++c)
      ASSERT_FALSE(linearScan(c, tables::combining)) << std::hex << c;
}

// The exported functions agree with the rules applied by a linear scan of the
// tables, over every code point and a margin beyond.
TEST(WidthTables, BisectionAgreesWithLinearScanEverywhere) {
  // The order of the rules decides where they overlap: zero comes before the controls and
  // combining before wide.
  auto expected = [](int32_t c) {
    // Tested first, since 0 is also below 32 and would otherwise give -1.
    if (c == 0)
      return 0;
    // The argument is signed, so negative values end here too and give -1.
    if (c < 32 || (c >= 0x7F && c < 0xA0))
      return -1;
    // Must precede the wide ranges: 0x302A lies within 0x2E80..0xA4CF but takes no cell.
    if (linearScan(c, tables::combining))
      return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || c == 0x2329 || c == 0x232A ||
                      (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
                      (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x2FFFD) ||
                      (c >= 0x30000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
  };
  // Starts below zero and runs past 0x10FFFF, the last code point, so values that are no
  // characters are compared as well. The ASSERTs stop at the first mismatch instead of reporting
  // thousands.
  for (int32_t c = -2; c <= 0x110010; ++c) {
    const int plain = expected(c);
    ASSERT_EQ(pelorin_uw_wcwidth(c), plain) << std::hex << c;
    // Ambiguity is looked up first and overrides the plain width: 0x3B1 goes from 1 to 2, while
    // 0x301 is not in that table and stays 0.
    const int cjk = linearScan(c, tables::ambiguous) ? 2 : plain;
    ASSERT_EQ(pelorin_uw_wcwidth_cjk(c), cjk) << std::hex << c;
  }
}

TEST(WidthFunctions, SingleCodePoints) {
  // Many entries sit on either side of an edge: 0x115F is 2 and 0x1160 is 0, 0xFF60 is 2 and
  // 0xFF61 is 1. The extremes of int32_t must give an answer too.
  const std::vector<std::pair<int32_t, int>> cases = {
      {0, 0},        {0x07, -1},      {0x1B, -1},   {0x7F, -1},     {0x9F, -1},   {0xA0, 1},
      {0xAD, 1},     {0x301, 0},      {0x1100, 2},  {0x115F, 2},    {0x1160, 0},  {0x11FF, 0},
      {0x1200, 1},   {0x2329, 2},     {0x232A, 2},  {0x232B, 1},    {0x302A, 0},  {0x3099, 0},
      {0x303E, 2},   {0x303F, 1},     {0x3040, 2},  {0xA4CF, 2},    {0xA4D0, 1},  {0xAC00, 2},
      {0xD7A3, 2},   {0xD7A4, 1},     {0xFF60, 2},  {0xFF61, 1},    {0xFFE6, 2},  {0xFFE7, 1},
      {0x20000, 2},  {0x2FFFD, 2},    {0x2FFFE, 1}, {0x3FFFD, 2},   {0x3FFFE, 1}, {0xE0100, 0},
      {0x110000, 1}, {0x7FFFFFFF, 1}, {-1, -1},     {INT32_MIN, -1}};
  for (const auto &[c, w] : cases)
    EXPECT_EQ(pelorin_uw_wcwidth(c), w) << std::hex << c;

  const std::vector<std::pair<int32_t, int>> cjk = {
      {0xA1, 2}, {0x3B1, 2}, {0xA2, 1}, {0x300, 0}, {0x1100, 2}, {0x1B, -1}, {0x10FFFD, 2}};
  for (const auto &[c, w] : cjk)
    EXPECT_EQ(pelorin_uw_wcwidth_cjk(c), w) << std::hex << c;
  // The same letter counts 2 in the list above, so this shows that the two functions differ on it.
  EXPECT_EQ(pelorin_uw_wcwidth(0x3B1), 1);
}

TEST(WidthFunctions, Strings) {
  // The widths are 1, 2, 0 and 1: four characters make 4 cells, and the first two make 3.
  const wchar_t text[] = {L'a', 0x4E00, 0x301, L'b', 0};
  EXPECT_EQ(pelorin_uw_wcswidth(text, 4), 4);
  EXPECT_EQ(pelorin_uw_wcswidth(text, 2), 3);
  EXPECT_EQ(pelorin_uw_wcswidth(text, 0), 0);
  // The limit exceeds the array's five elements, so only the terminating zero keeps the function
  // from reading past its end.
  EXPECT_EQ(pelorin_uw_wcswidth(text, 100), 4); // stops at the zero

  const wchar_t control[] = {L'a', L'b', 0x07, L'c'};
  // One control character makes the whole result -1; the widths before it are not returned.
  EXPECT_EQ(pelorin_uw_wcswidth(control, 4), -1);
  EXPECT_EQ(pelorin_uw_wcswidth(control, 2), 2); // the bell lies beyond n
  const wchar_t afterZero[] = {L'a', 0, 0x07};
  // The zero ends the string before the bell is reached, so the result is the width of the first
  // letter and not -1.
  EXPECT_EQ(pelorin_uw_wcswidth(afterZero, 3), 1);
  const wchar_t leadingZero[] = {0, L'a'};
  EXPECT_EQ(pelorin_uw_wcswidth(leadingZero, 2), 0);

  const wchar_t greek[] = {0x3B1, 0x3B2, L'x'};
  EXPECT_EQ(pelorin_uw_wcswidth(greek, 3), 3);
  // Two ambiguous letters at 2 cells each and one at 1.
  EXPECT_EQ(pelorin_uw_wcswidth_cjk(greek, 3), 5);
  EXPECT_EQ(pelorin_uw_wcswidth_cjk(control, 4), -1);
}

Grapheme g(char32_t base, Kiln::Text marks = U"") {
  return Grapheme{base, std::move(marks)};
}

// A grapheme of the given width: 1 'a', 2 a CJK ideograph, 0 a control.
GraphemeList ofWidths(std::vector<int> widths) {
  std::vector<Grapheme> out;
  for (int w : widths)
    out.push_back(w == 2 ? g(0x4E00) : w == 1 ? g(U'a') : g(0x01));
  return G::listFromVector(out);
}

TEST(GraphemeWidths, GWidthAndGsWidth) {
  // A control counts as 0 here, although the code point function gives -1, so it cannot reduce the
  // sum of a list.
  EXPECT_EQ(gWidth(g(0x01)), 0);
  EXPECT_EQ(gWidth(g(0x02)), 0);
  // The width comes from the base alone: the three characters attached to the escape would take 3
  // cells by themselves.
  EXPECT_EQ(gWidth(g(0x1B, U"[1m")), 0);
  EXPECT_EQ(gWidth(g(0x4E00, U"\u0301\u0302")), 2);
  EXPECT_EQ(gWidth(g(U'e', U"\u0301")), 1);
  EXPECT_EQ(gsWidth(GraphemeList{}), 0);
  // 1 + 2 + 0 + 2.
  EXPECT_EQ(gsWidth(ofWidths({1, 2, 0, 2})), 5);
}

TEST(GraphemeWidths, Splitting) {
  // The field left is the part of the budget that was not spent, and stays negative if the budget
  // was.
  struct Case {
    std::int64_t budget;
    std::vector<int> widths;
    std::size_t prefixLength;
    std::int64_t left;
  };
  const std::vector<Case> cases = {
      {3, {1, 2, 1}, 2, 0},    // the third does not fit
      {2, {1, 2}, 1, 1},       // a wide grapheme is never split
      {1, {1, 0, 0, 1}, 3, 0}, // zero-width graphemes fit with no cell left
      {-1, {1, 0}, 0, -1},     // a negative budget takes nothing
      {-1, {0}, 0, -1},        {5, {}, 0, 5}, {0, {0, 0, 1}, 2, 0}, {4, {2, 2, 2}, 2, 0},
  };
  for (const Case &c : cases) {
    const GraphemeList gs = ofWidths(c.widths);
    const SplitLeft s = splitAtWidth_(c.budget, gs);
    EXPECT_EQ(s.prefix.size(), c.prefixLength) << c.budget;
    EXPECT_EQ(s.left, c.left) << c.budget;
    EXPECT_EQ(s.rest.size(), c.widths.size() - c.prefixLength);
    // Prefix and rest together must give the input again, with nothing lost, repeated or
    // reordered.
    EXPECT_EQ(G::append(s.prefix, s.rest), gs);
    EXPECT_TRUE(s.rest.sharesWith(G::drop(c.prefixLength, gs))) << "the rest is a shared tail";

    // For budget 2 on widths 1 and 2 one cell is left and one used; for budget -1 nothing is
    // taken, and -1 - (-1) gives 0.
    const std::int64_t used = c.budget - c.left;
    const SplitUsed u = splitAtWidth(c.budget, gs);
    EXPECT_EQ(u.used, used);
    EXPECT_EQ(u.prefix, s.prefix);
    const Taken t = takeWidth(c.budget, gs);
    EXPECT_EQ(t.used, used);
    EXPECT_EQ(t.prefix, s.prefix);
    const Dropped d = dropWidth(c.budget, gs);
    EXPECT_EQ(d.used, used);
    // Compares sharing rather than contents: dropping must end at the very tail that splitting
    // returned, without copying it.
    EXPECT_TRUE(d.rest.sharesWith(s.rest));
  }
  EXPECT_EQ(splitAtWidth(-1, ofWidths({1})).used, 0);
}

} // namespace

} // namespace BackendWcwidthTest
