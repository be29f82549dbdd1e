// Arithmetic, bit operations and comparisons on raw naturals over GMP's mpn
// functions, which read the arguments' limbs in place and write into a fresh
// buffer of the result's largest size. Every mpn call gets non-empty,
// normalised operands in the order and sizes it requires. Operands of at
// most two limbs are computed in machine arithmetic where that is exact (see
// BigNat.hpp).
#include "Layer/BigNat.hpp"

#include "Layer/Limbs.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Kiln::Integer::Layer {

namespace {

// GMP's sizes are signed while the layer counts in std::size_t. The cast sits here so that the
// calls stay readable.
mp_size_t sz(std::size_t n) {
  return static_cast<mp_size_t>(n);
}

// The larger operand first (as mpn_add, mpn_mul and the bitwise fills need).
void largerFirst(Limbs &a, Limbs &b) {
  // Swaps only the two views; no limb moves. It suits only operations where the order of operands
  // does not matter, so subtraction and division do not use it.
  if (a.n < b.n)
    std::swap(a, b);
}

BigNatRaw fromWord(Limb w) noexcept {
  return fromWide(w);
}

// A copy of a's limbs with room for `size` limbs (size >= a.n), zero above.
LimbBuilder widened(Limbs a, std::size_t size) {
  // The buffer starts with unset contents as far as this code relies on it, so both parts are
  // written. The copy is skipped for an empty number, whose pointer need not be valid for memcpy.
  LimbBuilder r(size);
  if (a.n > 0)
    std::memcpy(r.data(), a.p, a.n * 8);
  std::fill(r.data() + a.n, r.data() + size, Limb(0));
  return r;
}

enum class BitOp { Set, Clear, Complement };

// Splits i into a limb index and a mask within that limb; i = 70 gives limb 1 and mask 2^6. A bit
// above the number, a bit that already has the wanted value and a real change are then handled
// apart.
BigNatRaw changeBit(const BigNatRaw &a, std::uint64_t i, BitOp op) {
  const Limbs v = view(a);
  const std::uint64_t limb = i / 64;
  const Limb mask = Limb(1) << (i % 64);
  if (limb >= v.n) {
    if (op == BitOp::Clear)
      return normalised(a, v);
    // The bit lies above the number: the result has limb + 1 limbs.
    if (limb >= maxLimbs)
      throwArith(ArithError::Overflow);
    // Setting bit 130 in a one-limb number gives limb 2 and a size of 3: the old limb, a zero limb
    // from widened, and the mask 4. The mask is nonzero, so the top limb is too.
    LimbBuilder r = widened(v, limb + 1);
    r.data()[limb] = mask;
    return std::move(r).finish(limb + 1);
  }
  const bool isSet = (v.p[limb] & mask) != 0;
  // Nothing would change, so no new buffer is filled. Complement never stops here.
  if ((op == BitOp::Set && isSet) || (op == BitOp::Clear && !isSet))
    return normalised(a, v);
  LimbBuilder r = widened(v, v.n);
  // Flipping is right for all three operations: Set arrives here only with the bit clear, and
  // Clear only with it set.
  r.data()[limb] ^= mask;
  // Flipping the only bit of the top limb leaves zero limbs for finish to drop: clearing bit 64 of
  // 2^64 gives zero.
  return std::move(r).finish(v.n);
}

enum class Logic { And, Or, Xor };

BigNatRaw logic(const BigNatRaw &x, const BigNatRaw &y, Logic op) {
  const Limbs vx = view(x), vy = view(y);
  // The mpn functions need at least one limb, so zero is settled by rule: and gives zero, or and
  // xor give the other operand.
  if (vx.n == 0 || vy.n == 0) {
    if (op == Logic::And)
      return BigNatRaw();
    return vx.n == 0 ? normalised(y, vy) : normalised(x, vx);
  }
  Limbs a = vx, b = vy;
  largerFirst(a, b);
  // Above the shorter operand an and has only zeros, so its result needs just b.n limbs. For or
  // and xor it can be as long as the longer one.
  const std::size_t size = op == Logic::And ? b.n : a.n;
  LimbBuilder r(size);
  switch (op) {
  case Logic::And:
    mpn_and_n(r.data(), a.p, b.p, sz(b.n));
    break;
  case Logic::Or:
    mpn_ior_n(r.data(), a.p, b.p, sz(b.n));
    break;
  case Logic::Xor:
    mpn_xor_n(r.data(), a.p, b.p, sz(b.n));
    break;
  }
  // Against the missing limbs of b, which count as zero, or and xor leave a's upper limbs as they
  // are, so they are copied. For and the sizes are equal and nothing is copied.
  if (size > b.n)
    std::memcpy(r.data() + b.n, a.p + b.n, (size - b.n) * 8);
  // The top limbs can cancel or mask to zero; the xor of a number with itself is all zeros until
  // finish trims it.
  return std::move(r).finish(size);
}

// Only the sign of c counts, as with the result of memcmp.
std::strong_ordering ordering(int c) {
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

} // namespace

// Zero is the empty array, with no limbs at all. The static is built on the first call, and
// callers share it by reference.
const BigNatRaw &bigNatZero() {
  static const BigNatRaw zero;
  return zero;
}

const BigNatRaw &bigNatOne() {
  // Never destroyed, so that threads still running at exit can use it.
  static const BigNatRaw *const one = new BigNatRaw(fromWord(1));
  return *one;
}

BigNatRaw bigNatAddLimbs(const BigNatRaw &x, const BigNatRaw &y) {
  Limbs a = view(x), b = view(y);
  if (a.n == 0)
    return normalised(y, b);
  if (b.n == 0)
    return normalised(x, a);
  largerFirst(a, b);
  LimbBuilder r(a.n + 1);
  Limb *sum = r.data();
  // The shared low limbs are added first, and the carry then runs through the rest of a. That
  // second call needs at least one limb, hence the length test before it.
  Limb carry = mpn_add_n(sum, a.p, b.p, sz(b.n));
  if (a.n > b.n)
    carry = mpn_add_1(sum + b.n, a.p + b.n, sz(a.n - b.n), carry);
  // The carry is stored even when it is zero; the length passed to finishNormalised then leaves it
  // out. Three limbs of all ones plus 1 carry out, giving four limbs.
  sum[a.n] = carry;
  // a is normalised: the sum has a.n limbs, or one more for the carry.
  return std::move(r).finishNormalised(a.n + carry);
}

std::optional<BigNatRaw> bigNatSubLimbs(const BigNatRaw &x, const BigNatRaw &y) {
  const Limbs a = view(x), b = view(y);
  // Both views are normalised, so fewer limbs means a smaller number and the subtraction can be
  // refused without doing it.
  if (a.n < b.n)
    return std::nullopt;
  if (b.n == 0)
    return normalised(x, a);
  LimbBuilder r(a.n);
  // With equal lengths the order is known only from the borrow. A borrow out of the top means y >
  // x, and the half-made result is dropped with its builder.
  if (mpn_sub(r.data(), a.p, sz(a.n), b.p, sz(b.n)) != 0)
    return std::nullopt;
  // A difference can be much shorter than a: 2^64 - 1 leaves a zero top limb, which finish
  // removes.
  return std::move(r).finish(a.n);
}

BigNatRaw bigNatMulLimbs(const BigNatRaw &x, const BigNatRaw &y) {
  Limbs a = view(x), b = view(y);
  if (a.n == 0 || b.n == 0)
    return BigNatRaw();
  // The size is checked before the buffer is made. A product of a.n and b.n limbs has a.n + b.n
  // limbs or one fewer, and finish settles which.
  checkLimbs(a.n + b.n);
  largerFirst(a, b);
  LimbBuilder r(a.n + b.n);
  // The same pointer and length mean both operands are the same limbs, as in x * x, so GMP's
  // faster squaring can be used.
  if (a.p == b.p && a.n == b.n)
    mpn_sqr(r.data(), a.p, sz(a.n));
  else
    mpn_mul(r.data(), a.p, sz(a.n), b.p, sz(b.n));
  return std::move(r).finish(a.n + b.n);
}

BigNatRaw bigNatSqr(const BigNatRaw &x) {
  // Below wordLimit the square fits in a Wide, so no GMP call is needed. Larger two-limb values
  // take the path below.
  if (isWide(x) && wideValue(x) < wordLimit)
    return fromWide(wideValue(x) * wideValue(x));
  const Limbs a = view(x);
  if (a.n == 0)
    return BigNatRaw();
  checkLimbs(2 * a.n);
  LimbBuilder r(2 * a.n);
  mpn_sqr(r.data(), a.p, sz(a.n));
  return std::move(r).finish(2 * a.n);
}

std::pair<BigNatRaw, BigNatRaw> bigNatQuotRemLimbs(const BigNatRaw &x, const BigNatRaw &y) {
  const Limbs a = view(x), b = view(y);
  // This comes first because mpn_tdiv_qr needs a divisor with a nonzero top limb, which a zero
  // divisor lacks.
  if (b.n == 0)
    throwArith(ArithError::DivideByZero);
  // A dividend with fewer limbs is below the divisor, so the quotient is zero and the remainder is
  // x. It also keeps the size computed next from wrapping around.
  if (a.n < b.n)
    return {BigNatRaw(), normalised(x, a)};
  // Five limbs divided by two give at most four quotient limbs. The remainder is below b, so b.n
  // limbs hold it.
  const std::size_t qn = a.n - b.n + 1;
  LimbBuilder q(qn), r(b.n);
  mpn_tdiv_qr(q.data(), r.data(), 0, a.p, sz(a.n), b.p, sz(b.n));
  return {std::move(q).finish(qn), std::move(r).finish(b.n)};
}

// Takes one half of the combined division, so a zero divisor is handled there, as it is for
// bigNatRem.
BigNatRaw bigNatQuot(const BigNatRaw &a, const BigNatRaw &b) {
  return bigNatQuotRemRaw(a, b).first;
}

BigNatRaw bigNatRem(const BigNatRaw &a, const BigNatRaw &b) {
  return bigNatQuotRemRaw(a, b).second;
}

BigNatRaw bigNatGcd(const BigNatRaw &x, const BigNatRaw &y) {
  const Limbs a = view(x), b = view(y);
  if (a.n == 0)
    return normalised(y, b);
  if (b.n == 0)
    return normalised(x, a);
  // mpz_gcd works on mpz objects, so the limbs are presented through views, and the result is
  // taken out of a GMP temporary.
  const MpzView za(a, false), zb(b, false);
  MpzTemp g;
  mpz_gcd(g.get(), za.get(), zb.get());
  return magnitudeOf(g.get());
}

BigNatRaw bigNatAnd(const BigNatRaw &a, const BigNatRaw &b) {
  return logic(a, b, Logic::And);
}
BigNatRaw bigNatOr(const BigNatRaw &a, const BigNatRaw &b) {
  return logic(a, b, Logic::Or);
}
BigNatRaw bigNatXor(const BigNatRaw &a, const BigNatRaw &b) {
  return logic(a, b, Logic::Xor);
}

BigNatRaw bigNatAddWordRaw(const BigNatRaw &x, std::uint64_t w) {
  if (isWide(x)) {
    const Wide a = wideValue(x), sum = a + w;
    // Wide arithmetic wraps at 2^128, and a sum below a shows that it did. With a = 2^128 - 1 and
    // w = 1 the sum is 0, and carriedWide restores the lost carry as a third limb.
    return sum >= a ? fromWide(sum) : carriedWide(sum);
  }
  const Limbs a = view(x);
  if (a.n == 0)
    return fromWord(w);
  if (w == 0)
    return normalised(x, a);
  checkLimbs(a.n + 1);
  LimbBuilder r(a.n + 1);
  // The low limbs are written by the call and its returned carry becomes the top limb, which
  // finish drops when it is zero.
  r.data()[a.n] = mpn_add_1(r.data(), a.p, sz(a.n), w);
  return std::move(r).finish(a.n + 1);
}

std::optional<BigNatRaw> bigNatSubWordRaw(const BigNatRaw &x, std::uint64_t w) {
  if (isWide(x)) {
    const Wide a = wideValue(x);
    if (w > a)
      return std::nullopt;
    return fromWide(a - w);
  }
  const Limbs a = view(x);
  // The order matters: subtracting 0 from zero is allowed and returns here, so at the next test a
  // zero x means the result would be negative.
  if (w == 0)
    return normalised(x, a);
  if (a.n == 0)
    return std::nullopt;
  LimbBuilder r(a.n);
  if (mpn_sub_1(r.data(), a.p, sz(a.n), w) != 0)
    return std::nullopt;
  return std::move(r).finish(a.n);
}

BigNatRaw bigNatMulWordRaw(const BigNatRaw &x, std::uint64_t w) {
  // Two factors of one word each have a product below 2^128, so it cannot wrap.
  if (isWide(x) && wideValue(x) < wordLimit)
    return fromWide(wideValue(x) * w);
  const Limbs a = view(x);
  if (a.n == 0 || w == 0)
    return BigNatRaw();
  checkLimbs(a.n + 1);
  LimbBuilder r(a.n + 1);
  // The call returns the limb that overflows the top; 2^128 times 2^64 - 1, for example, leaves it
  // zero and finish drops it.
  r.data()[a.n] = mpn_mul_1(r.data(), a.p, sz(a.n), w);
  return std::move(r).finish(a.n + 1);
}

std::pair<BigNatRaw, std::uint64_t> bigNatQuotRemWordRaw(const BigNatRaw &x, std::uint64_t w) {
  const Limbs a = view(x);
  if (w == 0)
    throwArith(ArithError::DivideByZero);
  // At most one limb needs no quotient buffer, just machine division.
  if (a.n <= 1)
    return {fromWord(lowLimb(a) / w), lowLimb(a) % w};
  LimbBuilder q(a.n);
  // Writes a.n quotient limbs and returns the remainder. The top quotient limb is zero when w
  // exceeds a's top limb: 2^64 / 2 gives the limbs 2^63 and 0.
  const Limb r = mpn_divrem_1(q.data(), 0, a.p, sz(a.n), w);
  return {std::move(q).finish(a.n), r};
}

BigNatRaw bigNatQuotWordRaw(const BigNatRaw &a, std::uint64_t w) {
  return bigNatQuotRemWordRaw(a, w).first;
}

std::uint64_t bigNatRemWordRaw(const BigNatRaw &x, std::uint64_t w) {
  const Limbs a = view(x);
  if (w == 0)
    throwArith(ArithError::DivideByZero);
  // mpn_mod_1 yields just the remainder, so unlike the quotient this needs no buffer.
  return a.n <= 1 ? lowLimb(a) % w : mpn_mod_1(a.p, sz(a.n), w);
}

std::uint64_t bigNatGcdWordRaw(const BigNatRaw &x, std::uint64_t w) {
  const Limbs a = view(x);
  // mpn_gcd_1 needs a nonzero word, so w = 0 is settled here, where the answer is x itself and has
  // to fit the returned word.
  if (w == 0) {
    if (a.n > 1)
      throwArith(ArithError::Overflow);
    return a.n == 0 ? 0 : a.p[0];
  }
  return a.n == 0 ? w : mpn_gcd_1(a.p, sz(a.n), w);
}

BigNatRaw bigNatShiftLRaw(const BigNatRaw &x, std::uint64_t n) {
  const Limbs a = view(x);
  if (a.n == 0 || n == 0)
    return normalised(x, a);
  // The count splits into whole limbs and a rest: n = 70 gives one limb and 6 bits. Shifting 2^63
  // by 70 gives three limbs, 0, 0 and 32, which is 2^133.
  const std::uint64_t limbs = n / 64;
  const unsigned bits = static_cast<unsigned>(n % 64);
  // The result has a.n + limbs + 1 limbs; compared without overflowing.
  if (a.n >= maxLimbs || limbs > maxLimbs - a.n - 1)
    throwArith(ArithError::Overflow);
  const std::size_t size = a.n + limbs + 1;
  LimbBuilder r(size);
  std::fill(r.data(), r.data() + limbs, Limb(0));
  // mpn_lshift accepts only counts from 1 to 63, so a shift by whole limbs has to be a copy.
  if (bits == 0) {
    std::memcpy(r.data() + limbs, a.p, a.n * 8);
    r.data()[size - 1] = 0;
  } else {
    // The returned value holds the bits pushed out of a's top limb and becomes the new top limb.
    r.data()[size - 1] = mpn_lshift(r.data() + limbs, a.p, sz(a.n), bits);
  }
  return std::move(r).finish(size);
}

BigNatRaw bigNatShiftRRaw(const BigNatRaw &x, std::uint64_t n) {
  const Limbs a = view(x);
  if (n == 0)
    return normalised(x, a);
  const std::uint64_t limbs = n / 64;
  const unsigned bits = static_cast<unsigned>(n % 64);
  // Every limb is shifted out. Without this test the size below would be zero or wrap around.
  if (limbs >= a.n)
    return BigNatRaw();
  const std::size_t size = a.n - limbs;
  LimbBuilder r(size);
  // The same limit on the bit count as for the left shift. Bits that fall off the low end are
  // ignored, so the result is rounded down.
  if (bits == 0)
    std::memcpy(r.data(), a.p + limbs, size * 8);
  else
    mpn_rshift(r.data(), a.p + limbs, sz(size), bits);
  return std::move(r).finish(size);
}

BigNatRaw bigNatSetBitRaw(const BigNatRaw &a, std::uint64_t i) {
  return changeBit(a, i, BitOp::Set);
}
BigNatRaw bigNatClearBitRaw(const BigNatRaw &a, std::uint64_t i) {
  return changeBit(a, i, BitOp::Clear);
}
BigNatRaw bigNatComplementBitRaw(const BigNatRaw &a, std::uint64_t i) {
  return changeBit(a, i, BitOp::Complement);
}
// Starting from zero, the bit lies above the number for any i, so changeBit always builds a new
// number of i / 64 + 1 limbs.
BigNatRaw bigNatBitRaw(std::uint64_t i) {
  return changeBit(BigNatRaw(), i, BitOp::Set);
}

bool bigNatIsZero(const BigNatRaw &a) noexcept {
  return view(a).n == 0;
}

std::strong_ordering bigNatCompare(const BigNatRaw &a, const BigNatRaw &b) noexcept {
  return ordering(compareLimbs(view(a), view(b)));
}

std::strong_ordering bigNatCompareWordRaw(const BigNatRaw &x, std::uint64_t w) noexcept {
  const Limbs a = view(x);
  // The view has no zero limbs at the top, so two or more limbs mean at least 2^64, more than any
  // word.
  if (a.n > 1)
    return std::strong_ordering::greater;
  return (a.n == 0 ? Limb(0) : a.p[0]) <=> w;
}

bool bigNatEq(const BigNatRaw &a, const BigNatRaw &b) noexcept {
  return compareLimbs(view(a), view(b)) == 0;
}
std::int64_t bigNatEqRaw(const BigNatRaw &a, const BigNatRaw &b) noexcept {
  return bigNatEq(a, b) ? 1 : 0;
}
std::int64_t bigNatEqWordRaw(const BigNatRaw &a, std::uint64_t w) noexcept {
  return bigNatCompareWordRaw(a, w) == 0 ? 1 : 0;
}
std::int64_t bigNatGtWordRaw(const BigNatRaw &a, std::uint64_t w) noexcept {
  return bigNatCompareWordRaw(a, w) > 0 ? 1 : 0;
}

std::int64_t bigNatCheckRaw(const BigNatRaw &a) noexcept {
  // Reads the array directly, since view would hide the zero top limb this looks for. An array of
  // 12 bytes fails here, before the rest is taken as limbs.
  if (a.size() % 8 != 0)
    return 0;
  const std::size_t n = storedLimbs(a);
  return n == 0 || limbData(a)[n - 1] != 0 ? 1 : 0;
}

BigNatRaw bigNatFromWordRaw(std::uint64_t w) {
  return fromWord(w);
}

BigNatRaw bigNatFromWord2Raw(std::uint64_t high, std::uint64_t low) {
  return fromWide(Wide(high) << 64 | low);
}

// The signed reading of the low word: a lowest limb of 2^64 - 1 gives -1.
std::int64_t bigNatToIntRaw(const BigNatRaw &a) noexcept {
  return static_cast<std::int64_t>(bigNatToWordRaw(a));
}

std::uint64_t bigNatToWordRaw(const BigNatRaw &x) noexcept {
  const Limbs a = view(x);
  return a.n == 0 ? 0 : a.p[0];
}

BigNatRaw bigNatFromWordArrayRaw(const ByteArray &array, std::int64_t limbs) {
  // A negative count is refused before the cast, which would make it huge.
  if (limbs < 0 || static_cast<std::uint64_t>(limbs) > storedLimbs(array))
    outOfRange("limb count " + std::to_string(limbs) + " is outside a byte array of " +
               std::to_string(array.size()) + " bytes");
  const auto n = static_cast<std::size_t>(limbs);
  // Zero limbs at the top of the chosen range are dropped here. Sharing below also needs the range
  // to cover the entire array, so leftover bytes or dropped limbs lead to a copy.
  const Limbs v = normalise(limbData(array), n);
  // The array is immutable: when it is exactly the normalised number, share it.
  return v.n * 8 == array.size() ? array : copyLimbs(v.p, v.n);
}

std::uint64_t wordLogBaseRaw(std::uint64_t base, std::uint64_t w) {
  // With base 1 the loop below would never end, and base 0 would divide by zero.
  if (base < 2)
    unexpectedValue("logarithm in a base below 2");
  if (w == 0)
    unexpectedValue("logarithm of zero");
  std::uint64_t e = 0;
  // Each division takes one factor of the base away: 1000 in base 10 goes to 100, 10 and 1, so e
  // is 3.
  for (; w >= base; w /= base)
    ++e;
  return e;
}

// Needs a nonzero a and a base of at least 2, which bigNatLogBaseWordRaw checks before calling.
// Powers of two and single limbs have exact short paths; the rest starts from an estimate and
// corrects it.
std::uint64_t limbsLogBase(Limbs a, std::uint64_t base) {
  const std::size_t bits = bitLength(a);
  // For a power of two, the logarithm follows from the bit length alone. In base 16 a number of
  // 200 bits gives 199 / 4 = 49.
  if ((base & (base - 1)) == 0)
    return (bits - 1) / static_cast<std::size_t>(__builtin_ctzll(base));
  if (a.n == 1)
    return wordLogBaseRaw(base, a.p[0]);
  // a >= 2^(bits-1), so log_base a >= (bits-1) / log2(base). The estimate
  // below is a little under that quotient despite rounding, hence at most
  // the exact logarithm; base^(estimate+k) is then compared with a upwards.
  // As a < 2^bits and base >= 3, the exact value exceeds the estimate by at
  // most 2, so the loop runs at most three times.
  const double quotient = static_cast<double>(bits - 1) / std::log2(static_cast<double>(base));
  // The factor lowers the quotient by far more than double rounding can raise it. For 2^64 in base
  // 10, 64 / 3.32 is about 19.27 and e starts at 19.
  std::uint64_t e = static_cast<std::uint64_t>(quotient * (1.0 - 0x1p-40));
  const MpzView za(a, false);
  MpzTemp power;
  mpz_ui_pow_ui(power.get(), base, e);
  for (;;) {
    // After this step power is base^(e+1). If that exceeds a, e is the answer: 10^20 is above
    // 2^64, so the example ends at once with 19.
    mpz_mul_ui(power.get(), power.get(), base);
    if (mpz_cmp(power.get(), za.get()) > 0)
      return e;
    ++e;
  }
}

std::uint64_t bigNatLogBaseWordRaw(const BigNatRaw &x, std::uint64_t base) {
  if (base < 2)
    unexpectedValue("logarithm in a base below 2");
  const Limbs a = view(x);
  if (a.n == 0)
    unexpectedValue("logarithm of zero");
  return limbsLogBase(a, base);
}

} // namespace Kiln::Integer::Layer
