// Serialized regions: export, import through a filler and from byte
// strings, and refusal of descriptions and bytes that do not fit.
#include "Describe.hpp"
#include "Export.hpp"

#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace SerializedTest {

namespace {

using namespace Kiln::Compact;
using namespace Kiln::Compact::Serialized;
using Fixtures::Payload;

std::string describeRoot(const Compact<Payload> &c) {
  return Fixtures::describe(*getCompact(c));
}

TEST(Serialized, DescriptionListsTheBlocksAndTheRoot) {
  const auto c = compactSized(512, true, Fixtures::payload());
  // Everything needed is copied out as a tuple while the lock is held. The comparison with
  // compactSize has to come afterwards, because that call raises when the holder of the lock makes
  // it.
  const auto [total, root, count] =
      withSerializedCompact(c, [](const SerializedCompact<Payload> &s) {
        std::uint64_t sum = 0;
        for (const auto &b : serializedCompactBlockList(s))
          sum += b.second;
        return std::make_tuple(sum, serializedCompactRoot(s), serializedCompactBlockList(s).size());
      });
  EXPECT_EQ(total, compactSize(c));
  EXPECT_EQ(root, getCompact(c).address());
  EXPECT_GT(count, 2u);
}

TEST(Serialized, OneBlockRoundTrip) {
  const auto c = compactWithSharing(Fixtures::payload());
  const auto e = Fixtures::exportRegion(c);
  ASSERT_EQ(e.description.serializedCompactBlockList.size(), 1u);
  EXPECT_EQ(e.description.serializedCompactBlockList[0].second, compactSize(c));
  const auto imported = Fixtures::importBytes(e);
  ASSERT_TRUE(imported);
  EXPECT_EQ(describeRoot(*imported), describeRoot(c));
  // Both regions are alive here, so equal addresses would mean the import gave back the source.
  // The membership checks below confirm that the new root belongs to the new region alone.
  EXPECT_NE(getCompact(*imported).address(), getCompact(c).address());
  EXPECT_TRUE(inCompact(*imported, getCompact(*imported)));
  EXPECT_FALSE(inCompact(c, getCompact(*imported)));
}

TEST(Serialized, ManyBlockRoundTripThenAddAndAgain) {
  for (const bool share : {false, true}) {
    const auto c = compactSized(256, share, Fixtures::payload());
    const auto e = Fixtures::exportRegion(c);
    ASSERT_GT(e.bytes.size(), 5u);
    const auto imported = Fixtures::importBytes(e);
    ASSERT_TRUE(imported);
    EXPECT_EQ(describeRoot(*imported), describeRoot(c));

    // The reference for an add is a plain compact, also when the region itself was made with
    // sharing: compactAdd does not keep sharing. Comparing with describeRoot(c) would not fit the
    // sharing case.
    const std::string unshared = describeRoot(compact(Fixtures::payload()));
    const auto added = compactAdd(*imported, Fixtures::payload());
    EXPECT_EQ(describeRoot(added), unshared);
    // Exports a region that was itself imported and then extended, so its blocks are part imported
    // and part newly added.
    const auto again = Fixtures::importBytes(Fixtures::exportRegion(added));
    ASSERT_TRUE(again);
    EXPECT_EQ(describeRoot(*again), unshared);
  }
}

TEST(Serialized, FillerIsCalledForEachBlockInOrder) {
  const auto e = Fixtures::exportRegion(compactSized(300, false, Fixtures::payload()));
  std::vector<std::uint64_t> sizes;
  const auto imported = importCompact(e.description, [&](void *block, std::uint64_t size) {
    // The number of sizes recorded so far is the index of the block being filled, so the size is
    // pushed only after the copy. A block out of order would be caught by the size check when its
    // size differs.
    const std::string &bytes = e.bytes[sizes.size()];
    ASSERT_EQ(size, bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    sizes.push_back(size);
  });
  ASSERT_TRUE(imported);
  std::vector<std::uint64_t> expected;
  for (const auto &b : e.description.serializedCompactBlockList)
    expected.push_back(b.second);
  EXPECT_EQ(sizes, expected);
}

// The region whose blocks the fillers below write, and the next block.
const Fixtures::Exported<Payload> *source = nullptr;
// Free functions cannot capture, so the fillers share this position and source. Set it to 0 before
// each import, and keep the exported region alive as long as source points to it.
std::size_t nextBlock = 0;

void fillFromSource(void *block, std::uint64_t size) {
  // at() throws if a filler is called more often than there are blocks, instead of reading past
  // the vector.
  std::memcpy(block, source->bytes.at(nextBlock).data(), static_cast<std::size_t>(size));
  ++nextBlock;
}
// Its result is of no use to the import. It is here to show that a filler need not return void.
int fillAndReturn(void *block, std::uint64_t size) {
  fillFromSource(block, size);
  return 1;
}
struct ConstFiller {
  void operator()(void *block, std::uint64_t size) const { fillFromSource(block, size); }
};
// Its call operator is not const, so it can be used only if the import keeps the caller's object
// non-const. The count shows whether that very object was called.
struct CountingFiller {
  int calls = 0;
  void operator()(void *block, std::uint64_t size) {
    ++calls;
    fillFromSource(block, size);
  }
};
struct FillerWithoutAddress {
  void operator()(void *block, std::uint64_t size) const { fillFromSource(block, size); }
  // With the operator deleted, an import that took the filler's address with a plain & would not
  // compile, so this case is tested mostly by building.
  void operator&() const = delete;
};

TEST(Serialized, AnyCallableTheCallerCanCallFills) {
  const auto c = compactSized(300, true, Fixtures::payload());
  const auto e = Fixtures::exportRegion(c);
  source = &e;
  const auto lambda = [](void *block, std::uint64_t size) { fillFromSource(block, size); };
  auto mutableLambda = [n = 0](void *block, std::uint64_t size) mutable {
    ++n;
    fillFromSource(block, size);
  };
  const ConstFiller constObject;
  CountingFiller object;
  void (*const pointer)(void *, std::uint64_t) = fillFromSource;
  const std::function<void(void *, std::uint64_t)> constFunction = fillFromSource;
  std::function<void(void *, std::uint64_t)> function = fillFromSource;
  const FillerWithoutAddress withoutAddress;
  using Import = std::function<std::optional<Compact<Payload>>()>;
  const auto &d = e.description;
  // Each entry wraps one way of passing a filler, by value category, constness or kind of
  // callable, behind a common signature. The fillers are captured by reference, so they must
  // outlive the loop below.
  const std::pair<const char *, Import> kinds[] = {
      {"const lambda", [&] { return importCompact(d, lambda); }},
      {"lambda rvalue",
       [&] {
         return importCompact(d,
                              [](void *block, std::uint64_t size) { fillFromSource(block, size); });
       }},
      {"mutable lambda", [&] { return importCompact(d, mutableLambda); }},
      {"mutable lambda rvalue", [&] { return importCompact(d, std::move(mutableLambda)); }},
      {"const object", [&] { return importCompact(d, constObject); }},
      {"const object rvalue", [&] { return importCompact(d, std::move(constObject)); }},
      {"object with a non-const call", [&] { return importCompact(d, object); }},
      {"object rvalue", [&] { return importCompact(d, CountingFiller{}); }},
      {"function", [&] { return importCompact(d, fillFromSource); }},
      {"function pointer", [&] { return importCompact(d, pointer); }},
      {"function pointer rvalue", [&] { return importCompact(d, &fillFromSource); }},
      {"const std::function", [&] { return importCompact(d, constFunction); }},
      {"std::function", [&] { return importCompact(d, function); }},
      {"returning a value", [&] { return importCompact(d, fillAndReturn); }},
      {"object without operator&", [&] { return importCompact(d, withoutAddress); }},
  };
  for (const auto &[what, import] : kinds) {
    // Every kind starts again at the first block. Without this the second import would ask for a
    // block past the end and at() would throw.
    nextBlock = 0;
    const auto imported = import();
    ASSERT_TRUE(imported) << what;
    EXPECT_EQ(describeRoot(*imported), describeRoot(c)) << what;
    EXPECT_EQ(nextBlock, e.bytes.size()) << what;
  }
  // Only the entry that passes object as an lvalue adds to this count, once per block. A count of
  // 0 would mean that the import had called a copy.
  EXPECT_EQ(object.calls, static_cast<int>(e.bytes.size()));
}

TEST(Serialized, EmptyBlockListIsAbsentWithoutCallingTheFiller) {
  // A description with no blocks has no place for a root, so both import forms give an absent
  // result rather than raise.
  const SerializedCompact<Payload> empty{{}, nullptr};
  int calls = 0;
  EXPECT_FALSE(importCompact(empty, [&](void *, std::uint64_t) { ++calls; }));
  EXPECT_FALSE(importCompactByteStrings(empty, {}));
  EXPECT_EQ(calls, 0);
}

TEST(Serialized, ByteStringsThatDoNotMatchTheBlocksAreAbsent) {
  const auto e = Fixtures::exportRegion(compactSized(300, false, Fixtures::payload()));
  // The cases below change the second string, and dropping one must still leave others to import.
  ASSERT_GT(e.bytes.size(), 2u);
  struct Case {
    const char *what;
    void (*change)(std::vector<std::string> &);
  };
  const Case cases[] = {
      {"one fewer", [](auto &b) { b.pop_back(); }},
      {"one more", [](auto &b) { b.push_back(b.back()); }},
      {"none", [](auto &b) { b.clear(); }},
      {"one byte longer", [](auto &b) { b[1].push_back('\0'); }},
      {"one word shorter", [](auto &b) { b[1].resize(b[1].size() - 8); }},
  };
  for (const auto &c : cases) {
    // Each case damages a fresh copy, so no case is refused on account of an earlier one.
    auto bytes = e.bytes;
    c.change(bytes);
    EXPECT_FALSE(importCompactByteStrings(e.description, bytes)) << c.what;
  }
}

TEST(Serialized, FillerExceptionPassesOut) {
  const auto e = Fixtures::exportRegion(compactSized(300, false, Fixtures::payload()));
  int calls = 0;
  EXPECT_THROW(importCompact(e.description,
                             [&](void *block, std::uint64_t size) {
                               // The first call fills block 0 properly and the second throws. The
                               // final count of 2 shows that the exception ended the import and no
                               // later block was asked for.
                               if (++calls == 2)
                                 throw std::runtime_error("filler");
                               std::memcpy(block, e.bytes[0].data(), size);
                             }),
               std::runtime_error);
  EXPECT_EQ(calls, 2);
}

// Two records of one C++ layout, described apart.
struct Celsius {
  double degrees;
};
struct Fahrenheit {
  double degrees;
};
} // namespace
} // namespace SerializedTest
KILN_COMPACT_RECORD(SerializedTest::Celsius, degrees);
KILN_COMPACT_RECORD(SerializedTest::Fahrenheit, degrees);
namespace SerializedTest {
namespace {

// Changes only the type the description claims. The block list and the root stay as they were, so
// any refusal comes from the type.
template <class To, class From> SerializedCompact<To> retyped(const SerializedCompact<From> &s) {
  return {s.serializedCompactBlockList, s.serializedCompactRoot};
}

TEST(Serialized, RootOfAnotherTypeIsAbsent) {
  const auto e = Fixtures::exportRegion(compact(Celsius{21.5}));
  // Shows first that the bytes import under their true type. Without it the refusals below could
  // have some other cause.
  EXPECT_TRUE(importCompactByteStrings(e.description, e.bytes));
  EXPECT_FALSE(importCompactByteStrings(retyped<Fahrenheit>(e.description), e.bytes));
  // The record holds nothing but one double, yet the root has to match as a record, not merely by
  // the value at its address.
  EXPECT_FALSE(importCompactByteStrings(retyped<double>(e.description), e.bytes));
  EXPECT_FALSE(importCompactByteStrings(retyped<std::vector<Celsius>>(e.description), e.bytes));
  // The same holds deep inside: a vector of one record read as the other.
  const auto v = Fixtures::exportRegion(compact(std::vector<Celsius>{{1}, {2}}));
  EXPECT_FALSE(importCompactByteStrings(retyped<std::vector<Fahrenheit>>(v.description), v.bytes));
}

TEST(Serialized, BadDescriptionsAreAbsent) {
  const auto c = compactSized(300, true, Fixtures::payload());
  const auto e = Fixtures::exportRegion(c);
  const auto root = reinterpret_cast<std::uintptr_t>(e.description.serializedCompactRoot);
  const auto firstBlock =
      reinterpret_cast<std::uintptr_t>(e.description.serializedCompactBlockList[0].first);
  // Holds sizes that are too small as well as huge ones. The header has words at offsets 0, 8, 16
  // and 24, which makes 32 bytes: 8 cannot hold it, 31 is one byte short, and 33 has room but is
  // not a whole number of words.
  const std::uint64_t huge[] = {0,
                                8,
                                31,
                                33,
                                std::uint64_t{1} << 38,
                                std::uint64_t{1} << 63,
                                std::numeric_limits<std::uint64_t>::max()};
  for (const std::uint64_t size : huge) {
    auto d = e.description;
    // Only the second block's size is spoiled, so the first entry is still valid when the import
    // reads the list.
    d.serializedCompactBlockList[1].second = size;
    int calls = 0;
    EXPECT_FALSE(importCompact(d, [&](void *block, std::uint64_t n) {
      const std::string &b = e.bytes[calls++];
      // The smaller of the two sizes keeps the copy inside both buffers, even if a spoiled size
      // were to reach the filler.
      std::memcpy(block, b.data(), std::min<std::uint64_t>(n, b.size()));
    })) << size;
    // At most the first block may be filled. A second call would mean that the bad size had been
    // accepted and memory handed out for it.
    EXPECT_LE(calls, 1) << "filled beyond a refused size " << size;
  }
  // Covers a null root, addresses near the true root, one that is not word aligned, and the start
  // of a block's header. The last, 2^64 - 8, makes the sum wrap to 0 when 8 is added, so a range
  // check by plain addition would be misled.
  const std::uintptr_t roots[] = {0,
                                  8,
                                  root + 8,
                                  root + 1,
                                  root - 8,
                                  firstBlock,
                                  std::numeric_limits<std::uintptr_t>::max() - 7};
  for (const std::uintptr_t r : roots) {
    auto d = e.description;
    d.serializedCompactRoot = reinterpret_cast<const void *>(r);
    EXPECT_FALSE(importCompactByteStrings(d, e.bytes)) << r - root;
  }
}

TEST(Serialized, BadBlockHeadersAreAbsent) {
  const auto e = Fixtures::exportRegion(compactSized(300, false, Fixtures::payload()));
  struct Case {
    const char *what;
    std::size_t offset; // of a word in the second block's header
    std::uint64_t value;
  };
  // The word at offset 8 is the address the block had when it was exported. Adding 4 breaks its
  // alignment, and using the first block's word makes two blocks claim one place.
  const std::uint64_t self = Fixtures::wordAt(e.bytes[1], 8);
  const Case cases[] = {
      {"layout of another build", 0, Fixtures::wordAt(e.bytes[1], 0) + 1},
      {"place that wraps around", 8, std::numeric_limits<std::uint64_t>::max() - 64},
      {"place not aligned", 8, self + 4},
      {"place at zero", 8, 0},
      {"place of the first block", 8, Fixtures::wordAt(e.bytes[0], 8)},
      {"used beyond the block", 16, e.bytes[1].size() + 8},
      {"used short of the block", 16, e.bytes[1].size() - 8},
      {"reserved word set", 24, 1},
  };
  for (const auto &c : cases) {
    // One header word is changed in an otherwise good export, and the string lengths stay the
    // same, so a refusal cannot come from the size comparison.
    auto bytes = e.bytes;
    Fixtures::setWordAt(bytes[1], c.offset, c.value);
    EXPECT_FALSE(importCompactByteStrings(e.description, bytes)) << c.what;
  }
  // One block given twice: the two copies claim the same old place.
  auto twice = e;
  twice.bytes.push_back(twice.bytes[1]);
  // Brings the description's block list in line with the extra string. Without this the import
  // would be refused for the mismatched count and never get as far as the clash of places.
  Fixtures::resizeBlocksToBytes(twice);
  EXPECT_FALSE(Fixtures::importBytes(twice));
}

} // namespace

} // namespace SerializedTest
