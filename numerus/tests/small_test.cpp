// Numbers of up to three limbs are held in the BigNat itself and computed in
// machine arithmetic where they fit in two: every sum, difference, product
// and quotient over the edges of those forms (the word boundary, carries out
// of one, two and three limbs, 2^64-1, 2^128-1, 2^192-1, small beside big
// operands) equals GMP's, is normalised, and lives in the object exactly
// when it has at most three limbs.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace SmallTest {

namespace {

using namespace NumerusTest;
using I::BigNat;
using I::Integer;

constexpr std::uint64_t ones = ~std::uint64_t(0);
// 2^63, the high bit alone: doubling it carries out of the limb, and as a magnitude it marks the
// edge of the signed range.
constexpr std::uint64_t top = std::uint64_t(1) << 63;

// The operands, as limbs (normalised).
const std::vector<std::vector<std::uint64_t>> edges = {
    {},
    {1},
    {2},
    {top},
    {ones - 1},
    {ones},
    {0, 1},
    {1, 1},
    {ones, ones - 1},
    {ones, ones},
    {0, 0, 1},
    {ones, ones, ones},
    {0, 0, 0, 1},
    {5, 0, 0, ones, 3},
};
// Kept apart from the edges because the word forms take a plain 64-bit operand; 0 is included so
// that each of them meets an operand that changes nothing, or, for the product, clears everything.
const std::uint64_t words[] = {0, 1, 2, top, ones - 1, ones};

// Owns one GMP integer and clears it on scope exit, also when an iteration ends early. Copying is
// deleted because a member-wise copy of mpz_t would share the limbs and clear them twice.
struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  explicit Mpz(const BigNat &n) {
    mpz_init(z);
    mpz_import(z, n.raw.size() / 8, -1, 8, 0, 0, n.raw.data());
  }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz &) = delete;
  Mpz &operator=(const Mpz &) = delete;
};

// GMP keeps no zero limbs on top and gives zero a size of 0, so the result is normalised and zero
// becomes the empty number.
BigNat fromMpz(const mpz_t z) {
  return limbs(std::vector<std::uint64_t>(mpz_limbs_read(z), mpz_limbs_read(z) + mpz_size(z)));
}

// Holds the value of z, normalised, in the object itself exactly when it has
// at most three limbs.
testing::AssertionResult holds(const BigNat &n, const mpz_t z) {
  if (!(n == fromMpz(z)))
    return testing::AssertionFailure() << decimal(n) << " instead of " << decimal(fromMpz(z));
  // Being normalised is checked apart from the value, since a zero top limb leaves the value
  // unchanged.
  if (I::isValidBigNatRaw(n) == 0)
    return testing::AssertionFailure() << decimal(n) << " is not normalised";
  const auto *object = reinterpret_cast<const std::uint8_t *>(&n);
  // The limbs count as held in the object when their address falls within its bytes. The empty
  // number is exempt below, as it has no limbs whose place could matter.
  const bool inside = n.raw.data() >= object && n.raw.data() < object + sizeof n;
  if (n.raw.size() != 0 && inside != (n.raw.size() <= I::ByteArray::inlineBytes))
    return testing::AssertionFailure()
           << decimal(n) << (inside ? " is in the object" : " is in a block");
  return testing::AssertionSuccess();
}

TEST(SmallValues, ArithmeticOverTheEdgesOfTheForms) {
  // Both orders of each pair are tried, 14 * 14 = 196 in all, so small operands meet big ones on
  // either side and each number also meets itself.
  for (const auto &la : edges)
    for (const auto &lb : edges) {
      const BigNat a = limbs(la), b = limbs(lb);
      const Mpz za(a), zb(b);
      const std::string what = decimal(a) + " and " + decimal(b);
      // Reused by every operation below, so each GMP call must come right before the checks that
      // read its result.
      Mpz r, q;
      mpz_add(r.z, za.z, zb.z);
      EXPECT_TRUE(holds(I::plusBigNat(a, b), r.z)) << "plus " << what;
      mpz_mul(r.z, za.z, zb.z);
      EXPECT_TRUE(holds(I::timesBigNat(a, b), r.z)) << "times " << what;
      // Naturals have no negative results: a smaller a must throw, while equal operands must give
      // the empty number.
      if (mpz_cmp(za.z, zb.z) >= 0) {
        mpz_sub(r.z, za.z, zb.z);
        EXPECT_TRUE(holds(I::minusBigNat(a, b), r.z)) << "minus " << what;
      } else {
        EXPECT_THROW(I::minusBigNat(a, b), I::ArithException) << "minus " << what;
      }
      if (mpz_sgn(zb.z) != 0) {
        // Overwrites the difference in r with the remainder. Neither operand is negative, so GMP's
        // rounding towards zero is plain division of naturals.
        mpz_tdiv_qr(q.z, r.z, za.z, zb.z);
        const auto [qs, rs] = I::quotRemBigNat(a, b);
        EXPECT_TRUE(holds(qs, q.z)) << "quotient " << what;
        EXPECT_TRUE(holds(rs, r.z)) << "remainder " << what;
        EXPECT_TRUE(holds(I::quotBigNat(a, b), q.z)) << "quot " << what;
        EXPECT_TRUE(holds(I::remBigNat(a, b), r.z)) << "rem " << what;
      } else {
        EXPECT_THROW(I::quotRemBigNat(a, b), I::ArithException) << "quotRem " << what;
      }
    }
}

TEST(SmallValues, WordFormsOverTheEdges) {
  for (const auto &la : edges) {
    const BigNat a = limbs(la);
    const Mpz za(a);
    Mpz r, q;
    // Depends on a alone, so it stays outside the loop over words; r is then free for reuse.
    mpz_mul(r.z, za.z, za.z);
    EXPECT_TRUE(holds(I::sqrBigNat(a), r.z)) << "sqr " << decimal(a);
    for (const std::uint64_t w : words) {
      const std::string what = decimal(a) + " and " + std::to_string(w);
      // The word reaches GMP as an unsigned long, so the comparison needs a platform where that
      // type has 64 bits.
      mpz_add_ui(r.z, za.z, w);
      EXPECT_TRUE(holds(I::plusBigNatWord(a, w), r.z)) << "plus " << what;
      mpz_mul_ui(r.z, za.z, w);
      EXPECT_TRUE(holds(I::timesBigNatWord(a, w), r.z)) << "times " << what;
      if (mpz_cmp_ui(za.z, w) >= 0) {
        mpz_sub_ui(r.z, za.z, w);
        EXPECT_TRUE(holds(I::minusBigNatWord(a, w), r.z)) << "minus " << what;
      } else {
        EXPECT_THROW(I::minusBigNatWord(a, w), I::ArithException) << "minus " << what;
      }
      if (w != 0) {
        // GMP returns the remainder as a word and stores the quotient in q, the same split that
        // quotRemBigNatWord makes.
        const std::uint64_t rest = mpz_tdiv_q_ui(q.z, za.z, w);
        const auto [qs, rs] = I::quotRemBigNatWord(a, w);
        EXPECT_TRUE(holds(qs, q.z)) << "quotient " << what;
        EXPECT_EQ(rs, rest) << "remainder " << what;
        EXPECT_EQ(I::remBigNatWord(a, w), rest) << "rem " << what;
      }
    }
  }
}

TEST(SmallValues, CopiesAndMovesKeepTheValue) {
  for (const auto &ls : edges) {
    const BigNat a = limbs(ls);
    BigNat copy = a;
    EXPECT_EQ(copy, a);
    // After this, copy is only assigned to and not read, since nothing here fixes what a
    // moved-from number holds.
    BigNat moved = std::move(copy);
    EXPECT_EQ(moved, a);
    copy = moved; // assigned again after the move
    EXPECT_EQ(copy, a);
    // Replacing moved must not disturb copy, which was assigned from it, whether the limbs are in
    // the object or, from four limbs up, in a block.
    moved = limbs({9});
    EXPECT_EQ(moved, limbs({9}));
    EXPECT_EQ(copy, a);
  }
}

TEST(SmallValues, SignedExtremesInTheirProperForms) {
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // -2^63 is the smallest small integer, so a magnitude of 2^63 goes to the small form when
  // negative but to Jp when positive; one more, 2^63 + 1, needs Jn.
  EXPECT_EQ(I::bigNatToNegInteger(limbs({top})), I::SRaw(min));
  EXPECT_TRUE(I::SRaw.match(I::bigNatToNegInteger(limbs({top}))));
  EXPECT_TRUE(I::JpRaw.match(I::bigNatToInteger(limbs({top}))));
  EXPECT_TRUE(I::JnRaw.match(I::bigNatToNegInteger(limbs({top + 1}))));
  EXPECT_EQ(I::sqrInteger(I::SRaw(min)), I::bigNatToInteger(pow2(126)));
  // The divisor is the positive 2^63, one above the signed maximum, so two small operands give a
  // big result.
  EXPECT_EQ(I::gcdInteger(I::SRaw(min), I::SRaw(min)), I::bigNatToInteger(limbs({top})));
  // The magnitudes 2^63 and 2^63 - 1 are neighbours and so share no factor; their least common
  // multiple is the full product.
  EXPECT_EQ(I::lcmInteger(I::SRaw(min), I::SRaw(max)),
            I::bigNatToInteger(I::timesBigNatWord(limbs({top}), std::uint64_t(max))));
  EXPECT_EQ(I::wordToNegInteger(ones), I::bigNatToNegInteger(limbs({ones})));
}

} // namespace

} // namespace SmallTest
