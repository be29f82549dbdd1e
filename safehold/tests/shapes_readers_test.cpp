// A stack of the shape pelorin builds its contexts from: five reader layers
// over the base I/O context, with bracket and finally.
#include <Control/Monad/Catch.hpp>

#include "ShapeEnvironments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ShapesReadersTest {

namespace {

using namespace Control::Monad::Catch;
using Kiln::ErrorCall;
using Kiln::MaskingState;

using namespace ShapeEnvironments;

using R5 = ReaderT<E1, ReaderT<E2, ReaderT<E3, ReaderT<E4, ReaderT<E5, IO>>>>>;

template <class T> T runR5(const Act<R5, T> &a) {
  return runReaderT(runReaderT(runReaderT(runReaderT(runReaderT(a, E1{1}), E2{2}), E3{3}), E4{4}),
                    E5{5})
      .run();
}

TEST(PelorinShapes, FiveReaderLayersOverIO) {
  std::vector<std::string> log;
  auto note = [&log](std::string s) { return liftIOFn<R5>([&log, s] { log.push_back(s); }); };
  // The innermost environment, reached by lifting through four layers.
  auto innermost = lift<R5>(lift<R5::inner>(
      lift<R5::inner::inner>(lift<R5::inner::inner::inner>(ask<ReaderT<E5, IO>>()))));
  auto state = liftIOFn<R5>([] { return Kiln::getMaskingState(); });
  auto act = bracket(
      bind(ask<R5>(),
           [&](E1 e) { return then(note("acquire " + std::to_string(e.v)), pure<R5>(e.v * 100)); }),
      [&](int r) {
        return bind(state, [&, r](MaskingState s) {
          return note("release " + std::to_string(r) +
                      (s == MaskingState::MaskedInterruptible ? " masked" : ""));
        });
      },
      [&](int r) {
        return bind(innermost, [&, r](E5 e5) {
          return bind(state, [&, r, e5](MaskingState s) {
            return then(
                note(std::string("use ") + (s == MaskingState::Unmasked ? "unmasked" : "masked")),
                pure<R5>(r + e5.v));
          });
        });
      });
  EXPECT_EQ(runR5(finally(act, note("finally"))), 105);
  EXPECT_EQ(log, (std::vector<std::string>{"acquire 1", "use unmasked", "release 100 masked",
                                           "finally"}));

  // An exception from use: release and the finaliser run, then it leaves.
  log.clear();
  auto failing = bracket(
      pure<R5>(1), [&](int) { return note("release"); },
      [](int) -> Act<R5, int> { return throwM(ErrorCall("use")); });
  EXPECT_THROW(runR5(finally(failing, note("finally"))), ErrorCall);
  EXPECT_EQ(log, (std::vector<std::string>{"release", "finally"}));
}

} // namespace

} // namespace ShapesReadersTest
