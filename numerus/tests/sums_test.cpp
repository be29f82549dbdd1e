// Sums of long numbers, made and dropped in turn so that each result takes
// the block its predecessor left in the thread's cache: every one equals
// GMP's and is normalised, and no block is handed out again while a result
// still holds it, also when results outlive the threads that made them.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace SumsTest {

namespace {

using namespace NumerusTest;
using I::BigNat;

constexpr std::uint64_t ones = ~std::uint64_t(0);

// n limbs from the seed, the top one as given.
std::vector<std::uint64_t> limbsFrom(std::size_t n, std::uint64_t seed, std::uint64_t topLimb) {
  std::vector<std::uint64_t> ls(n);
  for (auto &l : ls) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    l = seed ^ (seed >> 29);
  }
  ls.back() = topLimb;
  return ls;
}

// GMP's sum of the two, as a BigNat.
BigNat gmpSum(const BigNat &a, const BigNat &b) {
  mpz_t x, y;
  mpz_inits(x, y, nullptr);
  mpz_import(x, a.raw.size() / 8, -1, 8, 0, 0, a.raw.data());
  mpz_import(y, b.raw.size() / 8, -1, 8, 0, 0, b.raw.data());
  mpz_add(x, x, y);
  const BigNat sum =
      limbs(std::vector<std::uint64_t>(mpz_limbs_read(x), mpz_limbs_read(x) + mpz_size(x)));
  mpz_clears(x, y, nullptr);
  return sum;
}

TEST(LongSums, EqualLengthsInReusedBlocksEqualGmps) {
  struct Case {
    const char *what;
    std::uint64_t topA, topB;
  };
  // Top limbs: the sum carries out of them or not; a zero top limb makes the
  // operand unnormalised (its value is one limb shorter).
  const Case cases[] = {
      {"no carry", 1, 2},
      {"carry", ones, ones},
      {"carry, top limbs all ones and 2^63", ones, 0x8000000000000000u},
      {"a unnormalised", 0, 7},
      {"b unnormalised", 7, 0},
      {"both unnormalised", 0, 0},
  };
  // Around the sizes held in the object and the cached block sizes.
  for (const std::size_t n : {4u, 5u, 15u, 16u, 17u, 62u, 63u, 64u, 65u, 100u})
    for (const Case &c : cases) {
      const BigNat a = limbs(limbsFrom(n, n, c.topA)), b = limbs(limbsFrom(n, n + 99, c.topB));
      const BigNat expected = gmpSum(a, b);
      // Each result is dropped before the next is made, except the ones kept
      // here, which must keep their values while later sums are made.
      std::vector<BigNat> kept;
      for (int round = 0; round < 4; ++round) {
        const BigNat sum = I::plusBigNat(a, b);
        ASSERT_EQ(sum, expected) << c.what << ", " << n << " limbs, round " << round;
        ASSERT_EQ(I::isValidBigNatRaw(sum), 1) << c.what << ", " << n << " limbs";
        ASSERT_EQ(I::plusBigNat(a, a), gmpSum(a, a)) << c.what << ", " << n << " limbs";
        if (round % 2 == 1)
          kept.push_back(sum);
      }
      for (const BigNat &k : kept)
        EXPECT_EQ(k, expected) << c.what << ", " << n << " limbs";
    }
}

TEST(LongSums, ResultsOutliveTheThreadsThatMadeThem) {
  // Each thread makes sums of several sizes, drops most (its cache keeps
  // their blocks) and hands the last of each size over; the threads end,
  // their caches with them; here the results keep their values while this
  // thread makes and drops sums of the same sizes.
  const std::size_t sizes[] = {4, 16, 40, 63, 64};
  constexpr int threads = 4;
  std::vector<std::vector<BigNat>> results(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (const std::size_t n : sizes) {
        const BigNat a = limbs(limbsFrom(n, n + t, ones)), b = limbs(limbsFrom(n, n * 7 + t, 3));
        for (int round = 0; round < 3; ++round)
          I::plusBigNat(a, b);
        results[t].push_back(I::plusBigNat(a, b));
      }
    });
  for (std::thread &w : workers)
    w.join();
  for (const std::size_t n : sizes)
    for (int round = 0; round < 3; ++round)
      I::plusBigNat(limbs(limbsFrom(n, 5, 9)), limbs(limbsFrom(n, 6, 9)));
  for (int t = 0; t < threads; ++t)
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      const std::size_t n = sizes[i];
      EXPECT_EQ(results[t][i],
                gmpSum(limbs(limbsFrom(n, n + t, ones)), limbs(limbsFrom(n, n * 7 + t, 3))))
          << "thread " << t << ", " << n << " limbs";
    }
}

} // namespace

} // namespace SumsTest
