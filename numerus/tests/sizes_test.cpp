// Sizes in a base: exact in every base, zero for zero, the failure for bases
// 0 and 1.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SizesTest {

namespace {

using namespace NumerusTest;
using I::BigNat;

constexpr std::uint64_t ones = ~std::uint64_t(0);
// Just over 2^32, so its square exceeds 2^64 and any single word has at most two digits in it.
constexpr std::uint64_t bigBase = (std::uint64_t(1) << 32) + 15;

// Checks base^(s-1) <= n < base^s with GMP, independently of numerus.
void expectExactDigits(const BigNat &n, std::uint64_t base, std::uint64_t s) {
  mpz_t z, low, high;
  mpz_init(z);
  // Least significant limb first, eight bytes each, in the machine's byte order. The count is in
  // whole limbs, so stray bytes would be left out.
  mpz_import(z, n.raw.size() / 8, -1, 8, 0, 0, n.raw.data());
  mpz_init(low);
  mpz_init(high);
  // Needs s >= 1, so n must not be zero: with s = 0 the unsigned s - 1 would wrap to a huge
  // exponent.
  mpz_ui_pow_ui(low, base, s - 1);
  mpz_ui_pow_ui(high, base, s);
  EXPECT_LE(mpz_cmp(low, z), 0) << "base " << base << " digits " << s;
  EXPECT_LT(mpz_cmp(z, high), 0) << "base " << base << " digits " << s;
  mpz_clears(z, low, high, nullptr);
}

struct SizeCase {
  BigNat n;
  std::uint64_t base;
  std::uint64_t digits;
};

TEST(SizeInBase, CountsDigits) {
  // Many rows sit next to a power of the base, where a digit is gained. In base B = 2^64 - 1, the
  // value 2^128 - 1 is B^2 + 2B, written "120", hence three digits. 2^199 in base 8 is 2 * 8^66,
  // hence 67.
  const SizeCase cases[] = {
      {limbs({}), 2, 0},
      {limbs({}), 3, 0},
      {limbs({}), ones, 0},
      {limbs({1}), 2, 1},
      {limbs({1}), ones, 1},
      {limbs({ones}), 2, 64},
      {limbs({ones}), 3, 41},
      {limbs({ones}), 10, 20},
      {limbs({ones}), 16, 16},
      {limbs({ones}), bigBase, 2},
      {limbs({ones}), ones, 2}, // the base itself: "10"
      {limbs({0, 1}), ones, 2}, // 2^64 = (2^64-1) + 1
      {limbs({ones, ones}), ones, 3},
      {limbs({1, 1}), ones, 2},
      {nat("9999999999999999999999999999999999999999"), 10, 40},
      {nat("10000000000000000000000000000000000000000"), 10, 41},
      {nat("1000000000000000000000000000000000000000"), 10, 40},
      // 3^81 - 1 and 3^81.
      {nat("443426488243037769948249630619149892802"), 3, 81},
      {nat("443426488243037769948249630619149892803"), 3, 82},
      {pow2(200), 256, 26},
      {pow2(199), 256, 25},
      {pow2(199), 8, 67},
  };
  for (const auto &c : cases)
    EXPECT_EQ(I::sizeInBaseBigNat(c.n, c.base), c.digits) << decimal(c.n) << " in base " << c.base;
}

TEST(SizeInBase, IsExactAroundPowersOfLargeBases) {
  // base^k - 1, base^k and base^k + 1, where an estimate from the bit length
  // alone is most likely to be one off.
  for (std::uint64_t base : {std::uint64_t(3), std::uint64_t(10), bigBase, ones - 1, ones}) {
    for (unsigned k : {2u, 7u, 31u}) {
      mpz_t p;
      mpz_init(p);
      mpz_ui_pow_ui(p, base, k);
      for (int delta : {-1, 0, 1}) {
        mpz_t q;
        mpz_init(q);
        // GMP's _ui calls take an unsigned operand, so the step down needs a subtraction of its
        // own.
        if (delta < 0)
          mpz_sub_ui(q, p, 1);
        else
          mpz_add_ui(q, p, static_cast<unsigned long>(delta));
        // The limbs are copied out before q is cleared, as the pointer GMP returns belongs to q.
        const std::vector<std::uint64_t> ls(mpz_limbs_read(q), mpz_limbs_read(q) + mpz_size(q));
        mpz_clear(q);
        // base^k is a 1 followed by k zeros, one digit more than base^k - 1. With base 10 and k =
        // 2, the numbers 99, 100 and 101 have 2, 3 and 3 digits.
        const std::uint64_t expected = delta < 0 ? k : k + 1;
        EXPECT_EQ(I::sizeInBaseBigNat(limbs(ls), base), expected)
            << base << "^" << k << " + " << delta;
      }
      mpz_clear(p);
    }
  }
}

TEST(SizeInBase, ThousandLimbValuesInEveryKindOfBase) {
  std::vector<std::uint64_t> ls(1000);
  for (std::size_t i = 0; i < ls.size(); ++i)
    ls[i] = 0x9e3779b97f4a7c15 * (i + 1);
  const BigNat n = limbs(ls);
  for (std::uint64_t base :
       {std::uint64_t(2), std::uint64_t(3), std::uint64_t(10), std::uint64_t(256), bigBase, ones})
    expectExactDigits(n, base, I::sizeInBaseBigNat(n, base));
  // In base 2 the digit count is the bit length: 64 * 1000 less the leading zeros of the top limb.
  // __builtin_clzll is undefined for 0, so that limb must be nonzero.
  EXPECT_EQ(I::sizeInBaseBigNat(n, 2), 64000u - static_cast<unsigned>(__builtin_clzll(ls.back())));
}

TEST(SizeInBase, BasesZeroAndOneFail) {
  for (std::uint64_t base : {std::uint64_t(0), std::uint64_t(1)}) {
    // The base is checked before the value: zero fails here too, although it has no digits in the
    // bases that are allowed.
    EXPECT_THROW(I::sizeInBaseBigNat(limbs({}), base), Kiln::ErrorCall);
    EXPECT_THROW(I::sizeInBaseBigNat(limbs({5}), base), Kiln::ErrorCall);
    EXPECT_THROW(I::sizeInBaseInteger(integer("-5"), base), Kiln::ErrorCall);
  }
}

TEST(SizeInBase, AZeroStoredWithZeroLimbsHasNoDigits) {
  // The list runs from one to five limbs, so zeros held in the object and in a block are both
  // tried.
  for (const BigNat &zero : {limbs({0}), limbs({0, 0, 0}), limbs({0, 0, 0, 0, 0})})
    for (std::uint64_t base : {std::uint64_t(2), std::uint64_t(10), ones}) {
      EXPECT_EQ(I::sizeInBaseBigNat(zero, base), 0u) << zero.raw.size() << " bytes, base " << base;
      EXPECT_EQ(I::sizeInBaseInteger(I::JpRaw(zero), base), 0u);
    }
  EXPECT_THROW(I::sizeInBaseBigNat(limbs({0}), 1), Kiln::ErrorCall);
}

TEST(SizeInBaseWord, ZeroHasNoDigitsInAnyBase) {
  // Unlike the BigNat form, the word form answers 0 for a zero word before the base matters, so
  // bases 0 and 1 do not fail here.
  for (std::uint64_t base : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(2), ones})
    EXPECT_EQ(I::sizeInBaseWordRaw(0, base), 0u) << base;
}

TEST(SizeInBaseWord, CountsDigitsOfAWord) {
  struct Case {
    std::uint64_t w, base, digits;
  };
  // The step from one digit to two is tried on both sides: bigBase - 1 is the largest single
  // digit, and bigBase itself is written "10".
  const Case cases[] = {
      {1, 2, 1},
      {255, 2, 8},
      {256, 2, 9},
      {ones, 2, 64},
      {ones, 3, 41},
      {ones, 10, 20},
      {9, 10, 1},
      {10, 10, 2},
      {ones, bigBase, 2},
      {bigBase - 1, bigBase, 1},
      {bigBase, bigBase, 2},
      {ones, ones, 2},
      {ones - 1, ones, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(I::sizeInBaseWordRaw(c.w, c.base), c.digits) << c.w << " in base " << c.base;
}

TEST(SizeInBaseWord, ANonZeroWordInBaseZeroOrOneFails) {
  // Defined as the layer's failure rather than a loop that never ends.
  EXPECT_THROW(I::sizeInBaseWordRaw(5, 0), Kiln::ErrorCall);
  EXPECT_THROW(I::sizeInBaseWordRaw(5, 1), Kiln::ErrorCall);
}

TEST(SizeInBaseInteger, CountsDigitsOfTheMagnitude) {
  EXPECT_EQ(I::sizeInBaseInteger(integer("0"), 10), 0u);
  EXPECT_EQ(I::sizeInBaseInteger(integer("-999"), 10), 3u);
  EXPECT_EQ(I::sizeInBaseInteger(integer("1000"), 10), 4u);
  // The magnitude is 2^63, which a signed 64-bit integer cannot hold; in base 2 it is a 1 and 63
  // zeros, so 64 digits.
  EXPECT_EQ(I::sizeInBaseInteger(I::SRaw(std::numeric_limits<std::int64_t>::min()), 2), 64u);
  // 2^64 is 16^16, a 1 followed by 16 zeros, and the sign is not counted.
  EXPECT_EQ(I::sizeInBaseInteger(integer("-18446744073709551616"), 16), 17u);
}

} // namespace

} // namespace SizesTest
