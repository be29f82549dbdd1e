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
  EXPECT_EQ(g.run(), std::make_pair(11, 2));
  auto m = mask<IO>([](auto restore) { return restore(io([] { return Kiln::getMaskingState(); })); });
  EXPECT_EQ(m.run(), Kiln::MaskingState::Unmasked);
  EXPECT_EQ(bracket(pure<IO>(1), [](int) { return pure<IO>(Unit{}); }, [](int r) { return pure<IO>(r); }).run(), 1);
  Act<EitherEx, int> e = throwM(Kiln::userError("y"));
  EXPECT_TRUE(e.run().isLeft());
  EXPECT_EQ(IO::bracket([] { return 3; }, [](int&) {}, [](int& x) { return x * 2; }), 6);
}
