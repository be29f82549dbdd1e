// Test fixtures: numbers built from their limbs (unchecked, so that
// unnormalised values can be made) or from decimal text through GMP, and
// their printing in test failures.
#pragma once

#include <Kiln/Integer/GMP/Internals.hpp>

#include <gmp.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace NumerusTest {

namespace I = Kiln::Integer::GMP::Internals;

// A BigNat holding exactly these limbs (least significant first).
inline I::BigNat limbs(const std::vector<std::uint64_t> &ls) {
  std::vector<std::uint8_t> bytes(ls.size() * 8);
  if (!ls.empty())
    std::memcpy(bytes.data(), ls.data(), bytes.size());
  return I::BigNat{I::ByteArray(bytes)};
}

// A BigNat from decimal digits, normalised (built by GMP, not by numerus).
inline I::BigNat nat(const std::string &decimal) {
  mpz_t z;
  mpz_init_set_str(z, decimal.c_str(), 10);
  std::vector<std::uint64_t> ls(mpz_limbs_read(z), mpz_limbs_read(z) + mpz_size(z));
  mpz_clear(z);
  return limbs(ls);
}

// An integer in its proper form from decimal digits.
inline I::Integer integer(const std::string &decimal) {
  if (decimal.front() == '-')
    return I::bigNatToNegInteger(nat(decimal.substr(1)));
  return I::bigNatToInteger(nat(decimal));
}

// 2^k.
inline I::BigNat pow2(unsigned k) {
  std::vector<std::uint64_t> ls(k / 64 + 1, 0);
  ls.back() = std::uint64_t(1) << (k % 64);
  return limbs(ls);
}

inline std::string decimal(const I::BigNat &n) {
  return Kiln::show(n);
}
inline std::string decimal(const I::Integer &i) {
  return Kiln::Integer::Layer::integerDecimal(i);
}

} // namespace NumerusTest

namespace Kiln::Integer::GMP::Internals {
inline void PrintTo(const BigNat &n, std::ostream *os) {
  *os << Kiln::show(n) << " (" << n.raw.size() << " bytes)";
}
} // namespace Kiln::Integer::GMP::Internals

namespace Kiln::Integer::Layer {
inline void PrintTo(const Integer &i, std::ostream *os) {
  static const char *const forms[] = {"S", "Jp", "Jn"};
  *os << forms[static_cast<int>(i.form)] << " " << integerDecimal(i);
}
} // namespace Kiln::Integer::Layer
