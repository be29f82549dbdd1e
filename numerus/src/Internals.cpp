// The function table: each function unboxes its BigNat arguments, calls one
// operation of the layer and boxes the result; the bit test, the population
// count, the sizes, the subtractions and the modular inverse and power add
// logic of their own.
#include <Kiln/Integer/GMP/Internals.hpp>

#include "Layer/BigNat.hpp"
#include "Layer/Bytes.hpp"
#include "Layer/Integer.hpp"
#include "Layer/Limbs.hpp"

#include <string>

namespace Kiln::Integer::GMP::Internals {

namespace L = Layer;

namespace {

// A shift count or bit index, handed to the layer as a word.
std::uint64_t asWord(std::int64_t i) {
  // A negative count turns into a word of at least 2^63, so -1 becomes 2^64 - 1. The layer then
  // treats it like any other huge count.
  return static_cast<std::uint64_t>(i);
}

} // namespace

// Copies the layer's shared constant into a BigNat of its own, so the caller never holds a
// reference into the layer.
BigNat zeroBigNat() {
  return BigNat{L::bigNatZero()};
}
BigNat oneBigNat() {
  return BigNat{L::bigNatOne()};
}

BigNat plusBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatAdd(a.raw, b.raw)};
}
BigNat timesBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatMul(a.raw, b.raw)};
}
// A zero b raises DivideByZero in the layer. The layer works out quotient and remainder together,
// so a caller needing both does half the work with quotRemBigNat.
BigNat quotBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatQuot(a.raw, b.raw)};
}
BigNat remBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatRem(a.raw, b.raw)};
}
// A zero argument gives the other one back, so the gcd of two zeros is zero.
BigNat gcdBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatGcd(a.raw, b.raw)};
}
BigNat andBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatAnd(a.raw, b.raw)};
}
BigNat orBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatOr(a.raw, b.raw)};
}
BigNat xorBigNat(const BigNat &a, const BigNat &b) {
  return BigNat{L::bigNatXor(a.raw, b.raw)};
}
// Needs one operand only, which lets the layer go straight to a squaring instead of a general
// product.
BigNat sqrBigNat(const BigNat &a) {
  return BigNat{L::bigNatSqr(a.raw)};
}

std::pair<BigNat, BigNat> quotRemBigNat(const BigNat &a, const BigNat &b) {
  // The names q and r are bindings into the returned pair, which a return statement does not move
  // from by itself. Hence the explicit moves into the boxes.
  auto [q, r] = L::bigNatQuotRemRaw(a.raw, b.raw);
  return {BigNat{std::move(q)}, BigNat{std::move(r)}};
}

BigNat minusBigNat(const BigNat &a, const BigNat &b) {
  // The layer reports b > a as an empty optional. Here that becomes an exception, so 3 - 5 raises
  // Underflow, while 5 - 5 gives zero.
  auto d = L::bigNatSub(a.raw, b.raw);
  if (!d)
    L::throwArith(ArithError::Underflow);
  return BigNat{std::move(*d)};
}

BigNat plusBigNatWord(const BigNat &a, std::uint64_t w) {
  return BigNat{L::bigNatAddWordRaw(a.raw, w)};
}
BigNat timesBigNatWord(const BigNat &a, std::uint64_t w) {
  return BigNat{L::bigNatMulWordRaw(a.raw, w)};
}
BigNat quotBigNatWord(const BigNat &a, std::uint64_t w) {
  return BigNat{L::bigNatQuotWordRaw(a.raw, w)};
}
// The remainder is below w and so fits a plain word; no BigNat is built. A zero w raises
// DivideByZero.
std::uint64_t remBigNatWord(const BigNat &a, std::uint64_t w) {
  return L::bigNatRemWordRaw(a.raw, w);
}
// For a nonzero w the result divides w, so it fits a word whatever the size of a. With w zero the
// result is a itself, and an a of two or more limbs raises Overflow.
std::uint64_t gcdBigNatWord(const BigNat &a, std::uint64_t w) {
  return L::bigNatGcdWordRaw(a.raw, w);
}

std::pair<BigNat, std::uint64_t> quotRemBigNatWord(const BigNat &a, std::uint64_t w) {
  auto [q, r] = L::bigNatQuotRemWordRaw(a.raw, w);
  // Only the quotient owns limbs and needs moving; the remainder is a plain word.
  return {BigNat{std::move(q)}, r};
}

BigNat minusBigNatWord(const BigNat &a, std::uint64_t w) {
  // Same contract as minusBigNat: an empty result means w > a and becomes Underflow.
  auto d = L::bigNatSubWordRaw(a.raw, w);
  if (!d)
    L::throwArith(ArithError::Underflow);
  return BigNat{std::move(*d)};
}

// The size of the result is compared with the layer's limb limit before a buffer is made, so a
// huge count cannot first cause a huge allocation.
BigNat shiftLBigNat(const BigNat &a, std::int64_t n) {
  return BigNat{L::bigNatShiftLRaw(a.raw, asWord(n))};
}
// A count at or beyond the number's length gives zero. A negative n ends there too, since as a
// word it passes the end of any number that fits in memory.
BigNat shiftRBigNat(const BigNat &a, std::int64_t n) {
  return BigNat{L::bigNatShiftRRaw(a.raw, asWord(n))};
}
BigNat setBitBigNat(const BigNat &a, std::int64_t i) {
  return BigNat{L::bigNatSetBitRaw(a.raw, asWord(i))};
}
// An index above the number, which includes a negative one, leaves the value as it is, because
// those bits are already zero.
BigNat clearBitBigNat(const BigNat &a, std::int64_t i) {
  return BigNat{L::bigNatClearBitRaw(a.raw, asWord(i))};
}
BigNat complementBitBigNat(const BigNat &a, std::int64_t i) {
  return BigNat{L::bigNatComplementBitRaw(a.raw, asWord(i))};
}
// Gives 2^i: bitBigNat(0) is 1 and bitBigNat(64) is a number of two limbs, 0 and then 1.
BigNat bitBigNat(std::int64_t i) {
  return BigNat{L::bigNatBitRaw(asWord(i))};
}

bool testBitBigNat(const BigNat &a, std::int64_t i) {
  // The limb index is i shifted right without sign: a negative i gives an
  // index far beyond any array.
  const auto q = static_cast<std::int64_t>(asWord(i) >> 6);
  // The low six bits pick the bit within the limb. For i = 130, q is 2 and b is 2, so the third
  // limb is shifted right by two.
  const auto b = static_cast<unsigned>(i & 63);
  // Bits beyond the stored limbs read as zero. This test must come before the limb is read, as it
  // is the only bound on q.
  if (q >= static_cast<std::int64_t>(L::storedLimbs(a.raw)))
    return false;
  return ((L::limbData(a.raw)[q] >> b) & 1) != 0;
}

std::int64_t popCountBigNat(const BigNat &a) {
  // Counts over the stored limbs without normalising first: zero limbs at the top add no set bits.
  // GMP's function needs at least one limb, so an empty number is answered before the call.
  const std::size_t n = L::storedLimbs(a.raw);
  if (n == 0)
    return 0;
  return static_cast<std::int64_t>(__gmpn_popcount(L::limbData(a.raw), static_cast<mp_size_t>(n)));
}

bool isZeroBigNat(const BigNat &a) {
  return L::bigNatIsZero(a.raw);
}
std::strong_ordering compareBigNat(const BigNat &a, const BigNat &b) {
  return L::bigNatCompare(a.raw, b.raw);
}
std::strong_ordering compareBigNatWord(const BigNat &a, std::uint64_t w) {
  return L::bigNatCompareWordRaw(a.raw, w);
}
bool eqBigNat(const BigNat &a, const BigNat &b) {
  return L::bigNatEq(a.raw, b.raw);
}
std::int64_t eqBigNatRaw(const BigNat &a, const BigNat &b) {
  return L::bigNatEqRaw(a.raw, b.raw);
}
// Shares the layer's raw comparison with eqBigNatWordRaw and turns its 0 or 1 into a bool.
bool eqBigNatWord(const BigNat &a, std::uint64_t w) {
  return L::bigNatEqWordRaw(a.raw, w) != 0;
}
std::int64_t eqBigNatWordRaw(const BigNat &a, std::uint64_t w) {
  return L::bigNatEqWordRaw(a.raw, w);
}
std::int64_t gtBigNatWordRaw(const BigNat &a, std::uint64_t w) {
  return L::bigNatGtWordRaw(a.raw, w);
}

// Judges the stored form, not the value: a number with a zero top limb gives 0 here, although the
// arithmetic accepts it.
std::int64_t isValidBigNatRaw(const BigNat &a) {
  return L::bigNatCheckRaw(a.raw);
}
std::int64_t isValidIntegerRaw(const Integer &i) {
  return L::integerCheckRaw(i);
}

// Counts limbs as stored, so zero limbs at the top are included and two equal numbers can give
// different sizes.
std::int64_t sizeofBigNatRaw(const BigNat &a) {
  return static_cast<std::int64_t>(L::storedLimbs(a.raw));
}

std::uint64_t indexBigNatRaw(const BigNat &a, std::int64_t i) {
  // Checked, unlike a plain array read: an index outside the limbs would
  // read memory that is not the number's.
  const std::size_t n = L::storedLimbs(a.raw);
  // The sign is tested before the cast to unsigned. With three limbs the indices 0 to 2 pass,
  // while 3 and -1 raise the error.
  if (i < 0 || static_cast<std::uint64_t>(i) >= n)
    L::outOfRange("limb index " + std::to_string(i) + " is outside a BigNat of " +
                  std::to_string(n) + " limbs");
  return L::limbData(a.raw)[i];
}

std::uint64_t sizeInBaseBigNat(const BigNat &a, std::uint64_t base) {
  if (base < 2)
    L::unexpectedValue("size in a base below 2");
  // Zero has no digits however many zero limbs store it.
  if (L::bigNatIsZero(a.raw))
    return 0;
  // A number with d digits lies between base^(d-1) and base^d, so its digit count is the floor of
  // the logarithm plus one. For 255 in base 16 the logarithm is 1 and the size 2.
  return L::bigNatLogBaseWordRaw(a.raw, base) + 1;
}

std::uint64_t sizeInBaseWordRaw(std::uint64_t w, std::uint64_t base) {
  // Zero is answered before the base is looked at, so a base below 2 raises an error only for a
  // nonzero w. In sizeInBaseBigNat the base is checked first.
  if (w == 0)
    return 0;
  return L::wordLogBaseRaw(base, w) + 1;
}

std::uint64_t sizeInBaseInteger(const Integer &i, std::uint64_t base) {
  return L::integerSizeInBaseRaw(base, i);
}

BigNat wordToBigNat(std::uint64_t w) {
  return BigNat{L::bigNatFromWordRaw(w)};
}
// The value is high * 2^64 + low, so (1, 0) gives 2^64 and (0, 5) gives the one-limb number 5.
BigNat wordToBigNat2(std::uint64_t high, std::uint64_t low) {
  return BigNat{L::bigNatFromWord2Raw(high, low)};
}
// Keeps the lowest 64 bits and reads them as signed: 2^64 - 1 gives -1, and 2^64 gives 0. Larger
// numbers are cut without an error.
std::int64_t bigNatToInt(const BigNat &a) {
  return L::bigNatToIntRaw(a.raw);
}
std::uint64_t bigNatToWord(const BigNat &a) {
  return L::bigNatToWordRaw(a.raw);
}
// A limb count below zero or beyond the array raises an error in the layer. Zero limbs at the top
// of the chosen range are dropped.
BigNat byteArrayToBigNatRaw(const ByteArray &array, std::int64_t limbs) {
  return BigNat{L::bigNatFromWordArrayRaw(array, limbs)};
}
Integer bigNatToInteger(const BigNat &a) {
  return L::integerFromBigNatRaw(a.raw);
}
Integer bigNatToNegInteger(const BigNat &a) {
  return L::integerFromBigNatNegRaw(a.raw);
}
Integer wordToNegInteger(std::uint64_t w) {
  return L::integerFromWordNegRaw(w);
}

Integer gcdInteger(const Integer &a, const Integer &b) {
  return L::integerGcd(a, b);
}
Integer lcmInteger(const Integer &a, const Integer &b) {
  return L::integerLcm(a, b);
}
Integer sqrInteger(const Integer &a) {
  return L::integerSqr(a);
}

std::pair<Integer, Integer> gcdExtInteger(const Integer &a, const Integer &b) {
  // The layer returns three values; the last is dropped, and the first two are moved out of the
  // bindings.
  auto [g, s, t] = L::integerGcdeRaw(a, b);
  return {std::move(g), std::move(s)};
}

Integer recipModInteger(const Integer &x, const Integer &m) {
  // The layer takes the modulus as a natural, so m is converted first. An empty result is passed
  // on as a default-constructed Integer, not as an exception.
  const auto inverse = L::integerRecipModRaw(x, L::integerToNatural(m));
  return inverse ? L::integerFromNatural(*inverse) : Integer{};
}

Integer powModInteger(const Integer &b, const Integer &e, const Integer &m) {
  // Only the modulus becomes a natural; base and exponent go to the layer as Integers. As in
  // recipModInteger, an empty result becomes a default-constructed Integer.
  const L::Natural modulus = L::integerToNatural(m);
  const auto power = L::integerPowModRaw(b, e, modulus);
  return power ? L::integerFromNatural(*power) : Integer{};
}

BigNat importBigNatFromAddr(const void *addr, std::uint64_t count, std::int64_t msbFirst) {
  // Any nonzero msbFirst picks the BE reader, not just 1. The layer takes the count before the
  // address, the reverse of this function's order.
  return BigNat{msbFirst != 0 ? L::bigNatFromAddrBERaw(count, addr)
                              : L::bigNatFromAddrLERaw(count, addr)};
}

std::uint64_t exportBigNatToAddr(const BigNat &a, void *addr, std::int64_t msbFirst) {
  return msbFirst != 0 ? L::bigNatToAddrBERaw(a.raw, addr) : L::bigNatToAddrLERaw(a.raw, addr);
}

BigNat importBigNatFromByteArray(const ByteArray &array, std::uint64_t offset, std::uint64_t count,
                                 std::int64_t msbFirst) {
  // The layer's order is count, array, offset. Count and offset have the same type, so swapping
  // them here would still compile.
  return BigNat{msbFirst != 0 ? L::bigNatFromByteArrayBERaw(count, array, offset)
                              : L::bigNatFromByteArrayLERaw(count, array, offset)};
}

std::uint64_t exportBigNatToMutableByteArray(const BigNat &a, const MutableByteArray &array,
                                             std::uint64_t offset, std::int64_t msbFirst) {
  return msbFirst != 0 ? L::bigNatToMutableByteArrayBERaw(a.raw, array, offset)
                       : L::bigNatToMutableByteArrayLERaw(a.raw, array, offset);
}

Integer importIntegerFromAddr(const void *addr, std::uint64_t count, std::int64_t msbFirst) {
  return L::integerFromAddrRaw(count, addr, msbFirst);
}

std::uint64_t exportIntegerToAddr(const Integer &i, void *addr, std::int64_t msbFirst) {
  return L::integerToAddrRaw(i, addr, msbFirst);
}

Integer importIntegerFromByteArray(const ByteArray &array, std::uint64_t offset,
                                   std::uint64_t count, std::int64_t msbFirst) {
  // Reuses the natural import and wraps its result. No sign is read from the bytes.
  return L::integerFromBigNatRaw(importBigNatFromByteArray(array, offset, count, msbFirst).raw);
}

std::uint64_t exportIntegerToMutableByteArray(const Integer &i, const MutableByteArray &array,
                                              std::uint64_t offset, std::int64_t msbFirst) {
  return L::integerToMutableByteArrayRaw(i, array, offset, msbFirst);
}

} // namespace Kiln::Integer::GMP::Internals
