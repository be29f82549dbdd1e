/*
 * Tries the main operations on small actions and compares each result with a value worked out by
 * hand. The first test stays in the base contexts; the second stacks layers on the I/O context and
 * checks what each layer adds to the result, such as a state, an output or an early exit. Stacked
 * actions are unwrapped from the outermost layer inwards, and the final run() performs the I/O
 * action that remains.
 */
#include <Control/Monad/Catch.hpp>
#include <gtest/gtest.h>
namespace C = Control::Monad::Catch;
using namespace Control::Monad::Catch;
TEST(Smoke, Basic) {
  auto a = io([] { return 1; });
  auto b = bind(a, [](int x) { return pure<IO>(x + 1); });
  EXPECT_EQ(b.run(), 2);
  Act<IO, int> t = throwM(Kiln::userError("x"));
  auto c = catch_<Kiln::IOError>(t, [](const Kiln::IOError& e) { return pure<IO>((int)e.description.size()); });
  EXPECT_EQ(c.run(), 1);
  auto g = generalBracket(pure<IO>(1), [](int, const ExitCase<int>&) { return pure<IO>(2); }, [](int r) { return pure<IO>(r + 10); });
  // Use gives 1 + 10 and release gives 2; the pair holds them in that order.
  EXPECT_EQ(g.run(), std::make_pair(11, 2));
  auto m = mask<IO>([](auto restore) { return restore(io([] { return Kiln::getMaskingState(); })); });
  EXPECT_EQ(m.run(), Kiln::MaskingState::Unmasked);
  EXPECT_EQ(bracket(pure<IO>(1), [](int) { return pure<IO>(Unit{}); }, [](int r) { return pure<IO>(r); }).run(), 1);
  Act<EitherEx, int> e = throwM(Kiln::userError("y"));
  EXPECT_TRUE(e.run().isLeft());
  // This form takes plain callables and returns the value of use directly, 3 * 2, with no run()
  // step.
  EXPECT_EQ(IO::bracket([] { return 3; }, [](int&) {}, [](int& x) { return x * 2; }), 6);
}
TEST(Smoke, Layers) {
  using RIO = ReaderT<int, IO>;
  auto a = bind(ask<RIO>(), [](int r) { return pure<RIO>(r * 2); });
  EXPECT_EQ(runReaderT(a, 21).run(), 42);
  using SIO = StateT<int, IO>;
  auto s = then(put<SIO>(5), get<SIO>());
  // The pair is the value, then the final state; get comes after put, so both are 5.
  EXPECT_EQ(runStateT(s, 0).run(), std::make_pair(5, 5));
  using WIO = WriterT<std::string, IO>;
  auto w = then(tell<WIO>("a"), then(tell<WIO>("b"), pure<WIO>(1)));
  EXPECT_EQ(runWriterT(w).run(), std::make_pair(1, std::string("ab")));
  auto gb = generalBracket(ask<RIO>(), [](int, const ExitCase<int>&) { return pure<RIO>(Unit{}); },
                           [](int r) { return pure<RIO>(r + 1); });
  EXPECT_EQ(runReaderT(gb, 1).run().first, 2);
  using MIO = MaybeT<IO>;
  auto m = bracket(pure<MIO>(1), [](int) { return pure<MIO>(Unit{}); }, [](int) { return nothingT<MIO, int>(); });
  // An empty result from use makes the whole bracket empty.
  EXPECT_FALSE(runMaybeT(m).run());
  using ExIO = ExceptT<std::string, IO>;
  auto e = catch_<Kiln::IOError>(throwE<ExIO, int>("x"), [](const Kiln::IOError&) { return pure<ExIO>(1); });
  // The error from throwE is the layer's own Left and not an IOError, so the handler is passed by.
  EXPECT_TRUE(runExceptT(e).run().isLeft());
  using CIO = ContT<int, IO>;
  Act<CIO, int> c = throwM(Kiln::userError("c"));
  EXPECT_THROW(evalContT(c).run(), Kiln::IOError);
  using RWS = RWST<int, std::string, int, IO>;
  auto rws = bind(ask<RWS>(), [](int r) { return then(tell<RWS>("x"), then(put<RWS>(r), pure<RWS>(r))); });
  // The tuple holds value, state and output, in that order.
  EXPECT_EQ(runRWST(rws, 3, 0).run(), std::make_tuple(3, 3, std::string("x")));
  using IIO = IdentityT<IO>;
  auto m2 = mask<IIO>([](auto restore) { return restore(liftIO<IIO>(io([] { return Kiln::getMaskingState(); }))); });
  EXPECT_EQ(runIdentityT(m2).run(), Kiln::MaskingState::Unmasked);
  using Stack = StateT<int, ReaderT<int, IO>>;
  auto st = then(put<Stack>(7), bind(ask<Stack>(), [](int r) { return fmap([r](int s) { return r + s; }, get<Stack>()); }));
  // State 7 plus environment 1 gives 8.
  EXPECT_EQ(runReaderT(runStateT(st, 0), 1).run().first, 8);
}
