// Actions are immutable and share their nodes: copying one copies nothing
// of what its steps hold, and a chain built step by step from an lvalue
// copies each step's continuation a bounded number of times (building n
// steps is O(n), not O(n^2)).
#include <Control/Monad/Catch.hpp>
#include <Control/Monad/Catch/Pure.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace SharingTest {

namespace {

using namespace Control::Monad::Catch;

// Counts its copies (not its moves) in a shared counter.
struct Tracked {
  std::shared_ptr<long> copies;
  explicit Tracked(std::shared_ptr<long> c) : copies(std::move(c)) {}
  Tracked(const Tracked &o) : copies(o.copies) { ++*copies; }
  Tracked(Tracked &&) noexcept = default;
  Tracked &operator=(const Tracked &o) {
    copies = o.copies;
    ++*copies;
    return *this;
  }
  Tracked &operator=(Tracked &&) noexcept = default;
};

template <class Ctx> struct Runner;
template <> struct Runner<IO> {
  static long run(const Act<IO, long> &a) { return a.run(); }
};
template <> struct Runner<Identity> {
  static long run(const Act<Identity, long> &a) { return runIdentity(a); }
};
template <> struct Runner<ReaderT<int, IO>> {
  static long run(const Act<ReaderT<int, IO>, long> &a) { return runReaderT(a, 0).run(); }
};
template <class St> struct Runner<StateT<int, IO, St>> {
  static long run(const Act<StateT<int, IO, St>, long> &a) { return evalStateT(a, 0).run(); }
};
template <> struct Runner<WriterT<std::string, IO>> {
  static long run(const Act<WriterT<std::string, IO>, long> &a) {
    return runWriterT(a).run().first;
  }
};
template <> struct Runner<RWST<int, std::string, int, IO>> {
  static long run(const Act<RWST<int, std::string, int, IO>, long> &a) {
    return std::get<0>(runRWST(a, 0, 0).run());
  }
};
template <> struct Runner<IdentityT<IO>> {
  static long run(const Act<IdentityT<IO>, long> &a) { return runIdentityT(a).run(); }
};
template <> struct Runner<MaybeT<IO>> {
  static long run(const Act<MaybeT<IO>, long> &a) { return runMaybeT(a).run().value_or(-1); }
};
template <> struct Runner<ExceptT<int, IO>> {
  static long run(const Act<ExceptT<int, IO>, long> &a) { return runExceptT(a).run().right(); }
};
template <> struct Runner<ContT<long, IO>> {
  static long run(const Act<ContT<long, IO>, long> &a) { return evalContT(a).run(); }
};
template <> struct Runner<Pure::CatchT<IO>> {
  static long run(const Act<Pure::CatchT<IO>, long> &a) { return runCatchT(a).run().right(); }
};
template <> struct Runner<StateT<int, ReaderT<int, IO>>> {
  static long run(const Act<StateT<int, ReaderT<int, IO>>, long> &a) {
    return runReaderT(evalStateT(a, 0), 0).run();
  }
};

template <class Ctx> class Sharing : public ::testing::Test {};
using Contexts =
    ::testing::Types<IO, Identity, ReaderT<int, IO>, StateT<int, IO, Strict>, StateT<int, IO, Lazy>,
                     WriterT<std::string, IO>, RWST<int, std::string, int, IO>, IdentityT<IO>,
                     MaybeT<IO>, ExceptT<int, IO>, ContT<long, IO>, Pure::CatchT<IO>,
                     StateT<int, ReaderT<int, IO>>>;
TYPED_TEST_SUITE(Sharing, Contexts);

TYPED_TEST(Sharing, BuildingFromAnLvalueAndCopyingCopyNoStep) {
  using Ctx = TypeParam;
  const long n = 2000;
  const auto copies = std::make_shared<long>(0);
  Act<Ctx, long> acc = pure<Ctx>(0L);
  for (long i = 0; i < n; ++i) {
    Tracked t(copies);
    acc = bind(acc, [t = std::move(t)](long x) { return pure<Ctx>(x + 1); });
  }
  // A quadratic build copies every earlier continuation again at each step
  // (about n * n / 2 copies); a shared one, a few per step at most.
  EXPECT_LE(*copies, 2 * n);
  const long built = *copies;
  const Act<Ctx, long> copy = acc;
  Act<Ctx, long> assigned = pure<Ctx>(0L);
  assigned = copy;
  EXPECT_EQ(*copies, built);
  EXPECT_EQ(Runner<Ctx>::run(assigned), n);
}

} // namespace

} // namespace SharingTest
