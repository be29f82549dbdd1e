// Fresh names: the base-62 text, the name of each attempt, the retry rule.
#include "Support.hpp"

#include <System/Semaphore.hpp>
#include <System/Semaphore/Internal.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Show.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace NamesTest {

namespace {

namespace S = System::Semaphore;
namespace I = System::Semaphore::Internal;
using QuorwellTest::ioErrno;
using QuorwellTest::RunNames;

constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();

TEST(Base62, Texts) {
  const struct {
    std::int64_t m;
    const char32_t *text;
  } cases[] = {
      {0, U"0"},
      {9, U"9"},
      {10, U"a"},
      {36, U"A"},
      {61, U"Z"},
      {62, U"10"},
      {3843, U"ZZ"},
      {3844, U"100"},
      {12345, U"3d7"},
      {-1, U"1"},
      {-12345, U"3d7"},
      {maxInt, U"aZl8N0y58M7"},
      {minInt, U"aZl8N0y58M7"},
      {minInt + 1, U"aZl8N0y58M7"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(I::base62(c.m), c.text) << c.m;
}

TEST(FreshName, PrefixSeparatorAndSeedPlusAttempt) {
  const struct {
    std::int64_t seed;
    int attempt;
    const char32_t *name;
  } cases[] = {
      {12345, 0, U"job_3d7"},
      {12345, 1, U"job_3d8"},
      {61, 1, U"job_10"},
      {-3, 2, U"job_1"},
      {-2, 2, U"job_0"},
      // s + k wraps around to the most negative value, and on from there.
      {maxInt, 1, U"job_aZl8N0y58M7"},
      {maxInt, 2, U"job_aZl8N0y58M7"},
      {maxInt, 3, U"job_aZl8N0y58M6"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(I::freshName(U"job", c.seed, c.attempt), c.name) << c.seed << " + " << c.attempt;
  EXPECT_EQ(I::freshName(U"", 0, 0), U"_0");
}

// The names that freshSemaphoreFrom gives to create, and its outcome.
struct Recorded {
  std::vector<Kiln::Text> names;
  std::function<S::Semaphore(Kiln::TextView, std::int64_t)> create() {
    return [this](Kiln::TextView name, std::int64_t tokens) {
      names.emplace_back(name);
      return S::createSemaphore(name, tokens);
    };
  }
};

TEST(FreshSemaphore, TakesTheNextNameWhenOneExists) {
  RunNames names;
  const Kiln::Text prefix = Kiln::decodeFS(names.make("job"));
  const std::string first = Kiln::encodeFS(prefix + U"_3d7");
  const std::string second = Kiln::encodeFS(prefix + U"_3d8");
  names.remember(first);
  names.remember(second);
  S::createSemaphore(first, 0);

  Recorded r;
  const S::Semaphore s = I::freshSemaphoreFrom(12345, prefix, 4, r.create());
  EXPECT_EQ(r.names, (std::vector<Kiln::Text>{prefix + U"_3d7", prefix + U"_3d8"}));
  EXPECT_EQ(s.semaphoreName.getSemaphoreName, prefix + U"_3d8");
  EXPECT_EQ(S::getSemaphoreValue(s), 4);
  EXPECT_TRUE(QuorwellTest::exists(second));
}

// With the names of attempts 0 to 31 taken the last attempt succeeds; with
// 0 to 32 taken, the error of the 33rd attempt comes out and no 34th name is
// tried.
TEST(FreshSemaphore, TriesExactly33Names) {
  RunNames names;
  const Kiln::Text prefix = Kiln::decodeFS(names.make("many"));
  const std::int64_t seed = 1000;
  for (int k = 0; k <= I::freshAttempts; ++k)
    names.remember(Kiln::encodeFS(I::freshName(prefix, seed, k)));
  for (int k = 0; k < I::freshAttempts - 1; ++k)
    S::createSemaphore(I::freshName(prefix, seed, k), 0);

  Recorded r;
  const S::Semaphore last = I::freshSemaphoreFrom(seed, prefix, 1, r.create());
  EXPECT_EQ(last.semaphoreName.getSemaphoreName, I::freshName(prefix, seed, 32));
  EXPECT_EQ(r.names.size(), 33u);

  Recorded again;
  EXPECT_EQ(ioErrno([&] { I::freshSemaphoreFrom(seed, prefix, 1, again.create()); }), EEXIST);
  EXPECT_EQ(again.names.size(), 33u);
  EXPECT_FALSE(QuorwellTest::exists(Kiln::encodeFS(I::freshName(prefix, seed, 33))));
}

TEST(FreshSemaphore, RefusedPrefixFailsAfter33AttemptsWithTheLastError) {
  Recorded r;
  EXPECT_EQ(ioErrno([&] { I::freshSemaphoreFrom(7, U"/no/such", 1, r.create()); }), EINVAL);
  ASSERT_EQ(r.names.size(), 33u);
  EXPECT_EQ(r.names.front(), U"/no/such_7");
  EXPECT_EQ(r.names.back(), U"/no/such_" + I::base62(7 + 32));
}

// Any failure leads to the next name, not only an existing one.
TEST(FreshSemaphore, EveryKindOfFailureLeadsToTheNextName) {
  RunNames names;
  const Kiln::Text prefix = Kiln::decodeFS(names.make("odd"));
  names.remember(Kiln::encodeFS(I::freshName(prefix, 0, 2)));
  int calls = 0;
  const S::Semaphore s = I::freshSemaphoreFrom(
      0, prefix, 2, [&](Kiln::TextView name, std::int64_t tokens) -> S::Semaphore {
        if (++calls == 1)
          throw Kiln::ErrorCall("not this one");
        if (calls == 2)
          throw std::runtime_error("nor this one");
        return S::createSemaphore(name, tokens);
      });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(s.semaphoreName.getSemaphoreName, prefix + U"_2");
}

// Seeds of processes that start together (no system time used yet, the
// same clock reading, process ids in a row), and of one process id at
// clock readings a nanosecond apart, lie far apart: no two of their runs
// of 33 names meet. Each is a number from 0 to 2^63 - 1, the same for the
// same inputs.
TEST(FreshSeed, ProcessesStartedTogetherTryDisjointNames) {
  constexpr std::uint64_t clock = 1700000000123456789u;
  std::vector<std::int64_t> seeds;
  for (std::uint64_t pid = 1; pid <= 2000; ++pid)
    seeds.push_back(I::freshSeed(0, pid, clock));
  for (std::uint64_t t = 0; t < 2000; ++t)
    seeds.push_back(I::freshSeed(0, 4242, clock + t));
  seeds.push_back(I::freshSeed(1, 4242, clock));
  EXPECT_EQ(I::freshSeed(0, 4242, clock), seeds[2000]);
  std::sort(seeds.begin(), seeds.end());
  EXPECT_GE(seeds.front(), 0);
  for (std::size_t k = 1; k < seeds.size(); ++k)
    EXPECT_GT(seeds[k] - seeds[k - 1], I::freshAttempts) << k;
}

// A fresh semaphore of this process: the prefix, "_" and a base-62 number,
// created with the tokens asked for and found again by its name.
TEST(FreshSemaphore, NameIsThePrefixAndABase62Number) {
  RunNames names;
  const std::string prefix = names.make("seed");
  const S::Semaphore s = S::freshSemaphore(prefix, 3);
  names.remember(s);
  const Kiln::Text name = s.semaphoreName.getSemaphoreName;
  const Kiln::Text head = Kiln::decodeFS(prefix) + U"_";
  ASSERT_EQ(name.substr(0, head.size()), head) << Kiln::show(name);
  const Kiln::Text number = name.substr(head.size());
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(
      number.find_first_not_of(U"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
      Kiln::Text::npos)
      << Kiln::show(name);
  EXPECT_EQ(S::getSemaphoreValue(s), 3);
  const S::Semaphore other = S::openSemaphore(name);
  EXPECT_EQ(S::getSemaphoreValue(other), 3);
}

} // namespace

} // namespace NamesTest
