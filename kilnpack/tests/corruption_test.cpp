// Corrupted serialized regions: seeded bit flips, truncated, dropped and
// swapped blocks, pointers moved off object starts, and forged structures.
// The import gives nullopt or a region that reads back whole, never a crash
// (the suite also runs under AddressSanitizer).
#include "Describe.hpp"
#include "Export.hpp"

#include "Block.hpp"

#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace CorruptionTest {

namespace {

using namespace Kiln::Compact;
using Fixtures::Exported;
using Fixtures::Payload;
using Fixtures::wordAt;

constexpr std::size_t blockHeaderBytes = sizeof(detail::BlockHeader);

// Imports e; when present, reads everything and gives its description.
std::optional<std::string> importAndRead(const Exported<Payload> &e) {
  const auto c = Fixtures::importBytes(e);
  if (!c)
    return std::nullopt;
  return Fixtures::describe(*getCompact(*c));
}

struct Word {
  std::size_t block;
  std::size_t offset;
};

// Every non-zero pointer word of every object.
std::vector<Word> pointerWords(const std::vector<std::string> &blocks) {
  std::vector<Word> words;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::string &bytes = blocks[b];
    for (std::size_t off = blockHeaderBytes; off < bytes.size();) {
      detail::ObjectHeader h;
      std::memcpy(&h, bytes.data() + off, sizeof h);
      for (std::size_t k = 0; k < h.ptrWords; ++k) {
        const std::size_t at = off + sizeof h + 8 * k;
        if (wordAt(bytes, at) != 0)
          words.push_back({b, at});
      }
      off += sizeof h + 8 * (std::size_t{h.ptrWords} + h.rawWords);
    }
  }
  return words;
}

class Corruption : public ::testing::TestWithParam<std::int64_t> {
protected:
  void SetUp() override {
    region_ = compactSized(GetParam(), true, Fixtures::payload());
    original_ = Fixtures::exportRegion(*region_);
    expected_ = Fixtures::describe(*getCompact(*region_));
  }
  std::optional<Compact<Payload>> region_;
  Exported<Payload> original_;
  std::string expected_;
};

TEST_P(Corruption, UntouchedImportsAlike) {
  EXPECT_EQ(importAndRead(original_), expected_);
}

TEST_P(Corruption, BitFlipsGiveAbsentOrAWholeRegion) {
  std::mt19937_64 random(20240611);
  int refused = 0;
  constexpr int trials = 400;
  for (int t = 0; t < trials; ++t) {
    auto e = original_;
    const int flips = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < flips; ++f) {
      std::string &block = e.bytes[random() % e.bytes.size()];
      const std::size_t bit = random() % (block.size() * 8);
      block[bit / 8] = static_cast<char>(block[bit / 8] ^ (1 << (bit % 8)));
    }
    if (!importAndRead(e))
      ++refused;
  }
  // Most flips land in headers, pointers and lengths; some in plain data.
  EXPECT_GT(refused, trials / 4);
}

TEST_P(Corruption, PointersMovedOffObjectStartsAreRefused) {
  const auto words = pointerWords(original_.bytes);
  ASSERT_GT(words.size(), 20u);
  for (const Word &w : words)
    for (const std::int64_t delta : {1, 4, 8, -8}) {
      auto e = original_;
      Fixtures::setWordAt(e.bytes[w.block], w.offset,
                          wordAt(e.bytes[w.block], w.offset) + static_cast<std::uint64_t>(delta));
      EXPECT_FALSE(Fixtures::importBytes(e)) << w.block << ':' << w.offset << " by " << delta;
    }
}

TEST_P(Corruption, SwappedPointersGiveAbsentOrAWholeRegion) {
  std::mt19937_64 random(7);
  const auto words = pointerWords(original_.bytes);
  for (int t = 0; t < 200; ++t) {
    const Word a = words[random() % words.size()];
    const Word b = words[random() % words.size()];
    auto e = original_;
    const std::uint64_t wa = wordAt(e.bytes[a.block], a.offset);
    Fixtures::setWordAt(e.bytes[a.block], a.offset, wordAt(e.bytes[b.block], b.offset));
    Fixtures::setWordAt(e.bytes[b.block], b.offset, wa);
    importAndRead(e);
  }
}

TEST_P(Corruption, TruncatedBlocksAreRefused) {
  for (std::size_t b = 0; b < original_.bytes.size(); ++b)
    for (const std::size_t cut : {std::size_t{8}, std::size_t{16}, std::size_t{24}}) {
      auto e = original_;
      if (e.bytes[b].size() <= blockHeaderBytes + cut)
        continue;
      e.bytes[b].resize(e.bytes[b].size() - cut);
      Fixtures::resizeBlocksToBytes(e);
      EXPECT_FALSE(Fixtures::importBytes(e)) << b << " cut by " << cut;
      // With the header's count of used bytes cut to match as well.
      Fixtures::setWordAt(e.bytes[b], 16, e.bytes[b].size());
      importAndRead(e);
    }
}

TEST_P(Corruption, DroppedBlocksGiveAbsentOrAWholeRegion) {
  for (std::size_t b = 0; b < original_.bytes.size(); ++b) {
    auto e = original_;
    e.bytes.erase(e.bytes.begin() + static_cast<std::ptrdiff_t>(b));
    Fixtures::resizeBlocksToBytes(e);
    if (e.bytes.empty())
      EXPECT_FALSE(Fixtures::importBytes(e));
    else
      importAndRead(e);
  }
}

TEST(CorruptionOfBlocks, SwappedBlocksStillImportAlike) {
  // Blocks carry their own old places, so their order does not matter.
  const auto c = compactSized(200, true, Fixtures::payload());
  auto e = Fixtures::exportRegion(c);
  ASSERT_GT(e.bytes.size(), 2u);
  std::swap(e.bytes.front(), e.bytes.back());
  Fixtures::resizeBlocksToBytes(e);
  EXPECT_EQ(importAndRead(e), Fixtures::describe(*getCompact(c)));
}

// Block sizes: one block, and many small ones.
INSTANTIATE_TEST_SUITE_P(BlockSizes, Corruption, ::testing::Values(31268, 200));

// Forged structures in a one-block region, written through the words of the
// object at an address (an old address, as in the bytes).
template <class T> struct OneBlock {
  std::size_t offsetOf(std::uint64_t address) const { return address - wordAt(e.bytes[0], 8); }
  std::uint64_t root() const {
    return reinterpret_cast<std::uintptr_t>(e.description.serializedCompactRoot);
  }
  // The k-th pointer word of the object at address.
  std::uint64_t pointer(std::uint64_t address, std::size_t k) const {
    return wordAt(e.bytes[0], offsetOf(address) + 16 + 8 * k);
  }
  void setPointer(std::uint64_t address, std::size_t k, std::uint64_t value) {
    Fixtures::setWordAt(e.bytes[0], offsetOf(address) + 16 + 8 * k, value);
  }
  // The word counts in the header of the object at address.
  void setCounts(std::uint64_t address, std::uint32_t ptrWords, std::uint32_t rawWords) {
    const std::uint64_t counts = ptrWords | std::uint64_t{rawWords} << 32;
    Fixtures::setWordAt(e.bytes[0], offsetOf(address) + 8, counts);
  }
  auto import() const { return Fixtures::importBytes(e); }
  Exported<T> e;
};

template <class T> OneBlock<T> exportOne(const T &value) {
  OneBlock<T> b{Fixtures::exportRegion(compact(value))};
  EXPECT_EQ(b.e.bytes.size(), 1u);
  return b;
}

struct Tree {
  int value;
  std::vector<Tree> kids;
};
} // namespace
} // namespace CorruptionTest
KILN_COMPACT_RECORD(CorruptionTest::Tree, value, kids);
namespace CorruptionTest {
namespace {

TEST(ForgedStructure, APartThatIsNotSharedReachedTwiceIsRefused) {
  using Arrays = std::pair<std::vector<int>, std::vector<int>>;
  auto b = exportOne(Arrays{{1, 2}, {3}});
  b.setPointer(b.root(), 1, b.pointer(b.root(), 0));
  EXPECT_FALSE(b.import());
}

TEST(ForgedStructure, SharedTargetsMayBeReachedTwice) {
  using Refs = std::pair<std::shared_ptr<const int>, std::shared_ptr<const int>>;
  auto b = exportOne(Refs{std::make_shared<const int>(1), std::make_shared<const int>(2)});
  b.setPointer(b.root(), 1, b.pointer(b.root(), 0));
  const auto c = b.import();
  ASSERT_TRUE(c);
  EXPECT_EQ(getCompact(*c)->first(), getCompact(*c)->second());
}

TEST(ForgedStructure, AListThatLoopsIsRefused) {
  auto b = exportOne(Kiln::List<int>{1, 2, 3});
  const std::uint64_t first = b.pointer(b.root(), 0);
  const std::uint64_t third = b.pointer(b.pointer(first, 0), 0);
  ASSERT_EQ(b.pointer(third, 0), 0u);
  b.setPointer(third, 0, first);
  EXPECT_FALSE(b.import());
  b.setPointer(third, 0, third); // a cell that is its own tail
  EXPECT_FALSE(b.import());
  b.setPointer(third, 0, 0);
  EXPECT_TRUE(b.import());
}

TEST(ForgedStructure, PartsOfTheWrongShapeAreRefused) {
  // The same object size, split otherwise between pointer and plain words:
  // the first cell's link becomes plain data, the box's element a pointer.
  auto list = exportOne(Kiln::List<std::int64_t>{1, 2});
  list.setCounts(list.pointer(list.root(), 0), 0, 2);
  EXPECT_FALSE(list.import());
  auto box = exportOne(std::optional<std::int64_t>(0));
  box.setCounts(box.pointer(box.root(), 0), 1, 0);
  EXPECT_FALSE(box.import());
}

TEST(ForgedStructure, ACycleThroughPartsThatAreNotSharedIsRefused) {
  auto b = exportOne(Tree{1, {Tree{2, {}}}});
  const std::uint64_t outerKids = b.pointer(b.root(), 0);
  b.setPointer(outerKids, 0, outerKids); // the only kid's kids are the outer kids
  EXPECT_FALSE(b.import());
}

TEST(ForgedStructure, ANullWhereNoneIsAllowedIsRefused) {
  auto b = exportOne(std::make_pair(Kiln::Text(U"t"), std::optional<int>()));
  b.setPointer(b.root(), 0, 0);
  EXPECT_FALSE(b.import());
}

TEST(ForgedStructure, CodePointsBeyondUnicodeAreRefused) {
  auto b = exportOne(Kiln::Text(U"ab"));
  const std::size_t text = b.offsetOf(b.pointer(b.root(), 0));
  Fixtures::setWordAt(b.e.bytes[0], text + 16 + 8, 0x110000);
  EXPECT_FALSE(b.import());
}

// Each form of object that the import checks in its quick loop (a box of
// one pointer word, a box of several, an array of one pointer word per
// element), forged at a pointer word after the first of its object, where
// the quick loop leaves the object for the full check: each forgery is
// refused, and what a slot allows imports.
using Rows = std::vector<std::vector<std::int64_t>>;
using Shared = std::vector<std::shared_ptr<const std::int64_t>>;

TEST(ForgedStructure, ArraysOfPointersRefuseWhatTheirSlotsDoNotAllow) {
  using Forge = void (*)(OneBlock<Rows> &, std::uint64_t rows);
  const std::pair<const char *, Forge> forgeries[] = {
      {"a row reached twice",
       [](OneBlock<Rows> &b, std::uint64_t rows) { b.setPointer(rows, 2, b.pointer(rows, 0)); }},
      {"a row that is the array of rows",
       [](OneBlock<Rows> &b, std::uint64_t rows) { b.setPointer(rows, 2, rows); }},
      {"a null row", [](OneBlock<Rows> &b, std::uint64_t rows) { b.setPointer(rows, 2, 0); }},
      {"a row inside another",
       [](OneBlock<Rows> &b, std::uint64_t rows) {
         b.setPointer(rows, 2, b.pointer(rows, 1) + 16);
       }},
  };
  for (const auto &[what, forge] : forgeries) {
    SCOPED_TRACE(what);
    auto b = exportOne(Rows{{1, 2}, {3}, {}, {4, 5, 6}});
    ASSERT_TRUE(b.import());
    forge(b, b.pointer(b.root(), 0));
    EXPECT_FALSE(b.import());
  }
}

TEST(ForgedStructure, ArraysOfSharedPointersMayReachOneTargetTwice) {
  auto b = exportOne(Shared{std::make_shared<const std::int64_t>(7),
                            std::make_shared<const std::int64_t>(8),
                            std::make_shared<const std::int64_t>(9)});
  const std::uint64_t array = b.pointer(b.root(), 0);
  b.setPointer(array, 2, b.pointer(array, 0));
  const auto c = b.import();
  ASSERT_TRUE(c);
  const auto shared = *getCompact(*c);
  EXPECT_EQ(shared[2], shared[0]);
  EXPECT_EQ(*shared[1], 8);
}

TEST(ForgedStructure, BoxesOfSeveralPointersCheckEachAfterTheFirst) {
  using Texts = std::pair<Kiln::Text, std::optional<Kiln::Text>>;
  // An optional part that is absent: its pointer word is 0, as allowed.
  const auto absent = exportOne(Texts{U"a", std::nullopt}).import();
  ASSERT_TRUE(absent);
  EXPECT_EQ(getCompact(*absent)->first(), U"a");
  EXPECT_FALSE(getCompact(*absent)->second());
  auto b = exportOne(Texts{U"a", U"b"});
  b.setPointer(b.root(), 1, b.pointer(b.root(), 0)); // a text where an optional one belongs
  EXPECT_FALSE(b.import());
  b.setPointer(b.root(), 1, 0);
  EXPECT_TRUE(b.import());
}

TEST(ForgedStructure, PartsOfAnotherTypeAreRefusedWhereverTheyAre) {
  // Two pointer words swapped: each target is reached once, as the other's
  // type. In a box of several pointers, and in an array of pointers.
  auto box = exportOne(std::pair<std::vector<std::int64_t>, Kiln::Text>{{1, 2}, U"ab"});
  const std::uint64_t array = box.pointer(box.root(), 0);
  box.setPointer(box.root(), 0, box.pointer(box.root(), 1));
  box.setPointer(box.root(), 1, array);
  EXPECT_FALSE(box.import());
  auto rows = exportOne(std::pair<Rows, Kiln::Text>{{{1}, {2}, {3}}, U"ab"});
  const std::uint64_t outer = rows.pointer(rows.root(), 0);
  const std::uint64_t row = rows.pointer(outer, 2);
  rows.setPointer(outer, 2, rows.pointer(rows.root(), 1));
  rows.setPointer(rows.root(), 1, row);
  EXPECT_FALSE(rows.import());
}

TEST(ForgedStructure, ArraysOfPointersAcrossBlocks) {
  // Small blocks: the rows lie in other blocks than the array of rows.
  Rows rows;
  for (std::int64_t i = 0; i < 40; ++i)
    rows.push_back({i, -i});
  auto e = Fixtures::exportRegion(compactSized(200, false, rows));
  ASSERT_GT(e.bytes.size(), 5u);
  const auto c = Fixtures::importBytes(e);
  ASSERT_TRUE(c);
  Rows back;
  for (const auto row : *getCompact(*c))
    back.emplace_back(row.begin(), row.end());
  EXPECT_EQ(back, rows);
  // The array of rows, and the last row reached again through its first
  // element.
  std::size_t block = 0, array = 0;
  for (std::size_t i = 0; i < e.bytes.size() && array == 0; ++i)
    for (std::size_t off = blockHeaderBytes; off < e.bytes[i].size();) {
      detail::ObjectHeader h;
      std::memcpy(&h, e.bytes[i].data() + off, sizeof h);
      if (h.ptrWords == rows.size()) {
        block = i;
        array = off;
        break;
      }
      off += sizeof h + 8 * (std::size_t{h.ptrWords} + h.rawWords);
    }
  ASSERT_NE(array, 0u);
  Fixtures::setWordAt(e.bytes[block], array + 16,
                      wordAt(e.bytes[block], array + 16 + 8 * (rows.size() - 1)));
  EXPECT_FALSE(Fixtures::importBytes(e));
}

// A one-block region with an earlier root beside the root that its
// description names: the earlier root's parts are in the region, but the
// root does not reach them.
template <class T> struct TwoRoots {
  OneBlock<T> region;
  std::uint64_t earlier; // the earlier root's address
};
template <class T> TwoRoots<T> exportTwo(const T &earlier, const T &root) {
  const auto first = compact(earlier);
  const auto second = compactAdd(first, root);
  TwoRoots<T> r{OneBlock<T>{Fixtures::exportRegion(second)},
                OneBlock<T>{Fixtures::exportRegion(first)}.root()};
  EXPECT_EQ(r.region.e.bytes.size(), 1u);
  return r;
}

std::string describeTree(const View<Tree> &t) {
  std::string s = std::to_string(t.get<&Tree::value>()) + "(";
  for (const auto kid : t.get<&Tree::kids>())
    s += describeTree(kid) + " ";
  return s + ")";
}

TEST(ForgedStructure, OnlyWhatTheRootReachesIsReadAsItsType) {
  // Each forgery is refused where the root reaches it, and let be in the
  // parts of an earlier root, which need sound headers and pointers only.
  // A tree's kids are an array of elements of one pointer word (the kid's
  // kids) and one plain word (its value) each, after the count word.
  using Forge = void (*)(OneBlock<Tree> &, std::uint64_t tree);
  const std::pair<const char *, Forge> forgeries[] = {
      {"a part that is not shared reached twice",
       [](OneBlock<Tree> &b, std::uint64_t t) {
         const std::uint64_t kids = b.pointer(t, 0);
         b.setPointer(kids, 1, b.pointer(kids, 0));
       }},
      {"a cycle through parts that are not shared",
       [](OneBlock<Tree> &b, std::uint64_t t) {
         const std::uint64_t kids = b.pointer(t, 0);
         b.setPointer(kids, 0, kids); // the first kid's kids are its parent's
       }},
      {"a part of the wrong shape", // the same size, one pointer word fewer
       [](OneBlock<Tree> &b, std::uint64_t t) { b.setCounts(b.pointer(t, 0), 1, 3); }},
      {"a null where none is allowed",
       [](OneBlock<Tree> &b, std::uint64_t t) { b.setPointer(b.pointer(t, 0), 0, 0); }},
  };
  const Tree earlier{1, {Tree{2, {}}, Tree{3, {}}}}, root{4, {Tree{5, {}}, Tree{6, {}}}};
  for (const auto &[what, forge] : forgeries) {
    SCOPED_TRACE(what);
    auto inEarlier = exportTwo(earlier, root);
    forge(inEarlier.region, inEarlier.earlier);
    const auto c = inEarlier.region.import();
    ASSERT_TRUE(c);
    EXPECT_EQ(describeTree(*getCompact(*c)), "4(5() 6() )");
    auto inRoot = exportTwo(earlier, root);
    forge(inRoot.region, inRoot.region.root());
    EXPECT_FALSE(inRoot.region.import());
  }
}

TEST(ForgedStructure, AListThatLoopsOnlyInAnEarlierRootIsLetBe) {
  auto b = exportTwo(Kiln::List<int>{1, 2, 3}, Kiln::List<int>{4, 5});
  auto &r = b.region;
  const std::uint64_t first = r.pointer(b.earlier, 0);
  r.setPointer(r.pointer(r.pointer(first, 0), 0), 0, first);
  const auto c = r.import();
  ASSERT_TRUE(c);
  std::vector<int> values;
  for (const int x : *getCompact(*c))
    values.push_back(x);
  EXPECT_EQ(values, (std::vector<int>{4, 5}));
}

TEST(ForgedStructure, AListThatLoopsAcrossBlocksIsRefused) {
  // Small blocks: the list's cells lie in many blocks, and its last cell
  // links back to the first, blocks away.
  constexpr std::size_t cells = 60;
  Kiln::List<int> list;
  for (std::size_t i = 0; i < cells; ++i)
    list = cons(static_cast<int>(i), list);
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share);
    auto e = Fixtures::exportRegion(compactSized(200, share, list));
    ASSERT_GT(e.bytes.size(), 5u);
    // The block and offset of an old address.
    const auto at = [&](std::uint64_t address) {
      for (std::size_t i = 0; i < e.bytes.size(); ++i) {
        const std::uint64_t start = wordAt(e.bytes[i], 8);
        if (address >= start && address - start < e.bytes[i].size())
          return std::pair(i, static_cast<std::size_t>(address - start));
      }
      ADD_FAILURE() << "no block holds " << address;
      return std::pair<std::size_t, std::size_t>(0, 0);
    };
    const auto link = [&](std::uint64_t cell) {
      const auto [i, off] = at(cell);
      return std::pair(i, off + 16); // the cell's first pointer word
    };
    const auto [rootBlock, rootLink] =
        link(reinterpret_cast<std::uintptr_t>(e.description.serializedCompactRoot));
    const std::uint64_t first = wordAt(e.bytes[rootBlock], rootLink);
    std::uint64_t last = first;
    for (std::size_t n = 1; n < cells; ++n) {
      const auto [i, off] = link(last);
      last = wordAt(e.bytes[i], off);
    }
    const auto [i, off] = link(last);
    ASSERT_EQ(wordAt(e.bytes[i], off), 0u);
    ASSERT_NE(at(last).first, at(first).first);
    ASSERT_TRUE(Fixtures::importBytes(e));
    Fixtures::setWordAt(e.bytes[i], off, first);
    EXPECT_FALSE(Fixtures::importBytes(e));
  }
}

} // namespace

} // namespace CorruptionTest
