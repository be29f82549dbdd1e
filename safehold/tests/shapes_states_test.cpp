// A stack of the shape pelorin builds its contexts from: three strict state
// layers over three reader layers over the base I/O context, with bracket
// and finally.
#include <Control/Monad/Catch.hpp>

#include "ShapeEnvironments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ShapesStatesTest {

namespace {

using namespace Control::Monad::Catch;
using Kiln::ErrorCall;
using Kiln::MaskingState;

using namespace ShapeEnvironments;

using S3R3 =
    StateT<int, StateT<std::string, StateT<long, ReaderT<E1, ReaderT<E2, ReaderT<E3, IO>>>>>>;
using Mid = S3R3::inner; // StateT<std::string, ...>
using Low = Mid::inner;  // StateT<long, ...>

template <class T> auto runS3R3(const Act<S3R3, T> &a) {
  auto states = runStateT(runStateT(runStateT(a, 0), std::string()), 0L);
  return runReaderT(runReaderT(runReaderT(states, E1{1}), E2{2}), E3{3}).run();
}

TEST(PelorinShapes, ThreeStrictStateLayersOverThreeReaderLayers) {
  std::vector<std::string> log;
  auto note = [&log](std::string s) { return liftIOFn<S3R3>([&log, s] { log.push_back(s); }); };
  auto setAll = [](int a, const char *b, long c) {
    return then(put<S3R3>(a), then(lift<S3R3>(put<Mid>(b)), lift<S3R3>(lift<Mid>(put<Low>(c)))));
  };
  auto showAll = [&](const char *step) {
    return bind(get<S3R3>(), [=](int a) {
      return bind(lift<S3R3>(get<Mid>()), [=](std::string b) {
        return bind(lift<S3R3>(lift<Mid>(get<Low>())), [=](long c) {
          return bind(ask<S3R3>(), [=](E1 e) {
            return note(std::string(step) + " " + std::to_string(a) + b + std::to_string(c) +
                        " env " + std::to_string(e.v));
          });
        });
      });
    });
  };
  for (bool useRaises : {false, true}) {
    log.clear();
    auto act = bracket(
        then(setAll(1, "a", 1), pure<S3R3>(7)),
        [&](int) { return then(showAll("release"), setAll(3, "c", 3)); },
        [&](int r) {
          return then(setAll(2, "b", 2),
                      useRaises ? Act<S3R3, int>(throwM(ErrorCall("use"))) : pure<S3R3>(r + 1));
        });
    auto whole = finally(act, showAll("finally"));
    if (useRaises) {
      EXPECT_THROW(runS3R3(whole), ErrorCall);
      // Release starts from the states acquire left; the finaliser from the
      // states at entry to finally (the exception dropped the others).
      EXPECT_EQ(log, (std::vector<std::string>{"release 1a1 env 1", "finally 00 env 1"}));
    } else {
      const auto r = runS3R3(whole);
      EXPECT_EQ(r.first.first.first, 8);
      EXPECT_EQ(r.first.first.second, 3); // final states are release's
      EXPECT_EQ(r.first.second, "c");
      EXPECT_EQ(r.second, 3L);
      // Release starts from the states use left; the finaliser sees release's.
      EXPECT_EQ(log, (std::vector<std::string>{"release 2b2 env 1", "finally 3c3 env 1"}));
    }
  }
}

} // namespace

} // namespace ShapesStatesTest
