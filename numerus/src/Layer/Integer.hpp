// The layer's operations on integers and on naturals (Natural: a word, or a
// raw natural of at least two limbs). An integer is read by its value
// whatever its form; every result is in its proper form (small whenever it
// fits in a signed 64-bit value).
#pragma once

#include "Layer/BigNat.hpp"

#include <Kiln/Integer/Layer.hpp>

#include <cstdint>
#include <optional>
#include <tuple>

namespace Kiln::Integer::Layer {

struct Natural {
  enum class Form : std::uint8_t { Small, Big };
  Form form = Form::Small;
  std::uint64_t small = 0;
  BigNatRaw big;
};

// n, in its proper form.
Integer integerFromBigNatRaw(const BigNatRaw &n);
// -n, in its proper form.
Integer integerFromBigNatNegRaw(const BigNatRaw &n);
Integer integerFromWordNegRaw(std::uint64_t w);
// 1 when the form fits the value (a big form only outside the small range,
// its magnitude a valid raw natural), else 0.
std::int64_t integerCheckRaw(const Integer &i) noexcept;

// Never negative; integerGcd(0, 0) is 0 and integerLcm(x, 0) is 0.
Integer integerGcd(const Integer &a, const Integer &b);
Integer integerLcm(const Integer &a, const Integer &b);
Integer integerSqr(const Integer &a);
// (g, s, t) with g = gcd(a, b) >= 0 and g = a*s + b*t.
std::tuple<Integer, Integer, Integer> integerGcdeRaw(const Integer &a, const Integer &b);
// The number of digits of |i| in the base; 0 for zero. unexpectedValue for a
// base below 2.
std::uint64_t integerSizeInBaseRaw(std::uint64_t base, const Integer &i);

// The magnitude: a negative integer gives its absolute value.
Natural integerToNatural(const Integer &i);
Integer integerFromNatural(const Natural &n);
// y with x*y = 1 (mod m), 0 <= y < m; nothing when there is none (also for
// m = 0). Modulo 1 the inverse is 0.
std::optional<Natural> integerRecipModRaw(const Integer &x, const Natural &m);
// b^e mod m in 0 <= r < m; a negative e raises the inverse of b. Nothing when
// m = 0 or when e < 0 and b has no inverse modulo m.
std::optional<Natural> integerPowModRaw(const Integer &b, const Integer &e, const Natural &m);

} // namespace Kiln::Integer::Layer
