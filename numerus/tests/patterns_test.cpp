// The integer-form patterns as builders and matchers, values built unchecked
// through them or from odd arrays, and what the validity checks and the
// operations make of such values.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace PatternsTest {

namespace {

using namespace NumerusTest;
using I::BigNat;
using I::Integer;

// The largest limb, 2^64 - 1. Taking an index below 1000 from it still leaves the high bit set,
// which the 1000-limb values below rely on for a normalised top limb and a carry.
constexpr std::uint64_t ones = ~std::uint64_t(0);

// A function written as alternatives over the forms, the way a caller
// matches: the first pattern that matches decides.
std::string describe(const Integer &i) {
  // A match gives an empty optional when the value is in another form, so control falls to the
  // next pattern.
  if (const auto s = I::SRaw.match(i))
    return "S " + std::to_string(*s);
  if (const auto n = I::JpRaw.match(i))
    return "Jp " + decimal(*n);
  // The boxed number is the magnitude, so the minus sign shows only in the tag: -2^64 reads "Jn
  // 18446744073709551616".
  if (const auto n = I::JnRaw.match(i))
    return "Jn " + decimal(*n);
  return "none";
}

TEST(Patterns, BuildAndMatchTheirOwnFormOnly) {
  EXPECT_EQ(describe(I::SRaw(-5)), "S -5");
  EXPECT_EQ(describe(I::JpRaw(pow2(64))), "Jp 18446744073709551616");
  EXPECT_EQ(describe(I::JnRaw(pow2(64))), "Jn 18446744073709551616");
  // A mismatch is an empty optional, not an error; chains of alternatives such as describe depend
  // on that.
  EXPECT_EQ(I::JpRaw.match(I::SRaw(7)), std::nullopt);
  EXPECT_EQ(I::JnRaw.match(I::JpRaw(pow2(64))), std::nullopt);
  EXPECT_EQ(I::SRaw.match(I::JnRaw(pow2(64))), std::nullopt);
}

TEST(Patterns, JpFallsThroughToTheNextAlternative) {
  // Written with Jp first: a small integer goes on to the next alternative.
  const auto classify = [](const Integer &i) -> std::string {
    if (I::JpRaw.match(i))
      return "big positive";
    if (const auto s = I::SRaw.match(i))
      return "small " + std::to_string(*s);
    return "other";
  };
  EXPECT_EQ(classify(I::SRaw(3)), "small 3");
  EXPECT_EQ(classify(I::JpRaw(pow2(100))), "big positive");
  EXPECT_EQ(classify(I::JnRaw(pow2(100))), "other");
}

// 2^200 takes four limbs, too many to be held in the object, so two owners can show the same
// address. The matched Integer is a temporary gone by the next line; m must keep the limbs alive
// itself.
TEST(Patterns, AMatchBoxesTheSameLimbs) {
  const BigNat n = pow2(200);
  const auto m = I::JnRaw.match(I::JnRaw(n));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->raw.data(), n.raw.data()); // shared, not copied
}

struct ValidityCase {
  const char *what;
  BigNat n;
  std::int64_t valid;
};

TEST(Validity, ReportsValuesThatAreNotInTheirProperForm) {
  // Limbs run from the least significant up, so the last one listed is the top. A valid number has
  // a whole number of limbs and a nonzero top limb, and zero is the empty array: {5, 0} and {0}
  // both fail.
  const ValidityCase bigNats[] = {
      {"zero limbs", limbs({}), 1},
      {"one limb", limbs({5}), 1},
      {"top limb zero", limbs({5, 0}), 0},
      {"one zero limb", limbs({0}), 0},
      {"not a whole number of limbs", BigNat{I::ByteArray({1, 2, 3})}, 0},
      {"1000 limbs", limbs(std::vector<std::uint64_t>(1000, ones)), 1},
  };
  for (const auto &c : bigNats)
    EXPECT_EQ(I::isValidBigNatRaw(c.n), c.valid) << c.what;

  struct IntegerCase {
    const char *what;
    Integer i;
    std::int64_t valid;
  };
  // Each value has one proper form: small for the signed 64-bit range, Jp from 2^63 up, Jn for
  // magnitudes from 2^63 + 1 up. The signs differ by one because -2^63 still fits the small form
  // while +2^63 does not.
  const IntegerCase integers[] = {
      {"small", I::SRaw(std::numeric_limits<std::int64_t>::min()), 1},
      {"Jp 2^63", I::JpRaw(pow2(63)), 1},
      {"Jp 2^63 - 1 (fits the small form)", I::JpRaw(limbs({0x7fffffffffffffff})), 0},
      {"Jp 0", I::JpRaw(limbs({})), 0},
      {"Jn 2^63 (fits the small form)", I::JnRaw(pow2(63)), 0},
      {"Jn 2^63 + 1", I::JnRaw(limbs({0x8000000000000001})), 1},
      {"Jn 0", I::JnRaw(limbs({})), 0},
      {"Jp with a zero top limb", I::JpRaw(limbs({0, 1, 0})), 0},
  };
  for (const auto &c : integers)
    EXPECT_EQ(I::isValidIntegerRaw(c.i), c.valid) << c.what;
}

TEST(Unchecked, OperationsReadValuesByTheirValue) {
  // Two zero limbs above the 5 make this invalid but leave its value at 5; the results below must
  // come out as for a plain {5}.
  const BigNat five = limbs({5, 0, 0});
  const BigNat oddBytes{I::ByteArray({5, 0, 0, 0, 0, 0, 0, 0, 9})}; // one limb and a stray byte
  EXPECT_EQ(I::plusBigNat(five, limbs({1})), limbs({6}));
  // Adding zero may not simply hand back the other operand, since {5, 0, 0} would fail the check.
  EXPECT_EQ(I::isValidBigNatRaw(I::plusBigNat(five, limbs({}))), 1);
  // Only the whole limb of oddBytes counts: the ninth byte is ignored, so the product is 5 * 5 =
  // 25.
  EXPECT_EQ(I::timesBigNat(five, oddBytes), limbs({25}));
  EXPECT_EQ(I::compareBigNat(five, limbs({5})), std::strong_ordering::equal);
  EXPECT_EQ(I::compareBigNatWord(limbs({0, 0}), 0), std::strong_ordering::equal);
  EXPECT_TRUE(I::isZeroBigNat(limbs({0, 0})));
  EXPECT_EQ(I::gtBigNatWordRaw(five, 4), 1);
  EXPECT_EQ(I::eqBigNatWordRaw(five, 5), 1);
  // 5 * 0x3333333333333333 is 2^64 - 1, so the division leaves a remainder of 1 that quotBigNat
  // drops.
  EXPECT_EQ(I::quotBigNat(pow2(64), five), limbs({0x3333333333333333}));
  EXPECT_EQ(I::sizeInBaseBigNat(five, 10), 1u);
  EXPECT_EQ(I::popCountBigNat(five), 2);
  // The size is that of the storage and not of the value: zero top limbs are counted, and nine
  // bytes divide down to one limb.
  EXPECT_EQ(I::sizeofBigNatRaw(five), 3);
  EXPECT_EQ(I::sizeofBigNatRaw(oddBytes), 1);

  // Integers in the wrong form mean their value; results are proper.
  const Integer jp5 = I::JpRaw(limbs({5}));
  const Integer jn0 = I::JnRaw(limbs({0, 0}));
  EXPECT_EQ(jp5, I::SRaw(5));
  EXPECT_EQ(jn0, I::SRaw(0));
  EXPECT_EQ(describe(I::sqrInteger(jp5)), "S 25");
  EXPECT_EQ(describe(I::gcdInteger(jp5, I::JnRaw(limbs({10})))), "S 5");
  // The sign of the modulus does not matter: 5^2 = 25, and 25 mod 7 = 4.
  EXPECT_EQ(describe(I::powModInteger(jp5, I::SRaw(2), I::JnRaw(limbs({7})))), "S 4");
  // jn0 is a zero modulus in disguise; the answer is a proper small 0, not an exception.
  EXPECT_EQ(describe(I::recipModInteger(jp5, jn0)), "S 0");
  EXPECT_EQ(I::sizeInBaseInteger(jn0, 10), 0u);
}

TEST(Limbs, ZeroAndThousandLimbValuesRoundTrip) {
  std::vector<std::uint64_t> ls(1000);
  for (std::size_t i = 0; i < ls.size(); ++i)
    ls[i] = ones - i;
  const BigNat big = limbs(ls);
  const BigNat sum = I::plusBigNat(big, big);
  // The top limb, ones - 999, has its high bit set, so doubling carries into a 1001st limb. The
  // shift and the subtraction below must both drop that limb again to equal big.
  EXPECT_EQ(I::sizeofBigNatRaw(sum), 1001);
  EXPECT_EQ(I::shiftRBigNat(sum, 1), big);
  EXPECT_EQ(I::quotBigNat(I::timesBigNat(big, big), big), big);
  EXPECT_EQ(I::remBigNat(I::sqrBigNat(big), big), limbs({}));
  EXPECT_EQ(I::minusBigNat(sum, big), big);
  EXPECT_EQ(I::xorBigNat(big, big), limbs({}));
  EXPECT_EQ(I::andBigNat(big, limbs({})), limbs({}));
  EXPECT_EQ(I::orBigNat(limbs({}), big), big);
  EXPECT_EQ(I::gcdBigNat(big, limbs({})), big);
  EXPECT_EQ(I::gcdBigNat(limbs({}), limbs({})), limbs({}));
}

TEST(WordArray, TakesTheFirstLimbsOfAByteArray) {
  const BigNat src = limbs({1, 2, 0, 4});
  EXPECT_EQ(I::byteArrayToBigNatRaw(src.raw, 4), src);
  // The first three limbs are {1, 2, 0}; the zero that ends up on top is cut off, leaving two.
  EXPECT_EQ(I::byteArrayToBigNatRaw(src.raw, 3), limbs({1, 2}));
  EXPECT_EQ(I::isValidBigNatRaw(I::byteArrayToBigNatRaw(src.raw, 3)), 1);
  EXPECT_EQ(I::byteArrayToBigNatRaw(src.raw, 0), limbs({}));
  // The whole array, already normalised, is shared rather than copied.
  EXPECT_EQ(I::byteArrayToBigNatRaw(src.raw, 4).raw.data(), src.raw.data());
}

TEST(WordArray, ALimbCountOutsideTheArrayIsAnError) {
  const I::ByteArray twelve({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Twelve bytes hold one whole limb, so 2 is already too many. The extremes guard the range check
  // against overflow: multiplied by 8 in 64 bits, the minimum wraps to 0 and would look like a
  // valid length.
  for (std::int64_t n :
       {std::int64_t(2), std::int64_t(-1), std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min()})
    EXPECT_THROW(I::byteArrayToBigNatRaw(twelve, n), Kiln::ErrorCall) << n;
  // The first byte is the least significant, and the four bytes after the limb are left out.
  EXPECT_EQ(I::byteArrayToBigNatRaw(twelve, 1), limbs({0x0807060504030201}));
}

TEST(Constants, ZeroAndOne) {
  EXPECT_EQ(I::zeroBigNat().raw.size(), 0u);
  EXPECT_EQ(I::oneBigNat(), limbs({1}));
  // A value of one or two limbs is held in the BigNat itself, not in a block.
  const BigNat one = I::oneBigNat();
  const auto *inside = reinterpret_cast<const std::uint8_t *>(&one);
  // The limbs lie inside the object when their address falls between its start and its end; a
  // named variable keeps that object in place for both checks.
  EXPECT_GE(one.raw.data(), inside);
  EXPECT_LT(one.raw.data(), inside + sizeof one);
}

TEST(TextForm, DecimalWithNegativesParenthesisedInArguments) {
  EXPECT_EQ(Kiln::show(I::bigNatToNegInteger(pow2(64))), "-18446744073709551616");
  // Precedence 11 is that of a function argument, where a bare minus sign would be misread. Within
  // a pair, as in the last check, a negative number needs no parentheses.
  EXPECT_EQ(Kiln::showsPrec(11, I::SRaw(-3)), "(-3)");
  EXPECT_EQ(Kiln::showsPrec(11, I::SRaw(3)), "3");
  EXPECT_EQ(Kiln::show(limbs({})), "0");
  EXPECT_EQ(Kiln::show(std::make_pair(I::SRaw(-1), pow2(64))), "(-1,18446744073709551616)");
}

} // namespace

} // namespace PatternsTest
