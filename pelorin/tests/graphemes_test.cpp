// The grapheme sequence against a plain vector: random edits of both give the
// same graphemes, the tree stays balanced, and its cell counts (wide,
// zero-width and combined graphemes) and control counts agree with a walk.
#include <System/Console/Pelorin/Backend/WCWidth.hpp>
#include <System/Console/Pelorin/Graphemes.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace GraphemesTest {

namespace G = System::Console::Pelorin::Graphemes;
namespace W = System::Console::Pelorin::Backend::WCWidth;
using G::Grapheme;
using G::GraphemeList;
using Model = std::vector<Grapheme>;

namespace {

// Letters, a wide character, a zero-width one, a letter with a mark and
// control characters (as a base, as a mark, C1).
Grapheme randomGrapheme(std::mt19937 &rng) {
  switch (rng() % 11) {
  case 8:
    return {U'\x1b', {}};
  case 9:
    return {U'\x9b', {}};
  case 10:
    return {U'a', U"\u0301\r"};
  case 0:
    return {U'\u4e2d', {}}; // 2 cells
  case 1:
    return {U'\u200b', {}}; // 0 cells
  case 2:
    return {U'e', U"\u0301"};
  default:
    return {char32_t(U'a' + rng() % 26), {}};
  }
}

// Mostly characters below U+0100 (which leaves keep a byte each), their
// edges and a C1 control among them, and now and then one above (which
// turns a leaf to four bytes a character) or a mark.
Grapheme randomNarrowGrapheme(std::mt19937 &rng) {
  switch (rng() % 40) {
  case 0:
    return {U'\u0100', {}};
  case 1:
    return {U'\u4e2d', {}};
  case 2:
    return {U'e', U"\u0301"};
  case 3:
    return {U'\u00ff', {}};
  case 4:
    return {U'\u0080', {}};
  case 5:
    return {U'\u00e9', {}};
  case 6:
    return {U'\t', {}};
  default:
    return {char32_t(U'a' + rng() % 26), {}};
  }
}

// Letters with a wide character, a control character or a mark now and
// then: most leaves hold graphemes of one cell each (measured by counting),
// some do not, and edits join and split both kinds.
Grapheme mostlyLetters(std::mt19937 &rng) {
  switch (rng() % 400) {
  case 0:
    return {U'\u4e2d', {}};
  case 1:
    return {U'\u200b', {}};
  case 2:
    return {U'\x01', {}};
  case 3:
    return {U'e', U"\u0301"};
  default:
    return {char32_t(U'a' + rng() % 26), {}};
  }
}

using GraphemeSource = Grapheme (*)(std::mt19937 &);

Model randomRun(std::mt19937 &rng, std::size_t n, GraphemeSource source = randomGrapheme) {
  Model m;
  for (std::size_t i = 0; i < n; ++i)
    m.push_back(source(rng));
  return m;
}

std::int64_t modelCells(const Model &m, std::size_t from, std::size_t to) {
  std::int64_t total = 0;
  for (std::size_t i = from; i < to; ++i)
    total += W::gWidth(m[i]);
  return total;
}

std::size_t modelControls(const Model &m) {
  return std::size_t(std::count_if(m.begin(), m.end(), [](const Grapheme &g) {
    return G::isControlChar(g.gBaseChar) ||
           std::any_of(g.combiningChars.begin(), g.combiningChars.end(), G::isControlChar);
  }));
}

// A list and the model of what it holds, changed together.
struct Pair {
  GraphemeList list;
  Model model;
};

Pair randomEdit(std::mt19937 &rng, const Pair &p, const std::vector<Pair> &pool,
                GraphemeSource source = randomGrapheme) {
  const std::size_t n = p.model.size();
  const std::size_t k = n ? rng() % (n + 1) : 0;
  switch (rng() % 7) {
  case 0: {
    const Grapheme g = source(rng);
    Model m = p.model;
    m.insert(m.begin(), g);
    return {cons(g, p.list), m};
  }
  case 1:
    if (n == 0)
      return p;
    return {p.list.tail(), Model(p.model.begin() + 1, p.model.end())};
  case 2: {
    Model m = p.model;
    std::reverse(m.begin(), m.end());
    return {G::reverse(p.list), m};
  }
  case 3:
    return {G::take(k, p.list), Model(p.model.begin(), p.model.begin() + std::ptrdiff_t(k))};
  case 4:
    return {G::drop(k, p.list), Model(p.model.begin() + std::ptrdiff_t(k), p.model.end())};
  case 5: {
    const Pair &o = pool[rng() % pool.size()];
    Model m = p.model;
    m.insert(m.end(), o.model.begin(), o.model.end());
    return {G::append(p.list, o.list), m};
  }
  default: {
    const Model run = randomRun(rng, rng() % 200, source);
    Model m = run;
    m.insert(m.end(), p.model.begin(), p.model.end());
    return {G::append(G::listFromVector(run), p.list), m};
  }
  }
}

// The text of the graphemes: each base followed by its marks.
Kiln::Text modelText(const Model &m) {
  Kiln::Text t;
  for (const Grapheme &g : m) {
    t += g.gBaseChar;
    t += g.combiningChars;
  }
  return t;
}

void expectSame(const Pair &p) {
  ASSERT_TRUE(G::wellFormed(p.list));
  ASSERT_EQ(p.list.size(), p.model.size());
  ASSERT_EQ(G::toVector(p.list), p.model);
  ASSERT_EQ(G::graphemesToString(p.list), modelText(p.model));
  ASSERT_EQ(G::cells(p.list), modelCells(p.model, 0, p.model.size()));
  ASSERT_EQ(G::controlCount(p.list), modelControls(p.model));
  if (!p.model.empty()) {
    ASSERT_EQ(p.list.head(), p.model.front());
    ASSERT_EQ(p.list.at(p.model.size() / 2), p.model[p.model.size() / 2]);
  }
}

void randomEditsAgree(std::uint32_t seed, GraphemeSource source) {
  std::mt19937 rng(seed);
  std::vector<Pair> pool{{{}, {}}};
  for (int i = 0; i < 3000; ++i) {
    const Pair next = randomEdit(rng, pool[rng() % pool.size()], pool, source);
    expectSame(next);
    if (pool.size() < 40)
      pool.push_back(next);
    else
      pool[rng() % pool.size()] = next;
  }
}

TEST(GraphemeList, RandomEditsAgreeWithAVector) {
  randomEditsAgree(39, randomGrapheme);
}

// Leaves of one byte a character joined with, split from and turned into
// leaves of four.
TEST(GraphemeList, RandomEditsOfMostlyNarrowTextAgreeWithAVector) {
  randomEditsAgree(40, randomNarrowGrapheme);
}

TEST(GraphemeList, RandomEditsOfMostlyLettersAgreeWithAVector) {
  randomEditsAgree(41, mostlyLetters);
}

TEST(GraphemeList, TakeCellsStopsAtTheFirstGraphemeThatDoesNotFit) {
  std::mt19937 rng(7);
  for (int i = 0; i < 800; ++i) {
    const Model m = randomRun(rng, rng() % 300, i % 2 ? mostlyLetters : randomGrapheme);
    for (const bool rev : {false, true}) {
      Model seen = m;
      GraphemeList xs = G::listFromVector(m);
      if (rev) {
        std::reverse(seen.begin(), seen.end());
        xs = G::reverse(xs);
      }
      const std::size_t from = seen.empty() ? 0 : rng() % seen.size();
      const GraphemeList run = G::drop(from, xs);
      const std::int64_t w = std::int64_t(rng() % 200) - 2;
      // The plain walk: take while the next one fits.
      std::size_t k = 0;
      std::int64_t left = w;
      while (w >= 0 && from + k < seen.size() && W::gWidth(seen[from + k]) <= left)
        left -= W::gWidth(seen[from + k++]);
      ASSERT_EQ(G::takeCells(w, run), k) << "w " << w << " from " << from << " rev " << rev;
      ASSERT_EQ(G::cells(G::take(k, run)), modelCells(seen, from, from + k));
    }
  }
}

TEST(GraphemeList, CommonPrefixOfEditedCopies) {
  std::mt19937 rng(11);
  const Model base = randomRun(rng, 5000);
  const GraphemeList line = G::listFromVector(base);
  for (int i = 0; i < 200; ++i) {
    // A grapheme replaced somewhere: the lists share all nodes but a path.
    const std::size_t at = rng() % base.size();
    const GraphemeList edited =
        G::append(G::take(at, line), cons(Grapheme{U'#', {}}, G::drop(at + 1, line)));
    ASSERT_TRUE(G::wellFormed(edited));
    ASSERT_EQ(G::commonPrefix(line, edited), at);
    ASSERT_EQ(G::commonPrefix(G::reverse(line), G::reverse(edited)), base.size() - at - 1);
    ASSERT_FALSE(line == edited);
    ASSERT_TRUE(G::drop(at + 1, line) == G::drop(at + 1, edited));
  }
}

// Characters either side of U+0100, which decides how a leaf keeps its
// bases, come back as they went in, in both directions and appended to a
// text that holds some already.
TEST(GraphemeList, CharactersAroundTheOneByteLimitKeepTheirValues) {
  const Kiln::Text narrow = U"a\u0080\u00e9\u00ff\x01";
  const Kiln::Text wide = U"\u0100\U0001F600z";
  const GraphemeList n = G::listFromVector(
      {{U'a', {}}, {U'\u0080', {}}, {U'\u00e9', {}}, {U'\u00ff', {}}, {U'\x01', {}}});
  const GraphemeList w = G::listFromVector({{U'\u0100', {}}, {U'\U0001F600', {}}, {U'z', {}}});
  const struct {
    const char *name;
    GraphemeList list;
    Kiln::Text text;
  } cases[] = {
      {"one-byte leaf", n, narrow},
      {"four-byte leaf", w, wide},
      {"one-byte then four-byte", G::append(n, w), narrow + wide},
      {"four-byte then one-byte", G::append(w, n), wide + narrow},
      {"reversed", G::reverse(G::append(n, w)),
       Kiln::Text(U"z\U0001F600\u0100\x01\u00ff\u00e9\u0080a")},
      {"a piece of each", G::drop(3, G::take(6, G::append(n, w))), Kiln::Text(U"\u00ff\x01\u0100")},
      {"typed in front", cons({U'\u00fe', {}}, n), U"\u00fe" + narrow},
  };
  for (const auto &c : cases) {
    EXPECT_TRUE(G::wellFormed(c.list)) << c.name;
    EXPECT_EQ(G::graphemesToString(c.list), c.text) << c.name;
    Kiln::Text out = U"> ";
    G::appendGraphemes(out, c.list);
    EXPECT_EQ(out, U"> " + c.text) << c.name;
    EXPECT_EQ(G::controlCount(c.list),
              std::size_t(std::count_if(c.text.begin(), c.text.end(), G::isControlChar)))
        << c.name;
  }
}

TEST(GraphemeList, MarksAndTextSurviveJoinsAndSplits) {
  const GraphemeList a = {{U'a', {}}, {U'e', U"\u0301\u0302"}};
  const GraphemeList b = {{U'x', {}}, {U'\u4e2d', {}}};
  const GraphemeList ab = G::append(a, b);
  EXPECT_EQ(G::graphemesToString(ab), U"ae\u0301\u0302x\u4e2d");
  EXPECT_EQ(G::graphemesToString(G::reverse(ab)), U"\u4e2dxe\u0301\u0302a");
  EXPECT_EQ(G::cells(ab), 5);
  EXPECT_EQ(G::drop(1, ab).head(), (Grapheme{U'e', U"\u0301\u0302"}));
  EXPECT_EQ(G::takeCells(3, ab), 3u);
  EXPECT_EQ(G::takeCells(4, ab), 3u); // the wide one needs two cells
}

// A long chain of single conses (typing) keeps the tree shallow.
TEST(GraphemeList, TypingALongLineKeepsTheTreeBalanced) {
  GraphemeList before; // nearest first, as a line state keeps it
  before = G::reverse(before);
  for (int i = 0; i < 20000; ++i)
    before = cons(Grapheme{char32_t(U'a' + i % 26), {}}, before);
  EXPECT_TRUE(G::wellFormed(before));
  EXPECT_EQ(before.size(), 20000u);
  EXPECT_EQ(before.head().gBaseChar, char32_t(U'a' + 19999 % 26));
  const GraphemeList line = G::reverse(before);
  EXPECT_EQ(line.head().gBaseChar, U'a');
}

} // namespace

} // namespace GraphemesTest
