// Chains of a million steps in the base contexts, the continuation layer and
// the pure exception context run and are destroyed in constant stack depth.
#include "Chains.hpp"

#include <Control/Monad/Catch/Pure.hpp>

#include <memory>

namespace StackBaseTest {

namespace {

using namespace Control::Monad::Catch;
using Chains::Counter;
using Chains::runChain;
using Chains::Shape;

struct IOProbe : Counter {
  using Ctx = IO;
  Act<IO, Unit> tick() const {
    // The closure takes its own copy of n, so the action does not refer back to the probe object.
    return io([n = n] { ++*n; });
  }
  // Braces evaluate their elements from left to right, so the run has finished before the counter
  // is read. The other counting probes rely on the same order.
  std::pair<long, long> run(const Act<IO, long> &a) const { return {a.run(), *n}; }
};

// An empty type that serves only as the type argument of ST.
struct STTag {};
struct STProbe : Counter {
  using Ctx = ST<STTag>;
  Act<Ctx, Unit> tick() const {
    return st<STTag>([n = n] { ++*n; });
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const { return {runST(a), *n}; }
};

struct STMProbe : Counter {
  using Ctx = STM;
  Act<STM, Unit> tick() const {
    return stm([n = n] { ++*n; });
  }
  std::pair<long, long> run(const Act<STM, long> &a) const { return {STM::atomically(a), *n}; }
};

struct IdentityProbe : Counter {
  using Ctx = Identity;
  Act<Identity, Unit> tick() const {
    return identity([n = n] { ++*n; });
  }
  std::pair<long, long> run(const Act<Identity, long> &a) const { return {runIdentity(a), *n}; }
};

// The value contexts compute while the chain is built; only the value is
// checked.
struct MaybeProbe {
  using Ctx = Maybe;
  Act<Maybe, Unit> tick() const { return pure<Maybe>(Unit{}); }
  // An empty result is reported as -1, which cannot be mistaken for a chain's count of steps; the
  // second member is a fixed 0 because nothing is counted here.
  std::pair<long, long> run(const Act<Maybe, long> &a) const { return {a.run().value_or(-1), 0}; }
};
struct ListProbe {
  using Ctx = List;
  Act<List, Unit> tick() const { return pure<List>(Unit{}); }
  std::pair<long, long> run(const Act<List, long> &a) const {
    // Exactly one element is expected; a list that is empty or has branched gives -1.
    return {a.run().size() == 1 ? a.run()[0] : -1, 0};
  }
};
struct EitherExProbe {
  using Ctx = EitherEx;
  Act<EitherEx, Unit> tick() const { return pure<EitherEx>(Unit{}); }
  std::pair<long, long> run(const Act<EitherEx, long> &a) const {
    return {a.run().isRight() ? a.run().right() : -1, 0};
  }
};

struct ContProbe : Counter {
  using Ctx = ContT<long, IO>;
  Act<Ctx, Unit> tick() const {
    return lift<Ctx>(io([n = n] { ++*n; }));
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const { return {evalContT(a).run(), *n}; }
};

template <class M> struct CatchTProbe : Counter {
  using Ctx = Pure::CatchT<M>;
  Act<Ctx, Unit> tick() const {
    // The tick must be an action of M itself, and each base context has its own builder. The else
    // branch builds an Identity action, so another M would need a branch of its own.
    if constexpr (std::is_same_v<M, IO>)
      return lift<Ctx>(io([n = n] { ++*n; }));
    else
      return lift<Ctx>(identity([n = n] { ++*n; }));
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    // The run is completed here, before the counter is read below. A failure is reported as -1.
    const auto r = runCatchT(a).run();
    return {r.isRight() ? r.right() : -1, *n};
  }
};

// Each test of this suite is instantiated once for every probe in the list, so a new context needs
// only a probe with Ctx, tick and run.
template <class P> class DeferredChain : public ::testing::Test {};
using DeferredProbes = ::testing::Types<IOProbe, STProbe, STMProbe, IdentityProbe, ContProbe,
                                        CatchTProbe<Identity>, CatchTProbe<IO>>;
TYPED_TEST_SUITE(DeferredChain, DeferredProbes);

TYPED_TEST(DeferredChain, LeftNested) {
  runChain<TypeParam>(Shape::Left);
}
TYPED_TEST(DeferredChain, RightNested) {
  runChain<TypeParam>(Shape::Right);
}
TYPED_TEST(DeferredChain, RecursiveLoop) {
  runChain<TypeParam>(Shape::Recursive);
}

// These probes report no count, so their tests pass false to runChain.
template <class P> class ValueChain : public ::testing::Test {};
using ValueProbes = ::testing::Types<MaybeProbe, ListProbe, EitherExProbe>;
TYPED_TEST_SUITE(ValueChain, ValueProbes);

TYPED_TEST(ValueChain, LeftNested) {
  runChain<TypeParam>(Shape::Left, false);
}
TYPED_TEST(ValueChain, RightNested) {
  runChain<TypeParam>(Shape::Right, false);
}

// A tailRecM loop of a million rounds in each base context.
TEST(TailRecM, AMillionRoundsInEachBaseContext) {
  // Takes a context's pure and returns the step of a countdown. Left k - 1 asks for another round
  // with that number, and Right 7 ends the loop once k is 0.
  auto countdown = [](auto pureOf) {
    return [pureOf](long k) {
      return pureOf(k == 0 ? Either<long, long>(Right<long>{7})
                           : Either<long, long>(Left<long>{k - 1}));
    };
  };
  // On a small stack, a loop that used a frame for each round would run out of space long before
  // the end.
  KilnTest::runOnSmallStack([&] {
    EXPECT_EQ(tailRecM<IO>(countdown([](auto e) { return pure<IO>(e); }), Chains::steps).run(), 7);
    EXPECT_EQ(runIdentity(tailRecM<Identity>(countdown([](auto e) { return pure<Identity>(e); }),
                                             Chains::steps)),
              7);
    EXPECT_EQ(tailRecM<EitherEx>(countdown([](auto e) { return pure<EitherEx>(e); }), Chains::steps)
                  .run()
                  .right(),
              7);
    EXPECT_EQ(
        tailRecM<Maybe>(countdown([](auto e) { return pure<Maybe>(e); }), Chains::steps).run(), 7);
    // Lists follow every branch, in order.
    const auto branches = tailRecM<List>(
        [](long k) {
          if (k >= 3)
            return Act<List, Either<long, long>>(std::vector<Either<long, long>>{Right<long>{k}});
          // Each Left is expanded in its own place in the list. From 0 come Left 1, Right 0, Left
          // 2; the 1 becomes 3, -1, 4 and the 2 becomes 5, -2, 6, since 3 and above end at once.
          // The 0 therefore stays between the two groups.
          return Act<List, Either<long, long>>(std::vector<Either<long, long>>{
              Left<long>{2 * k + 1}, Right<long>{-k}, Left<long>{2 * k + 2}});
        },
        0L);
    EXPECT_EQ(branches.run(), (std::vector<long>{3, -1, 4, 0, 5, -2, 6}));
  });
}

} // namespace

} // namespace StackBaseTest
