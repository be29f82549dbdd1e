// Subtraction with underflow, division by zero, the word forms at their
// edges, integer results in their proper forms, gcd and lcm, and the modular
// inverse and power with the cases where there is no answer.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace ArithTest {

namespace {

using namespace NumerusTest;
using I::ArithError;
using I::ArithException;
using I::BigNat;
using I::Integer;

// 2^64 - 1, the largest limb: adding 1 carries out of it, and read as signed it is -1.
constexpr std::uint64_t ones = ~std::uint64_t(0);
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// Turns the outcome of f into a value a table can compare. A normal return gives nullopt, which
// equals no ArithError, so a missing exception fails the check; an exception of another type
// passes through to the test framework.
std::optional<ArithError> arithErrorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const ArithException &e) {
    return e.kind();
  }
  return std::nullopt;
}

TEST(Minus, SubtractsOrUnderflows) {
  EXPECT_EQ(
      I::minusBigNat(nat("123456789012345678901234567890"), nat("123456789012345678901234567890")),
      limbs({}));
  // 2^64 - 1: the borrow uses up the upper limb, so the expected number has one limb, not two.
  EXPECT_EQ(I::minusBigNat(limbs({0, 1}), limbs({1})), limbs({ones}));
  EXPECT_EQ(I::minusBigNatWord(limbs({0, 1}), 1), limbs({ones}));
  EXPECT_EQ(I::minusBigNatWord(limbs({5}), 5), limbs({}));
  EXPECT_EQ(I::minusBigNatWord(limbs({}), 0), limbs({}));

  // Each subtraction is wrapped in a function so that it throws inside arithErrorOf and not while
  // the table is being built.
  struct Case {
    const char *what;
    std::function<void()> f;
  };
  const Case underflows[] = {
      {"1 - 2", [] { I::minusBigNat(limbs({1}), limbs({2})); }},
      {"0 - 1", [] { I::minusBigNat(limbs({}), limbs({1})); }},
      {"2^64 - 2^128", [] { I::minusBigNat(pow2(64), pow2(128)); }},
      {"equal sizes, b larger",
       [] {
         // The upper limbs tie at 7, so only the low limbs, 5 against 6, show that b is larger.
         // Comparing sizes or top limbs would not reveal the underflow.
         I::minusBigNat(limbs({5, 7}), limbs({6, 7}));
       }},
      {"word: 0 - 1", [] { I::minusBigNatWord(limbs({}), 1); }},
      {"word: 4 - 5", [] { I::minusBigNatWord(limbs({4}), 5); }},
  };
  for (const auto &c : underflows)
    EXPECT_EQ(arithErrorOf(c.f), ArithError::Underflow) << c.what;
  // Looks only at the message; that this same subtraction throws is already checked by the first
  // row of the table.
  try {
    I::minusBigNat(limbs({1}), limbs({2}));
  } catch (const ArithException &e) {
    EXPECT_EQ(e.show(), "arithmetic underflow");
  }
}

TEST(Division, ByZeroIsAnArithmeticException) {
  const BigNat zero = limbs({});
  // Has the value 0 but two stored limbs, so a divisor check that only asks whether the array is
  // empty would miss it.
  const BigNat unnormalisedZero = limbs({0, 0});
  const BigNat n = nat("340282366920938463463374607431768211457");
  const std::function<void()> divisions[] = {
      [&] { I::quotBigNat(n, zero); },
      [&] { I::remBigNat(n, zero); },
      [&] { I::quotRemBigNat(n, zero); },
      [&] { I::quotRemBigNat(zero, zero); },
      [&] { I::quotBigNat(n, unnormalisedZero); },
      [&] { I::quotBigNatWord(n, 0); },
      [&] { I::remBigNatWord(n, 0); },
      [&] { I::quotRemBigNatWord(n, 0); },
      [&] { I::remBigNatWord(zero, 0); },
  };
  for (std::size_t k = 0; k < std::size(divisions); ++k)
    EXPECT_EQ(arithErrorOf(divisions[k]), ArithError::DivideByZero) << k;
}

TEST(Division, QuotientAndRemainder) {
  // The operands differ by 7, so the quotient is 1 and the remainder 7, both far smaller than the
  // operands.
  const auto [q, r] = I::quotRemBigNat(nat("1000000000000000000000000000007"),
                                       nat("1000000000000000000000000000000"));
  EXPECT_EQ(q, limbs({1}));
  EXPECT_EQ(r, limbs({7}));
  // The dividend has fewer limbs than the divisor, so the quotient is 0 and the dividend comes
  // back whole as the remainder.
  const auto [q2, r2] = I::quotRemBigNat(limbs({5}), pow2(64));
  EXPECT_EQ(q2, limbs({}));
  EXPECT_EQ(r2, limbs({5}));
  // {1, 1} is 2^64 + 1. Halving the upper limb leaves a remainder of 1 that moves down as 2^63
  // into the low limb, and the last remainder is 1.
  const auto [q3, r3] = I::quotRemBigNatWord(limbs({1, 1}), 2);
  EXPECT_EQ(q3, limbs({0x8000000000000000}));
  EXPECT_EQ(r3, 1u);
  EXPECT_EQ(I::remBigNatWord(limbs({}), 7), 0u);
}

TEST(WordForms, CarryAndProductAcrossALimb) {
  EXPECT_EQ(I::plusBigNatWord(limbs({ones}), 1), limbs({0, 1}));
  EXPECT_EQ(I::plusBigNatWord(limbs({}), 9), limbs({9}));
  // (2^64 - 1)^2 = (2^64 - 2) * 2^64 + 1, so the low limb is 1 and the high limb is ones - 1.
  EXPECT_EQ(I::timesBigNatWord(limbs({ones}), ones), limbs({1, ones - 1}));
  EXPECT_EQ(I::timesBigNatWord(limbs({ones}), 0), limbs({}));
  EXPECT_EQ(I::wordToBigNat2(0, 0), limbs({}));
  EXPECT_EQ(I::wordToBigNat2(0, 5), limbs({5}));
  // The word form takes the high word first while limbs() lists the low one first, hence the swap:
  // both sides are 2^64 + 2.
  EXPECT_EQ(I::wordToBigNat2(1, 2), limbs({2, 1}));
  // Only the low limb counts, its bits read as signed: ones becomes -1 and the upper limb 3 is
  // dropped.
  EXPECT_EQ(I::bigNatToInt(limbs({ones, 3})), -1);
  EXPECT_EQ(I::bigNatToWord(limbs({})), 0u);
}

TEST(GcdWord, OfZeroIsTheOtherNumberIfItFitsAWord) {
  EXPECT_EQ(I::gcdBigNatWord(limbs({12}), 18), 6u);
  EXPECT_EQ(I::gcdBigNatWord(limbs({}), 18), 18u);
  EXPECT_EQ(I::gcdBigNatWord(limbs({12}), 0), 12u);
  EXPECT_EQ(I::gcdBigNatWord(limbs({}), 0), 0u);
  // The gcd of 2^64 and 0 is 2^64 itself, one more than a word can hold. With a non-zero word the
  // gcd divides that word and so fits.
  EXPECT_EQ(arithErrorOf([] { I::gcdBigNatWord(pow2(64), 0); }), ArithError::Overflow);
  EXPECT_EQ(I::gcdBigNatWord(pow2(64), 48), 16u);
}

TEST(Conversions, GiveIntegersInTheirProperForms) {
  // 2^63 is where the forms part: as a positive number it is one too large for the small form, but
  // negated it is exactly int64Min and must be small. One more, 2^63 + 1, needs the big form when
  // negated too.
  const BigNat twoTo63 = pow2(63);
  EXPECT_EQ(I::JpRaw.match(I::bigNatToInteger(twoTo63)), twoTo63);
  EXPECT_EQ(I::SRaw.match(I::bigNatToInteger(limbs({0x7fffffffffffffff}))),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(I::SRaw.match(I::bigNatToNegInteger(twoTo63)), int64Min);
  EXPECT_EQ(I::JnRaw.match(I::bigNatToNegInteger(limbs({0x8000000000000001}))),
            limbs({0x8000000000000001}));
  EXPECT_EQ(I::SRaw.match(I::bigNatToNegInteger(limbs({}))), 0);
  EXPECT_EQ(I::SRaw.match(I::wordToNegInteger(0x8000000000000000)), int64Min);
  EXPECT_EQ(I::JnRaw.match(I::wordToNegInteger(ones)), limbs({ones}));
  EXPECT_EQ(I::SRaw.match(I::wordToNegInteger(0)), 0);
}

TEST(IntegerGcd, IsNeverNegative) {
  EXPECT_EQ(I::gcdInteger(integer("-12"), integer("18")), integer("6"));
  EXPECT_EQ(I::gcdInteger(integer("0"), integer("0")), integer("0"));
  // The magnitude of int64Min is 2^63, which does not fit a signed word, so the result has to
  // leave the small form its operand had.
  EXPECT_EQ(I::gcdInteger(I::SRaw(int64Min), integer("0")), integer("9223372036854775808"));
  EXPECT_EQ(I::lcmInteger(integer("-4"), integer("6")), integer("12"));
  EXPECT_EQ(I::lcmInteger(integer("-4"), integer("0")), integer("0"));
  EXPECT_EQ(I::sqrInteger(I::SRaw(int64Min)), integer("85070591730234615865843651857942052864"));
}

// Many values of s are valid, so the test checks the identity g = a*s + b*t and not a fixed s. For
// 240 and 46, g is 2 and s = -9 would do: 2 + 2160 = 2162 = 46 * 47.
TEST(GcdExt, SatisfiesTheIdentity) {
  const char *const pairs[][2] = {
      {"240", "46"},
      {"-240", "46"},
      {"0", "-7"},
      {"-7", "0"},
      {"0", "0"},
      {"1", "1"},
      {"-9223372036854775808", "18446744073709551616"},
      {"340282366920938463463374607431768211457", "-18446744073709551617"},
  };
  for (const auto &p : pairs) {
    const Integer a = integer(p[0]), b = integer(p[1]);
    const auto [g, s] = I::gcdExtInteger(a, b);
    SCOPED_TRACE(std::string(p[0]) + ", " + p[1]);
    EXPECT_EQ(g, I::gcdInteger(a, b));
    // g - a*s is a multiple of b (and is 0 when b is 0).
    mpz_t za, zb, zg, zs;
    mpz_init_set_str(za, p[0], 10);
    mpz_init_set_str(zb, p[1], 10);
    mpz_init_set_str(zg, decimal(g).c_str(), 10);
    mpz_init_set_str(zs, decimal(s).c_str(), 10);
    // Subtracts the product from zg in place, leaving g - a*s there for the checks below.
    mpz_submul(zg, za, zs);
    if (mpz_sgn(zb) == 0)
      EXPECT_EQ(mpz_sgn(zg), 0);
    else
      EXPECT_TRUE(mpz_divisible_p(zg, zb));
    // Reached after a failed check as well, since EXPECT macros record the failure and go on. The
    // argument list of mpz_clears must end in a null pointer.
    mpz_clears(za, zb, zg, zs, nullptr);
  }
}

// Operands and expected result as decimal text, shared by both tables below; the inverse test does
// not read e.
struct ModCase {
  const char *x, *e, *m, *result;
};

TEST(RecipMod, GivesTheInverseOrZero) {
  // 3 * 5 = 15 = 2 * 7 + 1 gives the first row; in the second, -3 is 4 modulo 7 and 4 * 2 = 8
  // leaves 1. Modulo 1 each number is 0, so the inverse is too.
  const ModCase cases[] = {
      {"3", "", "7", "5"},
      {"-3", "", "7", "2"},
      {"2", "", "4", "0"}, // no inverse
      {"0", "", "5", "0"}, // no inverse
      {"3", "", "0", "0"}, // no modulus
      {"3", "", "1", "0"},
      {"3", "", "-7", "5"}, // the modulus's magnitude
      {"18446744073709551617", "", "340282366920938463463374607431768211507",
       "320650691906268936724748250386210246389"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(I::recipModInteger(integer(c.x), integer(c.m)), integer(c.result))
        << c.x << " mod " << c.m;
}

// GMP answers a division by zero with a signal that ends the process, which no catch could turn
// into a failed check. The cases without an inverse or a modulus must therefore be settled before
// GMP is asked.
TEST(PowMod, GivesThePowerOrZeroAndNeverEndsTheProcess) {
  // An odd power of -4 is the negated power of 4: 497 - 445 = 52. For 3^-2 modulo 7 the inverse 5
  // is squared, and 25 leaves 4. The last exponent is 2^128, which takes three limbs.
  const ModCase cases[] = {
      {"4", "13", "497", "445"},
      {"-4", "13", "497", "52"},
      {"4", "0", "497", "1"},
      {"4", "13", "1", "0"},
      {"4", "13", "-497", "445"},
      {"3", "-1", "7", "5"}, // the inverse
      {"3", "-2", "7", "4"}, // the inverse squared
      {"2", "-1", "4", "0"}, // no inverse: GMP would divide by zero
      {"0", "-1", "5", "0"}, // no inverse
      {"4", "13", "0", "0"}, // modulus 0: GMP would divide by zero
      {"0", "0", "0", "0"},
      {"2", "-3", "0", "0"},
      {"2", "340282366920938463463374607431768211456", "1000000007", "129275987"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(I::powModInteger(integer(c.x), integer(c.e), integer(c.m)), integer(c.result))
        << c.x << "^" << c.e << " mod " << c.m;
}

TEST(PowMod, AReportedResultIsReturnedUnchanged) {
  // A power that is really 0 looks like "none": 6^2 mod 36.
  EXPECT_EQ(I::powModInteger(integer("6"), integer("2"), integer("36")), integer("0"));
  // A result that needs a big form keeps it.
  const Integer m = integer("340282366920938463463374607431768211507");
  // -1 is reduced into the range from 0 to m - 1, giving m - 1, which is far beyond a signed word.
  const Integer r = I::powModInteger(integer("-1"), integer("1"), m);
  EXPECT_EQ(r, integer("340282366920938463463374607431768211506"));
  EXPECT_TRUE(I::JpRaw.match(r).has_value());
}

} // namespace

} // namespace ArithTest
