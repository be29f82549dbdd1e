// Long chains of binds, built from lvalues step by step, run and destroyed
// on a thread with a small stack: a run or a destruction whose recursion
// depth follows the chain crashes there.
//
// A Probe<Ctx> gives, for a context, an action that counts one step
// (tick) and the run of an action giving a long, as (value, steps counted).
#pragma once

#include <Control/Monad/Catch.hpp>

#include <KilnTest/SmallStack.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace Chains {

namespace C = Control::Monad::Catch;

// Under the sanitizers every step costs many times more; the small stack
// proves the point with fewer (a recursion per step would need megabytes).
#ifdef KILN_SANITIZED_BUILD
inline constexpr long steps = 20'000;
#else
inline constexpr long steps = 1'000'000;
#endif

// acc = bind(acc, k), n times: ((m >>= k) >>= k) >>= ...; every step runs
// the same tick action (actions are values and share their nodes).
template <class Ctx, class Tick> C::Act<Ctx, long> leftNested(long n, const Tick &tick) {
  const C::Act<Ctx, C::Unit> t = tick();
  C::Act<Ctx, long> acc = C::pure<Ctx>(0L);
  for (long i = 0; i < n; ++i)
    acc = C::bind(acc, [t](long x) { return C::then(t, C::pure<Ctx>(x + 1)); });
  return acc;
}

// acc = bind(tick, \_ -> acc), n times: m >>= (\_ -> m >>= (\_ -> ...)),
// each continuation holding the rest; the innermost action gives n.
template <class Ctx, class Tick> C::Act<Ctx, long> rightNested(long n, const Tick &tick) {
  const C::Act<Ctx, C::Unit> t = tick();
  C::Act<Ctx, long> acc = C::pure<Ctx>(n);
  for (long i = 0; i < n; ++i)
    acc = C::bind(t, [acc](C::Unit) { return acc; });
  return acc;
}

// A loop written as a recursion: each continuation builds the next step
// when it runs.
template <class Ctx, class Tick> C::Act<Ctx, long> recursiveLoop(long n, const Tick &tick) {
  if (n == 0)
    return C::pure<Ctx>(0L);
  return C::bind(C::then(tick(), C::pure<Ctx>(n)), [tick](long m) {
    return C::fmap([](long r) { return r + 1; }, recursiveLoop<Ctx>(m - 1, tick));
  });
}

// A count of steps on the heap: the ticks of a chain may outlive a probe
// copied into them.
struct Counter {
  std::shared_ptr<long> n = std::make_shared<long>(0);
};

enum class Shape { Left, Right, Recursive };

// Builds, runs and drops a chain of `steps` steps on a small stack (a tenth
// of them for a recursive loop, which builds as it runs); checks the value
// and the steps counted (countsSteps: the context's run counts them).
template <class Probe> void runChain(Shape shape, bool countsSteps = true) {
  const long n = shape == Shape::Recursive ? steps / 10 : steps;
  using Ctx = typename Probe::Ctx;
  std::pair<long, long> got{-1, -1};
  KilnTest::runOnSmallStack([&] {
    Probe probe;
    auto tick = [&probe] { return probe.tick(); };
    const C::Act<Ctx, long> chain = shape == Shape::Left    ? leftNested<Ctx>(n, tick)
                                    : shape == Shape::Right ? rightNested<Ctx>(n, tick)
                                                            : recursiveLoop<Ctx>(n, tick);
    got = probe.run(chain);
  });
  EXPECT_EQ(got.first, n);
  if (countsSteps) {
    EXPECT_EQ(got.second, n);
  }
}

} // namespace Chains
