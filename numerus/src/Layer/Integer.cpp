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

namespace {

// Runs f on a modulus above 1 as a GMP integer, giving f's result. GMP is
// never given 0 (it divides by zero, which ends the process): a zero modulus
// has no result. Modulo 1 every result is 0.
template <class F> std::optional<Natural> modulo(const Natural &m, F f) {
  Limb local = 0;
  const Limbs mv = naturalLimbs(m, local);
  if (mv.n == 0)
    return std::nullopt;
  if (mv.n == 1 && mv.p[0] == 1)
    return Natural{};
  const MpzView zm(mv, false);
  MpzTemp r;
  if (!f(r.get(), zm.get()))
    return std::nullopt;
  return naturalFromLimbs({mpz_limbs_read(r.get()), mpz_size(r.get())});
}

} // namespace

std::optional<Natural> integerRecipModRaw(const Integer &x, const Natural &m) {
  return modulo(m, [&](mpz_ptr r, mpz_srcptr zm) {
    const MpzView zx(x);
    return mpz_invert(r, zx.get(), zm) != 0;
  });
}

std::optional<Natural> integerPowModRaw(const Integer &b, const Integer &e, const Natural &m) {
  return modulo(m, [&](mpz_ptr r, mpz_srcptr zm) {
    const MpzView zb(b), ze(e, true);
    if (!isNegative(e)) {
      mpz_powm(r, zb.get(), ze.get(), zm);
      return true;
    }
    // A negative exponent raises the inverse; GMP would divide by zero when
    // there is none, so the inverse is sought first.
    MpzTemp inverse;
    if (mpz_invert(inverse.get(), zb.get(), zm) == 0)
      return false;
    mpz_powm(r, inverse.get(), ze.get(), zm);
    return true;
  });
}

} // namespace Kiln::Integer::Layer
