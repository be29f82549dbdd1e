// Uses numerus alone.
#include <Kiln/Integer/GMP/Internals.hpp>

#include <cstdio>

// Shifts 1 left by 100 bits and expects 31 decimal digits, as 2^100 is about 1.27 * 10^30.
int main() {
  namespace N = Kiln::Integer::GMP::Internals;
  const N::BigNat a = N::shiftLBigNat(N::oneBigNat(), 100);
  if (N::sizeInBaseBigNat(a, 10) != 31) {
    std::fprintf(stderr, "numerus: 2^100 has not 31 digits\n");
    return 1;
  }
  return 0;
}
