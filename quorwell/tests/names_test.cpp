// Fresh names: the base-62 text, the name of each attempt, the retry rule.
#include "Support.hpp"

#include <System/Semaphore.hpp>
#include <System/Semaphore/Internal.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Show.hpp>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <sys/times.h>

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

// The seed is the system CPU time of the process in clock ticks: with a
// prefix of its own, the first name is taken, and its number lies between
// the system times read before and after.
TEST(FreshSemaphore, SeedIsTheProcessSystemTime) {
  RunNames names;
  const std::string prefix = names.make("seed");
  struct tms before {};
  ::times(&before);
  const S::Semaphore s = S::freshSemaphore(prefix, 3);
  struct tms after {};
  ::times(&after);
  names.remember(s);

  bool found = false;
  for (auto t = before.tms_stime; t <= after.tms_stime; ++t)
    found = found || s.semaphoreName.getSemaphoreName == I::freshName(Kiln::decodeFS(prefix), t, 0);
  EXPECT_TRUE(found) << Kiln::show(s.semaphoreName.getSemaphoreName) << " for system times "
                     << before.tms_stime << " to " << after.tms_stime;
  EXPECT_EQ(S::getSemaphoreValue(s), 3);
  const S::Semaphore other = S::openSemaphore(s.semaphoreName.getSemaphoreName);
  EXPECT_EQ(S::getSemaphoreValue(other), 3);
}

} // namespace

} // namespace NamesTest
