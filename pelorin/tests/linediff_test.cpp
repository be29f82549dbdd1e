// Finding where two lines part: by node identity where they share lists, by
// value where they do not, and the same answer either way.
#include "LineHelpers.hpp"

#include "Backend/LineDiff.hpp"

#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace LinediffTest {

namespace LS = System::Console::Pelorin::LineState;
namespace B = System::Console::Pelorin::Backend;
namespace PT = System::Console::Pelorin::Term;
using LineHelpers::gs;
using LineHelpers::text;

namespace {

LS::GraphemeList push(Kiln::TextView t, LS::GraphemeList onto) {
  for (const LS::Grapheme &g : gs(t))
    onto = cons(g, std::move(onto));
  return onto;
}

TEST(Divergence, CountsTheNodesBeforeTheSharedTail) {
  const LS::GraphemeList tail = gs(U"shared tail");
  const LS::GraphemeList other = gs(U"shared tail"); // equal, no node in common
  struct Row {
    const char *what;
    LS::GraphemeList a, b;
    LS::Divergence d;
  };
  const std::vector<Row> rows = {
      {"the same list", tail, tail, {0, 0, true}},
      {"one typed", tail, push(U"x", tail), {0, 1, true}},
      {"one deleted", push(U"x", tail), tail, {1, 0, true}},
      {"one replaced", push(U"x", tail), push(U"y", tail), {1, 1, true}},
      {"a paste", push(U"ab", tail), push(U"abcdefgh", tail), {2, 8, true}},
      {"deleted into the tail", tail.tail().tail(), push(U"x", tail), {0, 3, true}},
      {"nothing shared", tail, other, {11, 11, false}},
      {"both empty", {}, {}, {0, 0, true}},
      {"one empty", {}, tail, {0, 11, false}},
  };
  for (const Row &r : rows) {
    const LS::Divergence d = LS::divergence(r.a, r.b);
    EXPECT_EQ(d.left, r.d.left) << r.what;
    EXPECT_EQ(d.right, r.d.right) << r.what;
    EXPECT_EQ(d.shared, r.d.shared) << r.what;
  }
}

TEST(Divergence, EqualityOfListsThatShareTails) {
  // A run of one letter typed one at a time: each list is the one before with
  // one more node, all holding the same grapheme. They differ in length.
  LS::GraphemeList xs;
  for (int i = 0; i < 100; ++i)
    xs = cons(LS::Grapheme{U'x', {}}, xs);
  const LS::GraphemeList more = cons(LS::Grapheme{U'x', {}}, xs);
  const LS::GraphemeList muchMore = push(Kiln::Text(40, U'x'), xs);
  EXPECT_FALSE(LS::sameGraphemes(xs, more));
  EXPECT_FALSE(LS::sameGraphemes(muchMore, xs));
  EXPECT_TRUE(LS::sameGraphemes(more, more));
  EXPECT_TRUE(LS::sameGraphemes(more, Kiln::listFromVector(Kiln::toVector(more))));
  EXPECT_FALSE(LS::sameGraphemes(push(U"ab", xs), push(U"ba", xs)));
  const Kiln::Text ys(50, U'y');
  Kiln::Text yz = ys;
  yz.back() = U'z';
  EXPECT_TRUE(LS::sameGraphemes(push(ys, xs), push(ys, xs)));
  EXPECT_FALSE(LS::sameGraphemes(push(ys, xs), push(yz, xs)));
  // The undo history keeps a snapshot per change: an insert state one letter
  // on is a different line.
  EXPECT_FALSE((LS::InsertMode{xs, {}} == LS::InsertMode{more, {}}));
  EXPECT_TRUE((LS::InsertMode{xs, gs(U"ab")} == LS::InsertMode{xs, gs(U"ab")}));
}

// The shared-node difference gives what the value difference of the screen
// texts gives, for random pairs of related lines.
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
    const LS::GraphemeList a = push(letters(rng() % 4), Kiln::drop(rng() % 3, base));
    const LS::GraphemeList b = push(letters(rng() % 4), Kiln::drop(rng() % 3, base));
    const LS::Prefix otherPrompt = rng() % 5 == 0 ? gs(U">> ") : prompt;
    const LS::ShownLine from(prompt, a, {});
    const LS::ShownLine to(otherPrompt, b, gs(U"z"));
    const auto [d1, d2] = B::leftDiff(from, to);
    const auto [v1, v2] = PT::matchInit(from.screenBefore(), to.screenBefore());
    ASSERT_EQ(text(d1), text(v1)) << text(from.screenBefore()) << " / " << text(to.screenBefore());
    ASSERT_EQ(text(d2), text(v2)) << text(from.screenBefore()) << " / " << text(to.screenBefore());
  }
}

} // namespace

} // namespace LinediffTest
