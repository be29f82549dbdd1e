// Compact handles: making regions, adding, measuring, resizing, membership.
#include "Fixtures.hpp"

#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/MVar.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CompactTest {

namespace {

using namespace Kiln::Compact;
using Fixtures::Node;

// Reads the count off the block list that withSerializedCompact hands to its callback.
template <class T> std::size_t blockCount(const Compact<T> &c) {
  return Serialized::withSerializedCompact(
      c, [](const auto &s) { return s.serializedCompactBlockList.size(); });
}

// Nothing forces the result, so a copy that meets it has no value to take.
Kiln::Lazy<int> unevaluated() {
  return Kiln::Lazy<int>([] { return 1; });
}

// Two paths to one node.
std::pair<std::shared_ptr<const Node>, std::shared_ptr<const Node>> twoPaths() {
  auto shared = std::make_shared<const Node>(Node{7, U"shared node with a long label", {}});
  return {shared, shared};
}

TEST(Compact, CopyFailureReachesTheCallerOfEveryCopyingOperation) {
  // The ready element comes first, so the copy fails partway through the vector and not at its
  // start.
  const std::vector<Kiln::Lazy<int>> bad{Kiln::Lazy<int>::ready(1), unevaluated()};
  EXPECT_THROW(compact(bad), Kiln::ErrorCall);
  EXPECT_THROW(compactWithSharing(bad), Kiln::ErrorCall);
  EXPECT_THROW(compactSized(4096, true, bad), Kiln::ErrorCall);
  // The add operations need a sound region to start from, so that the exception can only come from
  // copying bad.
  const auto c = compact(1);
  EXPECT_THROW(compactAdd(c, bad), Kiln::ErrorCall);
  EXPECT_THROW(compactAddWithSharing(c, bad), Kiln::ErrorCall);
}

TEST(Compact, EvaluatedLazyIsCopiedAndAFailedOneIsRefused) {
  const auto c = compact(std::vector<Kiln::Lazy<int>>{Kiln::Lazy<int>::ready(5)});
  // From the inside out: the root's array, its element 0, then the value of that Lazy.
  EXPECT_EQ(*(*getCompact(c))[0], 5);
  const Kiln::Lazy<int> failed([]() -> int { throw Kiln::ErrorCall("boom"); });
  // Forcing runs the function, so the Lazy has been tried and has failed, unlike one that was
  // never forced. compact must refuse it with the same "not evaluated" message and not pass on
  // "boom".
  EXPECT_THROW(failed.force(), Kiln::ErrorCall);
  try {
    compact(failed);
    FAIL() << "a failed Lazy was copied";
  } catch (const Kiln::ErrorCall &e) {
    EXPECT_NE(e.message().find("not evaluated"), std::string::npos) << e.message();
  }
}

// compactAdd copies into the region of the handle it is given. Both handles therefore share region
// and lock, each finds the other's root in its region, and only their roots differ.
TEST(Compact, AddGivesANewRootAndTheOldHandleKeepsItsOwn) {
  const auto first = compact(Kiln::Text(U"first"));
  const auto second = compactAdd(first, std::int64_t{99});
  EXPECT_EQ(*getCompact(first), U"first");
  EXPECT_EQ(*getCompact(second), 99);
  EXPECT_TRUE(second.region == first.region);
  EXPECT_TRUE(second.lock == first.lock);
  EXPECT_TRUE(inCompact(first, getCompact(second)));
  EXPECT_TRUE(inCompact(second, getCompact(first)));
}

TEST(Compact, SizedFlagChoosesTheCopy) {
  const auto paths = twoPaths();
  const auto plain = compactSized(4096, false, paths);
  const auto shared = compactSized(4096, true, paths);
  // Both halves have equal content in either copy, so these comparisons can only tell whether they
  // are one node or two.
  EXPECT_NE(getCompact(plain)->first(), getCompact(plain)->second());
  EXPECT_EQ(getCompact(shared)->first(), getCompact(shared)->second());
}

TEST(Compact, SharingCopiesASharedNodeOnceAndTakesLessRoom) {
  // The long label makes the second copy of the node cost visibly more room, which the size
  // comparison at the end relies on.
  const auto paths = twoPaths();
  const auto plain = compact(paths);
  const auto shared = compactWithSharing(paths);
  const auto p = *getCompact(plain);
  const auto s = *getCompact(shared);
  EXPECT_NE(p.first(), p.second());
  EXPECT_EQ(s.first(), s.second());
  EXPECT_EQ(p.second()->get<&Node::label>(), U"shared node with a long label");
  EXPECT_LT(compactSize(shared), compactSize(plain));
}

// Sharing goes by the identity of the original, not by equal content: the two lists have one tail
// object between them, and the tuple holds one Lazy twice plus a separate one with the same text.
TEST(Compact, SharingKeepsSharedListTailsAndLazyValues) {
  const Kiln::List<int> tail{3, 4, 5};
  const auto lists = std::make_pair(cons(1, tail), cons(2, tail));
  const auto sharedCopy = compactWithSharing(lists);
  const auto s = *getCompact(sharedCopy);
  EXPECT_TRUE(s.first().tail().sharesWith(s.second().tail()));
  // Without sharing each list gets a tail of its own, but its elements must still read back whole.
  const auto plainCopy = compact(lists);
  const auto p = *getCompact(plainCopy);
  EXPECT_FALSE(p.first().tail().sharesWith(p.second().tail()));
  EXPECT_EQ(std::vector<int>(p.second().begin(), p.second().end()), (std::vector<int>{2, 3, 4, 5}));

  const auto lazy = Kiln::Lazy<Kiln::Text>::ready(U"once");
  const auto lazies = std::make_tuple(lazy, lazy, Kiln::Lazy<Kiln::Text>::ready(U"once"));
  const auto lazyCopy = compactWithSharing(lazies);
  const auto l = *getCompact(lazyCopy);
  EXPECT_EQ(get<0>(l), get<1>(l));
  // The third Lazy also holds "once" but was made separately, so it stays a separate object in the
  // copy.
  EXPECT_NE(get<0>(l), get<2>(l));
}

// A cycle through shared_ptr (made before the nodes are handed out as
// const): with sharing the copy ends and keeps the cycle.
struct Ring {
  int value;
  std::shared_ptr<const Ring> next;
};
} // namespace
} // namespace CompactTest
// The macro is used at global scope, so both namespaces are closed around it and reopened below.
// CompactTest::Ring still names the type inside the unnamed namespace.
KILN_COMPACT_RECORD(CompactTest::Ring, value, next);
namespace CompactTest {
namespace {

TEST(Compact, SharingCopiesACycleOnce) {
  // The nodes are made non-const so that a can be linked to b once b exists; the links themselves
  // point to const.
  auto a = std::make_shared<Ring>(Ring{1, nullptr});
  auto b = std::make_shared<Ring>(Ring{2, a});
  a->next = b;
  const std::shared_ptr<const Ring> start = a;
  const auto c = compactWithSharing(start);
  a->next.reset(); // break the cycle of the originals
  const auto first = *getCompact(c);
  ASSERT_TRUE(first);
  const auto second = first->get<&Ring::next>();
  EXPECT_EQ(second->get<&Ring::value>(), 2);
  // Two steps from the first node lead back to that same node, so the copy has two nodes and not
  // an unrolled chain.
  EXPECT_EQ(second->get<&Ring::next>(), first);
}

TEST(Compact, SizedRejectsANegativeSizeAndReportsAnImpossibleOne) {
  try {
    compactSized(-1, false, 1);
    FAIL() << "a negative size was accepted";
  } catch (const Kiln::ErrorCall &e) {
    EXPECT_EQ(e.message(), "compactSized: negative block size");
  }
  try {
    // 2^62 is positive in 64 signed bits, so it passes the sign check and fails only when the
    // block is to be allocated, hence an IOError here and an ErrorCall above.
    compactSized(std::int64_t{1} << 62, false, 1);
    FAIL() << "a block of 2^62 bytes was made";
  } catch (const Kiln::IOError &e) {
    EXPECT_EQ(e.kind, Kiln::IOErrorType::ResourceExhausted);
  }
}

// A regular block is never smaller than its header, so size 0 gives a first block with no room for
// objects. An object that doesn't fit a regular block gets one made to its measure, which is why
// more than one block is expected.
TEST(Compact, TinyBlockSizesStillHoldEveryObject) {
  for (const std::int64_t size : {0, 1, 8, 33}) {
    const auto c = compactSized(size, false, Fixtures::sample());
    EXPECT_EQ(getCompact(c)->get<&Fixtures::Sample::name>(), Fixtures::sample().name) << size;
    EXPECT_GT(blockCount(c), 1u) << size;
  }
}

// Membership depends on where a value lies, not on its type or content: equal samples in two
// regions belong to one each, and a TextView over an ordinary text belongs to none.
TEST(Compact, MembershipOfRootsViewsAndOtherValues) {
  const auto c = compact(Fixtures::sample());
  const auto other = compact(Fixtures::sample());
  const auto root = getCompact(c);
  const auto v = *root;
  EXPECT_TRUE(inCompact(c, root));
  EXPECT_TRUE(isCompact(root));
  EXPECT_TRUE(inCompact(c, v));
  EXPECT_TRUE(inCompact(c, v.get<&Fixtures::Sample::name>()));
  EXPECT_TRUE(inCompact(c, v.get<&Fixtures::Sample::points>()));
  EXPECT_TRUE(inCompact(c, v.get<&Fixtures::Sample::words>()));
  EXPECT_TRUE(isCompact(v.get<&Fixtures::Sample::bytes>()));
  EXPECT_FALSE(inCompact(c, getCompact(other)));
  EXPECT_FALSE(inCompact(other, v.get<&Fixtures::Sample::name>()));
  const Fixtures::Sample original = Fixtures::sample();
  EXPECT_FALSE(inCompact(c, original));
  EXPECT_FALSE(isCompact(original));
  EXPECT_FALSE(isCompact(original.name));
  EXPECT_FALSE(isCompact(Kiln::TextView(original.name)));
  // A default Ref refers to no object, and a null address is in no region.
  EXPECT_FALSE(isCompact(Ref<int>()));
}

// The elements alone take 10000 * 8 = 80000 bytes. Their block doesn't become the current one, so
// the small text added later still fits in the first block and the count stays at 2.
TEST(Compact, ObjectLargerThanABlockGetsABlockOfItsOwn) {
  std::vector<std::int64_t> big(10000);
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::int64_t>(i * i);
  const auto c = compactAdd(compact(1), big);
  ASSERT_EQ(blockCount(c), 2u);
  const auto v = *getCompact(c);
  ASSERT_EQ(v.size(), big.size());
  EXPECT_EQ(v[9999], 9999 * 9999);
  EXPECT_GE(compactSize(c), big.size() * 8);
  // Small objects still go to the first block.
  const auto more = compactAdd(c, Kiln::Text(U"small"));
  EXPECT_EQ(blockCount(more), 2u);
  EXPECT_EQ(*getCompact(more), U"small");
}

// Two chunks need over 1600 bytes, so a 1024-byte block holds one at most and 40 chunks need at
// least 40 blocks. After the resize the first block keeps its 1024 bytes, and a single second
// block of 2^20 bytes takes the roughly 32000 bytes that remain.
TEST(Compact, ResizeSetsTheSizeOfTheNextBlocks) {
  const std::vector<std::int64_t> chunk(100); // about 800 bytes each
  const auto fill = [&](const Compact<int> &c, int times) {
    // The returned handles are dropped, but the copies stay in the region that c keeps alive.
    for (int i = 0; i < times; ++i)
      compactAdd(c, chunk);
  };
  const auto small = compactSized(1024, false, 0);
  fill(small, 40);
  EXPECT_GE(blockCount(small), 40u);

  const auto resized = compactSized(1024, false, 0);
  compactResize(resized, 1 << 20);
  fill(resized, 40);
  EXPECT_EQ(blockCount(resized), 2u);
}

TEST(Compact, SizeCountsWhatIsAdded) {
  const auto c = compact(0);
  const std::uint64_t before = compactSize(c);
  compactAdd(c, Kiln::Text(1000, U'x'));
  // 1000 characters of 4 bytes each. The old handle sees the growth because the size is that of
  // the whole region, not of what its root reaches.
  EXPECT_GE(compactSize(c), before + 4000);
}

// An operation uses the lock stored in the handle and passes it on to the handle it returns.
// mkCompact makes a new lock for the same region, so the sizes agree while the locks differ.
TEST(Compact, HandleBuiltFromItsFieldsUsesThem) {
  const auto c = compact(Kiln::Text(U"root"));
  const auto lock = Kiln::newMVar(Kiln::unit);
  const Compact<Kiln::Text> built{c.region, c.root, lock};
  EXPECT_EQ(*getCompact(built), U"root");
  const auto added = compactAdd(built, 5);
  EXPECT_TRUE(added.lock == lock);
  const auto made = mkCompact(c.region, c.root);
  EXPECT_FALSE(made.lock == c.lock);
  EXPECT_EQ(compactSize(made), compactSize(c));
}

} // namespace

} // namespace CompactTest
