// Finding where two lines part: shared nodes are skipped, other graphemes
// compared by value, and the answer is the same either way.
#include "LineHelpers.hpp"

#include "Backend/LineDiff.hpp"

#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace LinediffTest {

namespace LS = System::Console::Pelorin::LineState;
namespace B = System::Console::Pelorin::Backend;
using LineHelpers::gs;
using LineHelpers::text;

namespace {

LS::GraphemeList push(Kiln::TextView t, LS::GraphemeList onto) {
  for (const LS::Grapheme &g : gs(t))
    onto = cons(g, std::move(onto));
  return onto;
}

TEST(CommonPrefix, CountsTheEqualGraphemesBeforeTheFirstDifference) {
  const LS::GraphemeList tail = gs(U"shared tail");
  const LS::GraphemeList other = gs(U"shared tail"); // equal, no node in common
  struct Row {
    const char *what;
    LS::GraphemeList a, b;
    std::size_t common;
  };
  const std::vector<Row> rows = {
      {"the same list", tail, tail, 11},
      {"one typed", LS::reverse(tail), push(U"x", LS::reverse(tail)), 0},
      {"one typed at the end", tail, LS::append(tail, gs(U"x")), 11},
      {"a paste", LS::append(gs(U"ab"), tail), LS::append(gs(U"abcdefgh"), tail), 2},
      {"deleted into the tail", tail.tail().tail(), push(U"x", tail), 0},
      {"nothing shared", tail, other, 11},
      {"a prefix", LS::take(4, tail), other, 4},
      {"both empty", {}, {}, 0},
      {"one empty", {}, tail, 0},
      {"read the other way", LS::reverse(gs(U"abcba")), gs(U"abcba"), 5},
  };
  for (const Row &r : rows)
    EXPECT_EQ(LS::commonPrefix(r.a, r.b), r.common) << r.what;
}

TEST(CommonPrefix, EqualityOfListsThatShareNodes) {
  // A run of one letter typed one at a time: each list is the one before with
  // one more grapheme, all the same. They differ in length.
  LS::GraphemeList xs;
  for (int i = 0; i < 100; ++i)
    xs = cons(LS::Grapheme{U'x', {}}, xs);
  const LS::GraphemeList more = cons(LS::Grapheme{U'x', {}}, xs);
  const LS::GraphemeList muchMore = push(Kiln::Text(40, U'x'), xs);
  EXPECT_FALSE(xs == more);
  EXPECT_FALSE(muchMore == xs);
  EXPECT_TRUE(more == more);
  EXPECT_TRUE(more == LS::listFromVector(LS::toVector(more)));
  EXPECT_FALSE(push(U"ab", xs) == push(U"ba", xs));
  const Kiln::Text ys(50, U'y');
  Kiln::Text yz = ys;
  yz.back() = U'z';
  EXPECT_TRUE(push(ys, xs) == push(ys, xs));
  EXPECT_FALSE(push(ys, xs) == push(yz, xs));
  // The undo history keeps a snapshot per change: an insert state one letter
  // on is a different line.
  EXPECT_FALSE((LS::InsertMode{xs, {}} == LS::InsertMode{more, {}}));
  EXPECT_TRUE((LS::InsertMode{xs, gs(U"ab")} == LS::InsertMode{xs, gs(U"ab")}));
}

// The difference found over shared nodes is that of the screen texts, for
// random pairs of related lines.
TEST(LeftDiff, AgreesWithTheDifferenceOfTheTexts) {
  std::mt19937 rng(5);
  const LS::Prefix prompt = gs(U"> ");
  const auto letters = [&](std::size_t n) {
    Kiln::Text t;
    for (std::size_t i = 0; i < n; ++i)
      t += char32_t(U'a' + rng() % 3);
    return t;
  };
  for (int i = 0; i < 2000; ++i) {
    const LS::GraphemeList base = push(letters(rng() % 6), {});
    const LS::GraphemeList a = push(letters(rng() % 4), LS::drop(rng() % 3, base));
    const LS::GraphemeList b = push(letters(rng() % 4), LS::drop(rng() % 3, base));
    const LS::Prefix otherPrompt = rng() % 5 == 0 ? gs(U">> ") : prompt;
    const LS::ShownLine from(prompt, a, {});
    const LS::ShownLine to(otherPrompt, b, gs(U"z"));
    const auto [d1, d2] = B::leftDiff(from, to);
    const std::string t1 = text(from.screenBefore()), t2 = text(to.screenBefore());
    const std::size_t k =
        std::size_t(std::mismatch(t1.begin(), t1.end(), t2.begin(), t2.end()).first - t1.begin());
    ASSERT_EQ(text(d1), t1.substr(k)) << t1 << " / " << t2;
    ASSERT_EQ(text(d2), t2.substr(k)) << t1 << " / " << t2;
  }
}

} // namespace

} // namespace LinediffTest
