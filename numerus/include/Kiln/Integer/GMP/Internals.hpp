// Big-natural and big-integer functions under stable names.
//
// A BigNat is a box around a raw natural (BigNatRaw: a ByteArray of 64-bit
// limbs, least significant first); an Integer is small, big positive or big
// negative (<Kiln/Integer/Layer.hpp>). Nearly every function forwards to one
// operation of the big-number layer, which runs on GMP; arguments are read by
// their value, results are always normalised. Raw machine values are
// std::int64_t (raw int), std::uint64_t (raw word) and pointers (raw
// address). A name ending in `Raw` gives or takes such raw values where the
// name without it does not (`eqBigNatRaw` gives 0 or 1, `eqBigNat` a bool).
//
// Failures, all exceptions (GMP is never left to end the process):
// - ArithException Underflow: minusBigNat, minusBigNatWord below zero.
// - ArithException DivideByZero: every quotient and remainder by zero.
// - ArithException Overflow: a result of more than 2^31 - 1 limbs (a shift,
//   a bit index or a byte count far too large, e.g. a negative count read as
//   a word), and gcdBigNatWord(a, 0) when a does not fit in a word.
// - Kiln::ErrorCall "unexpected value: ...": a base below 2 for
//   sizeInBaseBigNat, sizeInBaseInteger, and sizeInBaseWordRaw of a non-zero.
// - Kiln::ErrorCall: a byte range or limb count outside its byte array, and
//   a limb index outside the BigNat for indexBigNatRaw.
// - std::bad_alloc when memory runs out before a result is built.
//
// The "none" results: recipModInteger and powModInteger give 0 when there is
// no inverse or power (a modulus of 0; a negative exponent of a base without
// an inverse), so 0 alone does not tell success from failure. A negative
// modulus counts as its absolute value.
//
// Addresses are not checked: an import from an address reads exactly `count`
// bytes, an export to an address writes exactly the number's size in base
// 256 (sizeInBaseBigNat(n, 256); no bytes for zero; an integer's magnitude,
// without its sign) and returns that count. A byte-order flag is non-zero for
// most significant byte first, zero for least significant first.
//
// Patterns: SRaw, JpRaw and JnRaw build an integer of their form from any
// value, unchecked (isValidIntegerRaw tells), and match one: SRaw(5) builds,
// SRaw.match(i) gives the small value or an empty optional.
#pragma once

#include "numerus_export.h"

#include <Kiln/Integer/Layer.hpp>
#include <Kiln/Show.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Kiln::Integer::GMP::Internals {

using Layer::ArithError;
using Layer::ArithException;
using Layer::ByteArray;
using Layer::Integer;
using Layer::MutableByteArray;

// The raw natural: 64-bit limbs, least significant first, none for zero.
using BigNatRaw = Layer::ByteArray;

struct BigNat {
  BigNatRaw raw;
};

struct SRawPattern {
  Integer operator()(std::int64_t i) const { return {Integer::Form::Small, i, {}}; }
  std::optional<std::int64_t> match(const Integer &i) const {
    if (i.form != Integer::Form::Small)
      return std::nullopt;
    return i.small;
  }
};
template <Integer::Form F> struct BigFormPattern {
  Integer operator()(const BigNat &n) const { return {F, 0, n.raw}; }
  std::optional<BigNat> match(const Integer &i) const {
    if (i.form != F)
      return std::nullopt;
    return BigNat{i.big};
  }
};
using JpRawPattern = BigFormPattern<Integer::Form::BigPositive>;
using JnRawPattern = BigFormPattern<Integer::Form::BigNegative>;
// The small form.
inline constexpr SRawPattern SRaw{};
// The big positive form.
inline constexpr JpRawPattern JpRaw{};
// The big negative form (holding the magnitude).
inline constexpr JnRawPattern JnRaw{};

// Constants.
NUMERUS_EXPORT BigNat zeroBigNat();
NUMERUS_EXPORT BigNat oneBigNat();

// Arithmetic and bitwise operations.
NUMERUS_EXPORT BigNat plusBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat timesBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat quotBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat remBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat gcdBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat andBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat orBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat xorBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT BigNat sqrBigNat(const BigNat &a);
// (quotient, remainder).
NUMERUS_EXPORT std::pair<BigNat, BigNat> quotRemBigNat(const BigNat &a, const BigNat &b);
// a - b; ArithException Underflow when b > a.
NUMERUS_EXPORT BigNat minusBigNat(const BigNat &a, const BigNat &b);

NUMERUS_EXPORT BigNat plusBigNatWord(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT BigNat timesBigNatWord(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT BigNat quotBigNatWord(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT std::uint64_t remBigNatWord(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT std::uint64_t gcdBigNatWord(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT std::pair<BigNat, std::uint64_t> quotRemBigNatWord(const BigNat &a, std::uint64_t w);
// a - w; ArithException Underflow when w > a.
NUMERUS_EXPORT BigNat minusBigNatWord(const BigNat &a, std::uint64_t w);

// Shifts and bits; the count or index is read as a word (a negative one is
// huge: a left shift or a set bit then overflows, a right shift gives zero).
NUMERUS_EXPORT BigNat shiftLBigNat(const BigNat &a, std::int64_t n);
NUMERUS_EXPORT BigNat shiftRBigNat(const BigNat &a, std::int64_t n);
NUMERUS_EXPORT BigNat setBitBigNat(const BigNat &a, std::int64_t i);
NUMERUS_EXPORT BigNat clearBitBigNat(const BigNat &a, std::int64_t i);
NUMERUS_EXPORT BigNat complementBitBigNat(const BigNat &a, std::int64_t i);
// 2^i.
NUMERUS_EXPORT BigNat bitBigNat(std::int64_t i);
// Bit i of the stored limbs; false for i < 0 and beyond them.
NUMERUS_EXPORT bool testBitBigNat(const BigNat &a, std::int64_t i);
// The number of bits set.
NUMERUS_EXPORT std::int64_t popCountBigNat(const BigNat &a);

// Comparisons.
NUMERUS_EXPORT bool isZeroBigNat(const BigNat &a);
NUMERUS_EXPORT std::strong_ordering compareBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT std::strong_ordering compareBigNatWord(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT bool eqBigNat(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT std::int64_t eqBigNatRaw(const BigNat &a, const BigNat &b);
NUMERUS_EXPORT bool eqBigNatWord(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT std::int64_t eqBigNatWordRaw(const BigNat &a, std::uint64_t w);
NUMERUS_EXPORT std::int64_t gtBigNatWordRaw(const BigNat &a, std::uint64_t w);

// Validity: 1 when the value is stored in its proper form, else 0.
NUMERUS_EXPORT std::int64_t isValidBigNatRaw(const BigNat &a);
NUMERUS_EXPORT std::int64_t isValidIntegerRaw(const Integer &i);

// The stored limbs, read in place: their count, and limb i (0 = least
// significant; an index outside 0 <= i < sizeofBigNatRaw(a) raises an
// ErrorCall).
NUMERUS_EXPORT std::int64_t sizeofBigNatRaw(const BigNat &a);
NUMERUS_EXPORT std::uint64_t indexBigNatRaw(const BigNat &a, std::int64_t i);

// Digits in a base. sizeInBaseWordRaw(0, base) is 0 for every base.
NUMERUS_EXPORT std::uint64_t sizeInBaseBigNat(const BigNat &a, std::uint64_t base);
NUMERUS_EXPORT std::uint64_t sizeInBaseWordRaw(std::uint64_t w, std::uint64_t base);
NUMERUS_EXPORT std::uint64_t sizeInBaseInteger(const Integer &i, std::uint64_t base);

// Conversions.
NUMERUS_EXPORT BigNat wordToBigNat(std::uint64_t w);
// high * 2^64 + low.
NUMERUS_EXPORT BigNat wordToBigNat2(std::uint64_t high, std::uint64_t low);
// The least significant 64 bits.
NUMERUS_EXPORT std::int64_t bigNatToInt(const BigNat &a);
NUMERUS_EXPORT std::uint64_t bigNatToWord(const BigNat &a);
// The first `limbs` limbs of the array (a count outside it raises ErrorCall).
NUMERUS_EXPORT BigNat byteArrayToBigNatRaw(const ByteArray &array, std::int64_t limbs);
NUMERUS_EXPORT Integer bigNatToInteger(const BigNat &a);
// -a.
NUMERUS_EXPORT Integer bigNatToNegInteger(const BigNat &a);
// -w.
NUMERUS_EXPORT Integer wordToNegInteger(std::uint64_t w);

// Integer functions.
NUMERUS_EXPORT Integer gcdInteger(const Integer &a, const Integer &b);
NUMERUS_EXPORT Integer lcmInteger(const Integer &a, const Integer &b);
NUMERUS_EXPORT Integer sqrInteger(const Integer &a);
// (g, s) with g = gcd(a, b) = a*s + b*t for some t.
NUMERUS_EXPORT std::pair<Integer, Integer> gcdExtInteger(const Integer &a, const Integer &b);
// y with x*y = 1 (mod |m|), 0 <= y < |m|; 0 when there is none.
NUMERUS_EXPORT Integer recipModInteger(const Integer &x, const Integer &m);
// b^e mod |m|, 0 <= r < |m|; 0 when there is none.
NUMERUS_EXPORT Integer powModInteger(const Integer &b, const Integer &e, const Integer &m);

// Imports and exports (see above for the byte counts).
NUMERUS_EXPORT BigNat importBigNatFromAddr(const void *addr, std::uint64_t count,
                                           std::int64_t msbFirst);
NUMERUS_EXPORT std::uint64_t exportBigNatToAddr(const BigNat &a, void *addr, std::int64_t msbFirst);
NUMERUS_EXPORT BigNat importBigNatFromByteArray(const ByteArray &array, std::uint64_t offset,
                                                std::uint64_t count, std::int64_t msbFirst);
NUMERUS_EXPORT std::uint64_t exportBigNatToMutableByteArray(const BigNat &a,
                                                            const MutableByteArray &array,
                                                            std::uint64_t offset,
                                                            std::int64_t msbFirst);
// Never negative.
NUMERUS_EXPORT Integer importIntegerFromAddr(const void *addr, std::uint64_t count,
                                             std::int64_t msbFirst);
NUMERUS_EXPORT std::uint64_t exportIntegerToAddr(const Integer &i, void *addr,
                                                 std::int64_t msbFirst);
// Never negative.
NUMERUS_EXPORT Integer importIntegerFromByteArray(const ByteArray &array, std::uint64_t offset,
                                                  std::uint64_t count, std::int64_t msbFirst);
NUMERUS_EXPORT std::uint64_t exportIntegerToMutableByteArray(const Integer &i,
                                                             const MutableByteArray &array,
                                                             std::uint64_t offset,
                                                             std::int64_t msbFirst);

// Equal values (eqBigNat).
inline bool operator==(const BigNat &a, const BigNat &b) {
  return eqBigNat(a, b);
}

} // namespace Kiln::Integer::GMP::Internals

// The decimal digits.
template <> struct Kiln::Show<Kiln::Integer::GMP::Internals::BigNat> {
  static std::string showsPrec(int, const Kiln::Integer::GMP::Internals::BigNat &n) {
    return Kiln::Integer::Layer::naturalDecimal(n.raw);
  }
};
