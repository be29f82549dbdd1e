// Chains of a million steps through every layer run and are destroyed in
// constant stack depth, over the base I/O context and over a value context.
#include "Chains.hpp"

#include <memory>
#include <string>
#include <vector>

namespace StackLayersTest {

namespace {

using namespace Control::Monad::Catch;
using Chains::Counter;
using Chains::runChain;
using Chains::Shape;

// An I/O action that counts one step.
Act<IO, Unit> ioTick(const Counter &c) {
  return io([n = c.n] { ++*n; });
}

// A layer over the base I/O context whose step is a lifted I/O action.
template <class L> struct LiftedProbe : Counter {
  using Ctx = L;
  Act<L, Unit> tick() const { return liftIO<L>(ioTick(*this)); }
};

struct IdentityTProbe : LiftedProbe<IdentityT<IO>> {
  std::pair<long, long> run(const Act<Ctx, long> &a) const { return {runIdentityT(a).run(), *n}; }
};
struct ReaderProbe : LiftedProbe<ReaderT<int, IO>> {
  std::pair<long, long> run(const Act<Ctx, long> &a) const { return {runReaderT(a, 1).run(), *n}; }
};
struct MaybeTProbe : LiftedProbe<MaybeT<IO>> {
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    return {runMaybeT(a).run().value_or(-1), *n};
  }
};
struct ExceptTProbe : LiftedProbe<ExceptT<std::string, IO>> {
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    const auto r = runExceptT(a).run();
    return {r.isRight() ? r.right() : -1, *n};
  }
};

// State layers count in their state, without an action of the context below.
template <class St> struct StateProbe {
  using Ctx = StateT<long, IO, St>;
  Act<Ctx, Unit> tick() const {
    return modify<Ctx>([](long s) { return s + 1; });
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const { return runStateT(a, 0L).run(); }
};

struct WriterProbe {
  using Ctx = WriterT<std::string, IO>;
  Act<Ctx, Unit> tick() const { return tell<Ctx>("x"); }
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    const auto r = runWriterT(a).run();
    return {r.first, static_cast<long>(r.second.size())};
  }
};

// Both a step of the layer and a lifted action.
struct RWSProbe : Counter {
  using Ctx = RWST<int, std::vector<int>, long, IO>;
  Act<Ctx, Unit> tick() const {
    return then(modify<Ctx>([](long s) { return s + 1; }), liftIO<Ctx>(ioTick(*this)));
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    const auto [v, s, w] = runRWST(a, 1, 0L).run();
    EXPECT_EQ(*n, s);
    return {v, s};
  }
};

// Three layers deep: state over error over reader over I/O.
struct DeepProbe : Counter {
  using Ctx = StateT<long, ExceptT<std::string, ReaderT<int, IO>>>;
  Act<Ctx, Unit> tick() const {
    return then(modify<Ctx>([](long s) { return s + 1; }), liftIO<Ctx>(ioTick(*this)));
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    const auto r = runReaderT(runExceptT(runStateT(a, 0L)), 1).run();
    if (r.isLeft())
      return {-1, -1};
    EXPECT_EQ(*n, r.right().second);
    return r.right();
  }
};

// Over a value context, whose binds run at once: the layer's run loops.
struct StateOverEitherProbe {
  using Ctx = StateT<long, EitherEx>;
  Act<Ctx, Unit> tick() const {
    return modify<Ctx>([](long s) { return s + 1; });
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    const auto r = runStateT(a, 0L).run();
    return r.isRight() ? r.right() : std::pair<long, long>{-1, -1};
  }
};
struct ReaderOverMaybeProbe {
  using Ctx = ReaderT<int, Maybe>;
  Act<Ctx, Unit> tick() const {
    return fmap([](int) { return Unit{}; }, ask<Ctx>());
  }
  std::pair<long, long> run(const Act<Ctx, long> &a) const {
    return {runReaderT(a, 1).run().value_or(-1), 0};
  }
};

template <class P> class LayerChain : public ::testing::Test {};
using LayerProbes =
    ::testing::Types<IdentityTProbe, ReaderProbe, MaybeTProbe, ExceptTProbe, StateProbe<Strict>,
                     StateProbe<Lazy>, WriterProbe, RWSProbe, DeepProbe, StateOverEitherProbe>;
TYPED_TEST_SUITE(LayerChain, LayerProbes);

TYPED_TEST(LayerChain, LeftNested) {
  runChain<TypeParam>(Shape::Left);
}
TYPED_TEST(LayerChain, RightNested) {
  runChain<TypeParam>(Shape::Right);
}
TYPED_TEST(LayerChain, RecursiveLoop) {
  runChain<TypeParam>(Shape::Recursive);
}

TEST(LayerChain, ReaderOverAValueContext) {
  runChain<ReaderOverMaybeProbe>(Shape::Left, false);
  runChain<ReaderOverMaybeProbe>(Shape::Right, false);
}

} // namespace

} // namespace StackLayersTest
