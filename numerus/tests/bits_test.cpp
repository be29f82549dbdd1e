// Bit tests, population counts, limb access, shifts and single-bit changes,
// including counts so large that no result could be allocated.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace BitsTest {

namespace {

using namespace NumerusTest;
using I::ArithError;
using I::ArithException;
using I::BigNat;

constexpr std::uint64_t ones = ~std::uint64_t(0);
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

template <class F> ArithError arithErrorOf(F f) {
  try {
    f();
  } catch (const ArithException &e) {
    return e.kind();
  }
  // Recorded here because the function must still return some value. The one returned, Underflow,
  // also differs from the Overflow its callers in this test program expect.
  ADD_FAILURE() << "no ArithException";
  return ArithError::Underflow;
}

struct TestBitCase {
  const char *what;
  BigNat n;
  std::int64_t i;
  bool set;
};

TEST(TestBit, ReadsTheStoredLimbs) {
  const BigNat three = limbs({0x8000000000000001, 0, 1}); // bits 0, 63 and 128
  // The negative rows use set bits on purpose: the low six bits of -1 are 63 and those of int64Min
  // are 0, so code that only masked the index would find a set bit. Index 192 is 64 * 3, the first
  // one past the three stored limbs.
  const TestBitCase cases[] = {
      {"zero at 0", limbs({}), 0, false},
      {"zero at 5", limbs({}), 5, false},
      {"one at 0", limbs({1}), 0, true},
      {"one at 1", limbs({1}), 1, false},
      {"one at -1", limbs({1}), -1, false},
      {"all ones at -1", limbs({ones}), -1, false},
      {"all ones at most negative", limbs({ones}), int64Min, false},
      {"all ones at 63", limbs({ones}), 63, true},
      {"all ones at 64 (64 x limbs)", limbs({ones}), 64, false},
      {"at 0", three, 0, true},
      {"at 63", three, 63, true},
      {"at 64", three, 64, false},
      {"at 128", three, 128, true},
      {"at 191", three, 191, false},
      {"at 192 (64 x limbs)", three, 192, false},
      {"far beyond", three, int64Max, false},
      // An unnormalised value: the zero top limb is read like any other.
      {"stored zero limb", limbs({1, 0}), 100, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(I::testBitBigNat(c.n, c.i), c.set) << c.what;
}

TEST(PopCount, CountsSetBits) {
  EXPECT_EQ(I::popCountBigNat(limbs({})), 0);
  EXPECT_EQ(I::popCountBigNat(limbs({ones})), 64);
  // 64 bits from the first limb and one from each of the others.
  EXPECT_EQ(I::popCountBigNat(limbs({ones, 0x10, 0x8000000000000000})), 66);
  // Each byte has one bit set, so a limb has 8 and 1000 limbs have 8000.
  std::vector<std::uint64_t> many(1000, 0x0101010101010101);
  EXPECT_EQ(I::popCountBigNat(limbs(many)), 8000);
}

TEST(LimbAccess, CountsAndIndexesTheStoredLimbs) {
  // The zero top limb is kept here: it counts towards the size of 3 and can be read at index 2.
  const BigNat n = limbs({7, 8, 0});
  EXPECT_EQ(I::sizeofBigNatRaw(n), 3);
  EXPECT_EQ(I::sizeofBigNatRaw(limbs({})), 0);
  EXPECT_EQ(I::indexBigNatRaw(n, 0), 7u);
  EXPECT_EQ(I::indexBigNatRaw(n, 1), 8u);
  EXPECT_EQ(I::indexBigNatRaw(n, 2), 0u);
}

TEST(LimbAccess, AnIndexOutsideTheLimbsIsAnError) {
  const BigNat n = limbs({7, 8});
  // 2 is the first index past the end. int64Min times 8 wraps to 0 in 64 bits, so a check made on
  // the byte offset would let it through as the first limb.
  for (std::int64_t i : {std::int64_t(2), std::int64_t(-1), int64Min, int64Max})
    EXPECT_THROW(I::indexBigNatRaw(n, i), Kiln::ErrorCall) << i;
  EXPECT_THROW(I::indexBigNatRaw(limbs({}), 0), Kiln::ErrorCall);
}

TEST(Shift, MovesBitsAcrossLimbs) {
  // The four bits pushed out of the full limb become a new upper limb, 0xf.
  EXPECT_EQ(I::shiftLBigNat(limbs({ones}), 4), limbs({0xfffffffffffffff0, 0xf}));
  EXPECT_EQ(I::shiftLBigNat(limbs({1}), 128), pow2(128));
  EXPECT_EQ(I::shiftLBigNat(limbs({}), 1000), limbs({}));
  // 132 = 2 * 64 + 4: two whole limbs fall away and the remaining 0x30 moves down four bits to 3.
  EXPECT_EQ(I::shiftRBigNat(limbs({0, 0, 0x30}), 132), limbs({3}));
  // The lone bit of the upper limb moves into bit 63 of the lower one and refills it, leaving a
  // single limb.
  EXPECT_EQ(I::shiftRBigNat(limbs({ones, 1}), 1), limbs({ones}));
  EXPECT_EQ(I::shiftRBigNat(limbs({5}), 64), limbs({}));
  // Results are normalised.
  EXPECT_EQ(I::isValidBigNatRaw(I::shiftRBigNat(limbs({0, 1}), 1)), 1);
  // 2^64 halved is 2^63, which fits one limb of 8 bytes; the emptied upper limb must not stay in
  // storage.
  EXPECT_EQ(I::shiftRBigNat(limbs({0, 1}), 1).raw.size(), 8u);
}

TEST(Shift, HugeCountsOverflowBeforeAllocating) {
  // A negative count is read as a word near 2^64; 2^40 bits need 2^34 limbs,
  // more than a number may have.
  for (std::int64_t n : {std::int64_t(-1), int64Min, std::int64_t(1) << 40, int64Max}) {
    EXPECT_EQ(arithErrorOf([&] { I::shiftLBigNat(limbs({1}), n); }), ArithError::Overflow) << n;
    EXPECT_EQ(arithErrorOf([&] { I::setBitBigNat(limbs({1}), n); }), ArithError::Overflow) << n;
    EXPECT_EQ(arithErrorOf([&] { I::complementBitBigNat(limbs({}), n); }), ArithError::Overflow)
        << n;
    EXPECT_EQ(arithErrorOf([&] { I::bitBigNat(n); }), ArithError::Overflow) << n;
    // Nothing to allocate: shifting everything out, clearing a bit beyond.
    EXPECT_EQ(I::shiftRBigNat(limbs({ones, ones}), n), limbs({}));
    EXPECT_EQ(I::clearBitBigNat(limbs({ones, ones}), n), limbs({ones, ones}));
  }
}

TEST(SingleBits, SetClearAndComplement) {
  EXPECT_EQ(I::bitBigNat(0), limbs({1}));
  EXPECT_EQ(I::bitBigNat(64), limbs({0, 1}));
  // 130 = 2 * 64 + 2, so the new bit is a 4 in the third limb, and the gap between is filled with
  // a zero limb.
  EXPECT_EQ(I::setBitBigNat(limbs({1}), 130), limbs({1, 0, 4}));
  EXPECT_EQ(I::setBitBigNat(limbs({1}), 0), limbs({1}));
  // Clearing the only bit of the top limb exposes a zero limb below it, and both have to go.
  EXPECT_EQ(I::clearBitBigNat(limbs({1, 0, 4}), 130), limbs({1}));
  EXPECT_EQ(I::clearBitBigNat(limbs({1, 0, 4}), 129), limbs({1, 0, 4}));
  EXPECT_EQ(I::complementBitBigNat(limbs({ones}), 63), limbs({0x7fffffffffffffff}));
  // Flipping the only set bit gives 0, which must have no limbs at all; the size check below
  // confirms it in storage.
  EXPECT_EQ(I::complementBitBigNat(limbs({0, 1}), 64), limbs({}));
  EXPECT_EQ(I::complementBitBigNat(limbs({0, 1}), 64).raw.size(), 0u);
}

} // namespace

} // namespace BitsTest
