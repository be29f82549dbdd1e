// Integer and natural operations over GMP's mpz functions, given read-only
// views of the arguments' limbs; the results are copied out of GMP's
// integers into fresh raw naturals.
#include "Layer/Integer.hpp"

#include "Layer/Limbs.hpp"

#include <limits>

namespace Kiln::Integer::Layer {

namespace {

constexpr std::uint64_t smallMax = std::numeric_limits<std::int64_t>::max();

// The integer with magnitude v and the given sign, in its proper form. The
// big forms share `source` when it already holds exactly v.
Integer fromLimbs(bool negative, Limbs v, const BigNatRaw *source = nullptr) {
  if (v.n == 0)
    return {};
  if (v.n == 1) {
    const std::uint64_t w = v.p[0];
    if (!negative && w <= smallMax)
      return {Integer::Form::Small, static_cast<std::int64_t>(w), {}};
    if (negative && w <= smallMax + 1)
      return {Integer::Form::Small, static_cast<std::int64_t>(0 - w), {}};
  }
  BigNatRaw big = source ? normalised(*source, v) : copyLimbs(v.p, v.n);
  return {negative ? Integer::Form::BigNegative : Integer::Form::BigPositive, 0, std::move(big)};
}

Integer fromMpz(mpz_srcptr z) {
  return fromLimbs(mpz_sgn(z) < 0, {mpz_limbs_read(z), mpz_size(z)});
}

Natural naturalFromLimbs(Limbs v) {
  if (v.n <= 1)
    return {Natural::Form::Small, v.n == 0 ? 0 : v.p[0], {}};
  return {Natural::Form::Big, 0, copyLimbs(v.p, v.n)};
}

Limbs naturalLimbs(const Natural &n, Limb &local) noexcept {
  if (n.form == Natural::Form::Big)
    return view(n.big);
  local = n.small;
  return {&local, n.small == 0 ? 0u : 1u};
}

} // namespace

Integer integerFromBigNatRaw(const BigNatRaw &n) {
  return fromLimbs(false, view(n), &n);
}

Integer integerFromBigNatNegRaw(const BigNatRaw &n) {
  return fromLimbs(true, view(n), &n);
}

Integer integerFromWordNegRaw(std::uint64_t w) {
  const Limb local = w;
  return fromLimbs(true, {&local, w == 0 ? 0u : 1u});
}

std::int64_t integerCheckRaw(const Integer &i) noexcept {
  if (i.form == Integer::Form::Small)
    return 1;
  if (bigNatCheckRaw(i.big) == 0)
    return 0;
  const Limbs v = view(i.big);
  const std::uint64_t limit = i.form == Integer::Form::BigPositive ? smallMax : smallMax + 1;
  return v.n > 1 || (v.n == 1 && v.p[0] > limit) ? 1 : 0;
}

Integer integerGcd(const Integer &a, const Integer &b) {
  const MpzView za(a), zb(b);
  MpzTemp g;
  mpz_gcd(g.get(), za.get(), zb.get());
  return fromMpz(g.get());
}

Integer integerLcm(const Integer &a, const Integer &b) {
  const MpzView za(a), zb(b);
  checkLimbs(mpz_size(za.get()) + mpz_size(zb.get()));
  MpzTemp l;
  mpz_lcm(l.get(), za.get(), zb.get());
  return fromMpz(l.get());
}

Integer integerSqr(const Integer &a) {
  const MpzView za(a);
  checkLimbs(2 * mpz_size(za.get()));
  MpzTemp r;
  mpz_mul(r.get(), za.get(), za.get());
  return fromMpz(r.get());
}

std::tuple<Integer, Integer, Integer> integerGcdeRaw(const Integer &a, const Integer &b) {
  const MpzView za(a), zb(b);
  MpzTemp g, s, t;
  mpz_gcdext(g.get(), s.get(), t.get(), za.get(), zb.get());
  return {fromMpz(g.get()), fromMpz(s.get()), fromMpz(t.get())};
}

std::uint64_t integerSizeInBaseRaw(std::uint64_t base, const Integer &i) {
  if (base < 2)
    unexpectedValue("size in a base below 2");
  Limb local = 0;
  const Limbs v = magnitude(i, local);
  return v.n == 0 ? 0 : limbsLogBase(v, base) + 1;
}

Natural integerToNatural(const Integer &i) {
  Limb local = 0;
  const Limbs v = magnitude(i, local);
  if (v.n > 1 && i.form != Integer::Form::Small)
    return {Natural::Form::Big, 0, normalised(i.big, v)};
  return naturalFromLimbs(v);
}

Integer integerFromNatural(const Natural &n) {
  if (n.form == Natural::Form::Big)
    return integerFromBigNatRaw(n.big);
  const Limb local = n.small;
  return fromLimbs(false, {&local, n.small == 0 ? 0u : 1u});
}

std::optional<Natural> integerRecipModRaw(const Integer &x, const Natural &m) {
  Limb local = 0;
  const Limbs mv = naturalLimbs(m, local);
  if (mv.n == 0)
    return std::nullopt;
  if (mv.n == 1 && mv.p[0] == 1)
    return Natural{};
  const MpzView zx(x), zm(mv, false);
  MpzTemp r;
  if (mpz_invert(r.get(), zx.get(), zm.get()) == 0)
    return std::nullopt;
  return naturalFromLimbs({mpz_limbs_read(r.get()), mpz_size(r.get())});
}

std::optional<Natural> integerPowModRaw(const Integer &b, const Integer &e, const Natural &m) {
  Limb local = 0;
  const Limbs mv = naturalLimbs(m, local);
  // GMP divides by zero (and ends the process) for a zero modulus, and for a
  // negative exponent of a base without an inverse: both are answered here.
  if (mv.n == 0)
    return std::nullopt;
  if (mv.n == 1 && mv.p[0] == 1)
    return Natural{};
  const MpzView zb(b), zm(mv, false), ze(e, true);
  MpzTemp r;
  if (isNegative(e)) {
    MpzTemp inverse;
    if (mpz_invert(inverse.get(), zb.get(), zm.get()) == 0)
      return std::nullopt;
    mpz_powm(r.get(), inverse.get(), ze.get(), zm.get());
  } else {
    mpz_powm(r.get(), zb.get(), ze.get(), zm.get());
  }
  return naturalFromLimbs({mpz_limbs_read(r.get()), mpz_size(r.get())});
}

} // namespace Kiln::Integer::Layer
