// Numbers stored with most significant zero limbs (built unchecked) mean
// their value: every function that reads a number's size, its leading limb or
// its limbs gives for them what it gives for the normalised number, zero
// stored as one or more zero limbs included. The functions that report the
// storage (sizeofBigNatRaw, indexBigNatRaw, isValidBigNatRaw,
// isValidIntegerRaw) are left out.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace UnnormalisedTest {

namespace {

using namespace NumerusTest;
using I::BigNat;
using I::Integer;

// With all 64 bits set, adding even 1 to it carries into the next limb. For {ones, 0},
// plusBigNatWord gives 2^65-2, which needs a second limb of 1 where the operand stores a zero.
constexpr std::uint64_t ones = ~std::uint64_t(0);

// A result as text: the value and whether it is in its proper form, or the
// failure raised.
std::string text(const BigNat &n) {
  // The decimal digits alone would hide a result that has the right value but keeps a zero limb on
  // top. The suffix makes the two texts differ, so results are checked for form as well as value.
  return decimal(n) + (I::isValidBigNatRaw(n) != 0 ? "" : " unnormalised");
}
std::string text(const Integer &i) {
  return decimal(i) + (I::isValidIntegerRaw(i) != 0 ? "" : " invalid");
}
std::string text(std::uint64_t w) {
  return std::to_string(w);
}
std::string text(std::int64_t i) {
  return std::to_string(i);
}
// A bool converts equally well to either 64-bit integer, so without this overload the call would
// be ambiguous.
std::string text(bool b) {
  return b ? "true" : "false";
}
std::string text(std::strong_ordering o) {
  return o < 0 ? "LT" : o > 0 ? "GT" : "EQ";
}
// Each half carries its own mark, so a badly formed remainder shows even beside a proper quotient.
template <class A, class B> std::string text(const std::pair<A, B> &p) {
  return text(p.first) + ", " + text(p.second);
}

// Failures become text too, so both forms of a number must fail with the same kind of exception
// and the same message. Exceptions of other types pass through and fail the test.
template <class F> std::string outcome(F f) {
  try {
    return text(f());
  } catch (const I::ArithException &e) {
    return "ArithException " + e.show();
  } catch (const Kiln::ErrorCall &e) {
    return std::string("ErrorCall ") + e.what();
  }
}

// The bytes an export writes, and their count.
template <class F> std::string exported(F write) {
  // The fill shows where writing stopped. The longest value tested, {1, 2, 3, 4}, takes 3 * 8 + 1
  // = 25 bytes, so the 40 bytes compared include at least 15 that should still be 0xee; zero bytes
  // written for a stored zero limb would replace them.
  std::vector<std::uint8_t> out(64, 0xee);
  const std::uint64_t n = write(out.data());
  return std::to_string(n) + ":" + std::string(out.begin(), out.begin() + 40);
}

// Larger than every value in stored, as those have at most four significant limbs, so subtracting
// one from it cannot underflow. {1, 2, 3, 4, 0, 0} still occupies more limbs than these five, so a
// comparison by storage size would order the two wrongly.
const BigNat &big() {
  static const BigNat b = limbs({7, 8, 9, 10, 11});
  return b;
}

struct Function {
  const char *name;
  // Results are returned as text so that functions of different result types fit in one table.
  std::function<std::string(const BigNat &)> f;
};

// The inner lambda delays expr until outcome calls it inside its try block. The outer one captures
// nothing, so expr can use only its parameter n and names of namespace scope.
#define FN(expr) [](const BigNat &n) { return outcome([&] { return expr; }); }

const std::vector<Function> &functions() {
  static const std::vector<Function> fs = {
      {"sizeInBaseBigNat 2", FN(I::sizeInBaseBigNat(n, 2))},
      {"sizeInBaseBigNat 3", FN(I::sizeInBaseBigNat(n, 3))},
      {"sizeInBaseBigNat 10", FN(I::sizeInBaseBigNat(n, 10))},
      {"sizeInBaseBigNat 256", FN(I::sizeInBaseBigNat(n, 256))},
      {"sizeInBaseBigNat 2^64-1", FN(I::sizeInBaseBigNat(n, ones))},
      {"sizeInBaseInteger Jp", FN(I::sizeInBaseInteger(I::JpRaw(n), 10))},
      {"sizeInBaseInteger Jn", FN(I::sizeInBaseInteger(I::JnRaw(n), 7))},
      {"popCountBigNat", FN(I::popCountBigNat(n))},
      {"testBitBigNat",
       [](const BigNat &n) {
         std::string bits;
         // The indices lie on both sides of each limb boundary up to bit 256, and 400 is past even
         // six stored limbs (384 bits). {0, 1, 0} has only bit 64 set and gives 000100000000.
         for (std::int64_t i : {0, 1, 63, 64, 65, 127, 128, 191, 192, 255, 256, 400})
           bits += I::testBitBigNat(n, i) ? '1' : '0';
         return bits;
       }},
      {"bigNatToWord", FN(I::bigNatToWord(n))},
      {"bigNatToInt", FN(I::bigNatToInt(n))},
      {"isZeroBigNat", FN(I::isZeroBigNat(n))},
      {"compareBigNat zero", FN(I::compareBigNat(n, limbs({})))},
      {"compareBigNat 2^64", FN(I::compareBigNat(n, limbs({0, 1})))},
      {"compareBigNat big", FN(I::compareBigNat(big(), n))},
      {"eqBigNat itself normalised",
       [](const BigNat &n) { return text(I::eqBigNat(n, I::plusBigNat(n, limbs({})))); }},
      {"compareBigNatWord 5", FN(I::compareBigNatWord(n, 5))},
      {"eqBigNatWord 0", FN(I::eqBigNatWord(n, 0))},
      {"gtBigNatWordRaw 2^64-1", FN(I::gtBigNatWordRaw(n, ones))},
      {"show", [](const BigNat &n) { return decimal(n); }},
      {"bigNatToInteger", FN(I::bigNatToInteger(n))},
      {"bigNatToNegInteger", FN(I::bigNatToNegInteger(n))},
      {"exportBigNatToAddr msb",
       [](const BigNat &n) {
         return exported([&](std::uint8_t *p) { return I::exportBigNatToAddr(n, p, 1); });
       }},
      {"exportBigNatToAddr lsb",
       [](const BigNat &n) {
         return exported([&](std::uint8_t *p) { return I::exportBigNatToAddr(n, p, 0); });
       }},
      {"exportIntegerToAddr Jn",
       [](const BigNat &n) {
         return exported(
             [&](std::uint8_t *p) { return I::exportIntegerToAddr(I::JnRaw(n), p, 1); });
       }},
      {"exportBigNatToMutableByteArray",
       [](const BigNat &n) {
         const I::MutableByteArray out(48);
         const std::uint64_t count = I::exportBigNatToMutableByteArray(n, out, 3, 1);
         // All 48 bytes are compared, including those the export leaves alone, which relies on a
         // new array starting with the same contents each time.
         return std::to_string(count) + ":" + std::string(out.data(), out.data() + out.size());
       }},
      {"plusBigNat itself", FN(I::plusBigNat(n, n))},
      {"plusBigNat 2^64-1", FN(I::plusBigNat(limbs({ones}), n))},
      {"plusBigNat big", FN(I::plusBigNat(n, big()))},
      {"plusBigNatWord", FN(I::plusBigNatWord(n, ones))},
      {"minusBigNat 1", FN(I::minusBigNat(n, I::oneBigNat()))},
      {"minusBigNat from big", FN(I::minusBigNat(big(), n))},
      {"minusBigNatWord", FN(I::minusBigNatWord(n, 5))},
      {"timesBigNat itself", FN(I::timesBigNat(n, n))},
      {"timesBigNatWord", FN(I::timesBigNatWord(n, ones))},
      {"sqrBigNat", FN(I::sqrBigNat(n))},
      {"quotRemBigNat by 7", FN(I::quotRemBigNat(n, limbs({7})))},
      {"quotRemBigNat by 2^64+1", FN(I::quotRemBigNat(n, limbs({1, 1})))},
      {"quotRemBigNat of big", FN(I::quotRemBigNat(big(), n))},
      {"quotRemBigNatWord", FN(I::quotRemBigNatWord(n, 3))},
      {"remBigNatWord", FN(I::remBigNatWord(n, ones))},
      {"gcdBigNat", FN(I::gcdBigNat(n, limbs({12})))},
      {"gcdBigNatWord 0", FN(I::gcdBigNatWord(n, 0))},
      {"gcdBigNatWord 6", FN(I::gcdBigNatWord(n, 6))},
      {"andBigNat", FN(I::andBigNat(n, big()))},
      {"orBigNat", FN(I::orBigNat(n, limbs({1})))},
      {"xorBigNat itself", FN(I::xorBigNat(n, n))},
      {"shiftLBigNat", FN(I::shiftLBigNat(n, 70))},
      {"shiftRBigNat", FN(I::shiftRBigNat(n, 3))},
      {"setBitBigNat", FN(I::setBitBigNat(n, 64))},
      {"clearBitBigNat", FN(I::clearBitBigNat(n, 0))},
      {"gcdInteger", FN(I::gcdInteger(I::JnRaw(n), I::SRaw(12)))},
      {"sqrInteger", FN(I::sqrInteger(I::JnRaw(n)))},
      {"powModInteger", FN(I::powModInteger(I::JpRaw(n), I::SRaw(3), I::SRaw(1000003)))},
      {"recipModInteger", FN(I::recipModInteger(I::JpRaw(n), I::SRaw(1000003)))},
  };
  return fs;
}

#undef FN

// Values with most significant zero limbs: one or several, zero among them,
// held in the BigNat itself or in a block.
const std::vector<std::vector<std::uint64_t>> stored = {
    {0},          {0, 0, 0}, {0, 0, 0, 0, 0},    {5, 0},       {5, 0, 0, 0},       {ones, 0},
    {ones, 0, 0}, {0, 1, 0}, {ones, ones, 0, 0}, {1, 2, 3, 0}, {1, 2, 3, 4, 0, 0},
};

TEST(Unnormalised, EveryFunctionReadsTheValue) {
  for (const std::vector<std::uint64_t> &ls : stored) {
    std::vector<std::uint64_t> value = ls;
    // Only the most significant zeros go: {0, 1, 0} becomes {0, 1}, and {0, 0, 0} becomes the
    // empty list, for which back() must not be called.
    while (!value.empty() && value.back() == 0)
      value.pop_back();
    const BigNat unnormalised = limbs(ls), normalised = limbs(value);
    // If limbs dropped the zeros itself, both numbers would be the same and the comparisons below
    // would prove nothing, so the test stops here.
    ASSERT_EQ(I::isValidBigNatRaw(unnormalised), 0);
    // The check is that both forms agree, not that the result is correct. EXPECT_EQ carries on
    // after a mismatch, so one run reports every function and value that differs.
    for (const Function &fn : functions())
      EXPECT_EQ(fn.f(unnormalised), fn.f(normalised))
          << fn.name << " of " << decimal(normalised) << " stored in " << ls.size() << " limbs";
  }
}

} // namespace

} // namespace UnnormalisedTest
