// plusBigNat, timesBigNat, quotRemBigNat and powModInteger beside the same
// direct GMP integer calls (mpz_add, mpz_mul, mpz_tdiv_qr, mpz_powm) on the
// same operands, writing into integers allocated once outside the loop.
//
// Operand sizes N = 1, 2 and 1000 limbs: both addends and factors have N
// limbs; a quotient-remainder divides 2N limbs by N limbs; a modular power
// has an N-limb base and modulus and a one-limb exponent.
#include <Kiln/Integer/GMP/Internals.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <gmp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace I = Kiln::Integer::GMP::Internals;

std::vector<std::uint64_t> randomLimbs(std::size_t n, std::uint64_t seed) {
  std::vector<std::uint64_t> ls(n);
  for (auto &l : ls) {
    seed += 0x9e3779b97f4a7c15;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    l = z ^ (z >> 31);
  }
  ls.back() |= std::uint64_t(1) << 63;
  return ls;
}

I::BigNat bigNat(const std::vector<std::uint64_t> &ls) {
  std::vector<std::uint8_t> bytes(ls.size() * 8);
  std::memcpy(bytes.data(), ls.data(), bytes.size());
  return I::byteArrayToBigNatRaw(I::ByteArray(bytes), static_cast<std::int64_t>(ls.size()));
}

// A GMP integer holding the same limbs, freed at the end of the scope.
struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  explicit Mpz(const std::vector<std::uint64_t> &ls) {
    mpz_init(z);
    mpz_import(z, ls.size(), -1, 8, 0, 0, ls.data());
  }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz &) = delete;
  Mpz &operator=(const Mpz &) = delete;
};

std::size_t limbsOf(const benchmark::State &state) {
  return static_cast<std::size_t>(state.range(0));
}

void BM_PlusBigNat(benchmark::State &state) {
  const I::BigNat a = bigNat(randomLimbs(limbsOf(state), 1));
  const I::BigNat b = bigNat(randomLimbs(limbsOf(state), 2));
  for (auto _ : state)
    benchmark::DoNotOptimize(I::plusBigNat(a, b));
}
void BM_MpzAdd(benchmark::State &state) {
  const Mpz a(randomLimbs(limbsOf(state), 1)), b(randomLimbs(limbsOf(state), 2));
  Mpz r;
  for (auto _ : state) {
    mpz_add(r.z, a.z, b.z);
    benchmark::DoNotOptimize(r.z->_mp_d);
  }
}

void BM_TimesBigNat(benchmark::State &state) {
  const I::BigNat a = bigNat(randomLimbs(limbsOf(state), 3));
  const I::BigNat b = bigNat(randomLimbs(limbsOf(state), 4));
  for (auto _ : state)
    benchmark::DoNotOptimize(I::timesBigNat(a, b));
}
void BM_MpzMul(benchmark::State &state) {
  const Mpz a(randomLimbs(limbsOf(state), 3)), b(randomLimbs(limbsOf(state), 4));
  Mpz r;
  for (auto _ : state) {
    mpz_mul(r.z, a.z, b.z);
    benchmark::DoNotOptimize(r.z->_mp_d);
  }
}

void BM_QuotRemBigNat(benchmark::State &state) {
  const I::BigNat a = bigNat(randomLimbs(2 * limbsOf(state), 5));
  const I::BigNat b = bigNat(randomLimbs(limbsOf(state), 6));
  for (auto _ : state)
    benchmark::DoNotOptimize(I::quotRemBigNat(a, b));
}
void BM_MpzTdivQr(benchmark::State &state) {
  const Mpz a(randomLimbs(2 * limbsOf(state), 5)), b(randomLimbs(limbsOf(state), 6));
  Mpz q, r;
  for (auto _ : state) {
    mpz_tdiv_qr(q.z, r.z, a.z, b.z);
    benchmark::DoNotOptimize(q.z->_mp_d);
    benchmark::DoNotOptimize(r.z->_mp_d);
  }
}

void BM_PowModInteger(benchmark::State &state) {
  const I::Integer b = I::bigNatToInteger(bigNat(randomLimbs(limbsOf(state), 7)));
  const I::Integer e = I::bigNatToInteger(bigNat(randomLimbs(1, 8)));
  std::vector<std::uint64_t> modulus = randomLimbs(limbsOf(state), 9);
  modulus[0] |= 1;
  const I::Integer m = I::bigNatToInteger(bigNat(modulus));
  for (auto _ : state)
    benchmark::DoNotOptimize(I::powModInteger(b, e, m));
}
void BM_MpzPowm(benchmark::State &state) {
  std::vector<std::uint64_t> modulus = randomLimbs(limbsOf(state), 9);
  modulus[0] |= 1;
  const Mpz b(randomLimbs(limbsOf(state), 7)), e(randomLimbs(1, 8)), m(modulus);
  Mpz r;
  for (auto _ : state) {
    mpz_powm(r.z, b.z, e.z, m.z);
    benchmark::DoNotOptimize(r.z->_mp_d);
  }
}

#define SIZES Arg(1)->Arg(2)->Arg(1000)
BENCHMARK(BM_PlusBigNat)->SIZES;
BENCHMARK(BM_MpzAdd)->SIZES;
BENCHMARK(BM_TimesBigNat)->SIZES;
BENCHMARK(BM_MpzMul)->SIZES;
BENCHMARK(BM_QuotRemBigNat)->SIZES;
BENCHMARK(BM_MpzTdivQr)->SIZES;
BENCHMARK(BM_PowModInteger)->SIZES;
BENCHMARK(BM_MpzPowm)->SIZES;

} // namespace

int main(int argc, char **argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char *size : {"1", "2", "1000"}) {
    const std::string s = std::string("/") + size;
    pairs.emplace_back("BM_PlusBigNat" + s, "BM_MpzAdd" + s);
    pairs.emplace_back("BM_TimesBigNat" + s, "BM_MpzMul" + s);
    pairs.emplace_back("BM_QuotRemBigNat" + s, "BM_MpzTdivQr" + s);
    pairs.emplace_back("BM_PowModInteger" + s, "BM_MpzPowm" + s);
  }
  return KilnBench::runWithRatios(argc, argv, std::move(pairs));
}
