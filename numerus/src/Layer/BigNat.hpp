// The layer's operations on raw naturals (BigNatRaw: a ByteArray of 64-bit
// limbs, least significant first). Arguments are read by their value, so a
// raw natural with most significant zero limbs means the same as its
// normalised form; every result is normalised. A result needing more than
// maxLimbs limbs raises ArithError::Overflow; a zero divisor raises
// ArithError::DivideByZero. Raw words are std::uint64_t, raw ints
// std::int64_t, truth values raw ints 0 and 1.
//
// Sums, differences, products and quotients of raw naturals of at most two
// limbs are computed in machine arithmetic, inline below: no GMP call and,
// as such results have at most three limbs, no allocation.
// Other operands go to the functions over GMP's mpn layer (`...Limbs`).
#pragma once

#include "Layer/Limbs.hpp"

#include <Kiln/Integer/Layer.hpp>

#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace Kiln::Integer::Layer {

using BigNatRaw = ByteArray;

const BigNatRaw &bigNatZero();
const BigNatRaw &bigNatOne();

BigNatRaw bigNatAdd(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatMul(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatSqr(const BigNatRaw &a);
BigNatRaw bigNatQuot(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatRem(const BigNatRaw &a, const BigNatRaw &b);
std::pair<BigNatRaw, BigNatRaw> bigNatQuotRemRaw(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatGcd(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatAnd(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatOr(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatXor(const BigNatRaw &a, const BigNatRaw &b);
// a - b, or nothing when b > a.
std::optional<BigNatRaw> bigNatSub(const BigNatRaw &a, const BigNatRaw &b);

// The size class of the block for a sum of at most n + 1 limbs (none that
// is cached for a huge n), and a block's limbs.
inline std::size_t sumBlockClass(std::size_t n) noexcept {
  // sizeClass(capacityFor((n + 1) * 8)), counted in limbs.
  constexpr std::size_t perGranule = detail::granule / 8;
  return (n + perGranule) / perGranule;
}
inline Limb *blockLimbs(detail::BufferHeader *h) noexcept {
  return reinterpret_cast<Limb *>(detail::bufferBytes(h));
}

// The same four over GMP's mpn functions, for operands of any size.
BigNatRaw bigNatAddLimbs(const BigNatRaw &a, const BigNatRaw &b);
BigNatRaw bigNatMulLimbs(const BigNatRaw &a, const BigNatRaw &b);
std::pair<BigNatRaw, BigNatRaw> bigNatQuotRemLimbs(const BigNatRaw &a, const BigNatRaw &b);
std::optional<BigNatRaw> bigNatSubLimbs(const BigNatRaw &a, const BigNatRaw &b);

BigNatRaw bigNatAddWordRaw(const BigNatRaw &a, std::uint64_t w);
BigNatRaw bigNatMulWordRaw(const BigNatRaw &a, std::uint64_t w);
BigNatRaw bigNatQuotWordRaw(const BigNatRaw &a, std::uint64_t w);
std::uint64_t bigNatRemWordRaw(const BigNatRaw &a, std::uint64_t w);
std::pair<BigNatRaw, std::uint64_t> bigNatQuotRemWordRaw(const BigNatRaw &a, std::uint64_t w);
// gcd(a, w). gcd(a, 0) is a, which must then fit in a word (else Overflow).
std::uint64_t bigNatGcdWordRaw(const BigNatRaw &a, std::uint64_t w);
std::optional<BigNatRaw> bigNatSubWordRaw(const BigNatRaw &a, std::uint64_t w);

BigNatRaw bigNatShiftLRaw(const BigNatRaw &a, std::uint64_t n);
BigNatRaw bigNatShiftRRaw(const BigNatRaw &a, std::uint64_t n);
BigNatRaw bigNatSetBitRaw(const BigNatRaw &a, std::uint64_t i);
BigNatRaw bigNatClearBitRaw(const BigNatRaw &a, std::uint64_t i);
BigNatRaw bigNatComplementBitRaw(const BigNatRaw &a, std::uint64_t i);
// 2^i.
BigNatRaw bigNatBitRaw(std::uint64_t i);

bool bigNatIsZero(const BigNatRaw &a) noexcept;
std::strong_ordering bigNatCompare(const BigNatRaw &a, const BigNatRaw &b) noexcept;
std::strong_ordering bigNatCompareWordRaw(const BigNatRaw &a, std::uint64_t w) noexcept;
bool bigNatEq(const BigNatRaw &a, const BigNatRaw &b) noexcept;
std::int64_t bigNatEqRaw(const BigNatRaw &a, const BigNatRaw &b) noexcept;
std::int64_t bigNatEqWordRaw(const BigNatRaw &a, std::uint64_t w) noexcept;
std::int64_t bigNatGtWordRaw(const BigNatRaw &a, std::uint64_t w) noexcept;
// 1 when the array is a whole number of limbs and its most significant limb
// (if any) is not zero, else 0.
std::int64_t bigNatCheckRaw(const BigNatRaw &a) noexcept;

BigNatRaw bigNatFromWordRaw(std::uint64_t w);
BigNatRaw bigNatFromWord2Raw(std::uint64_t high, std::uint64_t low);
// The least significant 64 bits (as a raw int: their bit pattern).
std::int64_t bigNatToIntRaw(const BigNatRaw &a) noexcept;
std::uint64_t bigNatToWordRaw(const BigNatRaw &a) noexcept;
// The first `limbs` limbs of a byte array; a count below 0 or beyond the
// array raises an ErrorCall.
BigNatRaw bigNatFromWordArrayRaw(const ByteArray &array, std::int64_t limbs);

// floor(log_base a), exact. unexpectedValue for a base below 2 or a zero.
std::uint64_t bigNatLogBaseWordRaw(const BigNatRaw &a, std::uint64_t base);
// floor(log_base w), exact. unexpectedValue for a base below 2 or w == 0.
std::uint64_t wordLogBaseRaw(std::uint64_t base, std::uint64_t w);

inline BigNatRaw bigNatAdd(const BigNatRaw &x, const BigNatRaw &y) {
  if (isWide(x) && isWide(y)) {
    const Wide a = wideValue(x), sum = a + wideValue(y);
    return sum >= a ? fromWide(sum) : carriedWide(sum);
  }
  // The commonest long sum, of two normalised numbers of the same length n,
  // more than the object holds, into a block of n + 1 limbs from the
  // thread's cache, apart from the other cases: it needs little more than
  // GMP's call (no builder around the block, as mpn_add_n cannot throw, no
  // call before it, and only the block, n and the result kept across it).
  if (x.size() > (inlineLimbs + 1) * 8 - 1 && y.size() == x.size()) {
    const std::size_t n = storedLimbs(x);
    const Limb *const a = limbData(x), *const b = limbData(y);
    if (a[n - 1] != 0 && b[n - 1] != 0) {
      if (detail::BufferHeader *const h = detail::takeKept(sumBlockClass(n))) {
        const Limb carry = mpn_add_n(blockLimbs(h), a, b, static_cast<mp_size_t>(n));
        // The carry as the top limb; both from the block and the length in
        // bytes, so that only those two stay in registers across the call.
        const std::size_t bytes = n * 8;
        std::memcpy(detail::bufferBytes(h) + bytes, &carry, 8);
        return detail::ByteArrayAccess::adopt(h, bytes + carry * 8);
      }
    }
  }
  return bigNatAddLimbs(x, y);
}

inline std::optional<BigNatRaw> bigNatSub(const BigNatRaw &x, const BigNatRaw &y) {
  if (isWide(x) && isWide(y)) {
    const Wide a = wideValue(x), b = wideValue(y);
    if (b > a)
      return std::nullopt;
    return fromWide(a - b);
  }
  return bigNatSubLimbs(x, y);
}

inline BigNatRaw bigNatMul(const BigNatRaw &x, const BigNatRaw &y) {
  if (isWide(x) && isWide(y)) {
    const Wide a = wideValue(x), b = wideValue(y);
    if (a < wordLimit && b < wordLimit)
      return fromWide(a * b);
  }
  return bigNatMulLimbs(x, y);
}

inline std::pair<BigNatRaw, BigNatRaw> bigNatQuotRemRaw(const BigNatRaw &x, const BigNatRaw &y) {
  if (isWide(x) && isWide(y)) {
    const Wide a = wideValue(x), b = wideValue(y);
    if (b == 0)
      throwArith(ArithError::DivideByZero);
    if (a < wordLimit) // then b < a or b is a word too
      return b > a ? std::pair(BigNatRaw(), fromWide(a))
                   : std::pair(fromWide(Limb(a) / Limb(b)), fromWide(Limb(a) % Limb(b)));
    const Wide q = a / b;
    return {fromWide(q), fromWide(a - q * b)};
  }
  return bigNatQuotRemLimbs(x, y);
}

} // namespace Kiln::Integer::Layer
