// plusBigNat, timesBigNat, quotRemBigNat and powModInteger beside the same
// direct GMP integer calls (mpz_add, mpz_mul, mpz_tdiv_qr, mpz_powm) on the
// same operands, writing into integers allocated once outside the loop.
// Before any timing, each benchmark checks that both sides give the same
// value; a difference ends the benchmark with an error.
//
// The argument is the operand size in bits, each operand with its top bit
// set: both addends and factors have that size; a quotient-remainder divides
// a number of that size by one of half the size; a modular power has a base
// and modulus of that size and a 64-bit exponent. 64 bits is a machine word
// (a sum of two needs 65 bits, a product 128); 1000 bits are 16 limbs;
// 64000 bits are 1000 limbs.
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

// A number of exactly `bits` bits, its other bits from the seed.
std::vector<std::uint64_t> randomLimbs(std::size_t bits, std::uint64_t seed) {
  std::vector<std::uint64_t> ls((bits + 63) / 64);
  for (auto &l : ls) {
    seed += 0x9e3779b97f4a7c15;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    l = z ^ (z >> 31);
  }
  const unsigned top = static_cast<unsigned>((bits - 1) % 64);
  ls.back() &= top == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (top + 1)) - 1;
  ls.back() |= std::uint64_t(1) << top;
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

bool same(const I::BigNat &n, const mpz_t z) {
  const std::vector<std::uint64_t> ls(mpz_limbs_read(z), mpz_limbs_read(z) + mpz_size(z));
  return mpz_sgn(z) >= 0 && I::eqBigNat(n, bigNat(ls));
}
bool same(const I::Integer &i, const mpz_t z) {
  if (const auto big = I::JpRaw.match(i))
    return same(*big, z);
  const auto small = I::SRaw.match(i);
  return small && mpz_fits_slong_p(z) && *small == mpz_get_si(z);
}

std::size_t bitsOf(const benchmark::State &state) {
  return static_cast<std::size_t>(state.range(0));
}

// Ends the benchmark unless ours equals GMP's result.
template <class T> bool check(benchmark::State &state, const T &ours, const mpz_t theirs) {
  if (same(ours, theirs))
    return true;
  state.SkipWithError("the result differs from GMP's");
  return false;
}

// f(a, b) on two numbers of the benchmark's size from the seeds, checked
// against the GMP function into a preallocated integer, then timed.
template <class F>
void timeOurs(benchmark::State &state, std::uint64_t seed, F f,
              void (*gmp)(mpz_ptr, mpz_srcptr, mpz_srcptr)) {
  const auto la = randomLimbs(bitsOf(state), seed), lb = randomLimbs(bitsOf(state), seed + 1);
  const I::BigNat a = bigNat(la), b = bigNat(lb);
  const Mpz za(la), zb(lb);
  Mpz r;
  gmp(r.z, za.z, zb.z);
  if (!check(state, f(a, b), r.z))
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(f(a, b));
}
// The GMP function on the same numbers, into an integer allocated once.
void timeGmp(benchmark::State &state, std::uint64_t seed,
             void (*gmp)(mpz_ptr, mpz_srcptr, mpz_srcptr)) {
  const Mpz a(randomLimbs(bitsOf(state), seed)), b(randomLimbs(bitsOf(state), seed + 1));
  Mpz r;
  for (auto _ : state) {
    gmp(r.z, a.z, b.z);
    benchmark::DoNotOptimize(r.z->_mp_d);
  }
}

void BM_PlusBigNat(benchmark::State &state) {
  timeOurs(state, 1, I::plusBigNat, mpz_add);
}
void BM_MpzAdd(benchmark::State &state) {
  timeGmp(state, 1, mpz_add);
}
void BM_TimesBigNat(benchmark::State &state) {
  timeOurs(state, 3, I::timesBigNat, mpz_mul);
}
void BM_MpzMul(benchmark::State &state) {
  timeGmp(state, 3, mpz_mul);
}

void BM_QuotRemBigNat(benchmark::State &state) {
  const auto la = randomLimbs(bitsOf(state), 5), lb = randomLimbs(bitsOf(state) / 2, 6);
  const I::BigNat a = bigNat(la), b = bigNat(lb);
  const Mpz za(la), zb(lb);
  Mpz q, r;
  mpz_tdiv_qr(q.z, r.z, za.z, zb.z);
  const auto [qs, rs] = I::quotRemBigNat(a, b);
  if (!check(state, qs, q.z) || !check(state, rs, r.z))
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(I::quotRemBigNat(a, b));
}
void BM_MpzTdivQr(benchmark::State &state) {
  const Mpz a(randomLimbs(bitsOf(state), 5)), b(randomLimbs(bitsOf(state) / 2, 6));
  Mpz q, r;
  for (auto _ : state) {
    mpz_tdiv_qr(q.z, r.z, a.z, b.z);
    benchmark::DoNotOptimize(q.z->_mp_d);
    benchmark::DoNotOptimize(r.z->_mp_d);
  }
}

std::vector<std::uint64_t> oddModulus(std::size_t bits) {
  std::vector<std::uint64_t> m = randomLimbs(bits, 9);
  m[0] |= 1;
  return m;
}

void BM_PowModInteger(benchmark::State &state) {
  const auto lb = randomLimbs(bitsOf(state), 7), le = randomLimbs(64, 8);
  const auto lm = oddModulus(bitsOf(state));
  const I::Integer b = I::bigNatToInteger(bigNat(lb)), e = I::bigNatToInteger(bigNat(le)),
                   m = I::bigNatToInteger(bigNat(lm));
  const Mpz zb(lb), ze(le), zm(lm);
  Mpz r;
  mpz_powm(r.z, zb.z, ze.z, zm.z);
  if (!check(state, I::powModInteger(b, e, m), r.z))
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(I::powModInteger(b, e, m));
}
void BM_MpzPowm(benchmark::State &state) {
  const Mpz b(randomLimbs(bitsOf(state), 7)), e(randomLimbs(64, 8)), m(oddModulus(bitsOf(state)));
  Mpz r;
  for (auto _ : state) {
    mpz_powm(r.z, b.z, e.z, m.z);
    benchmark::DoNotOptimize(r.z->_mp_d);
  }
}

#define SIZES Arg(64)->Arg(128)->Arg(1000)->Arg(64000)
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
  for (const char *size : {"64", "128", "1000", "64000"}) {
    const std::string s = std::string("/") + size;
    pairs.emplace_back("BM_PlusBigNat" + s, "BM_MpzAdd" + s);
    pairs.emplace_back("BM_TimesBigNat" + s, "BM_MpzMul" + s);
    pairs.emplace_back("BM_QuotRemBigNat" + s, "BM_MpzTdivQr" + s);
    pairs.emplace_back("BM_PowModInteger" + s, "BM_MpzPowm" + s);
  }
  return KilnBench::runWithRatios(argc, argv, std::move(pairs));
}
