// generalBracket in the state, writer and reader-writer-state layers, over
// the base I/O context and over either-with-exception.
#include "LayerHelpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LayersBracketTest {

namespace {

using namespace Control::Monad::Catch;
using namespace LayerHelpers;
using Kiln::ErrorCall;
using Kiln::MaskingState;

// ---------------------------------------------------------------------------
// state layers

enum class Use { Value, Raises };

struct StateRow {
  const char *name;
  Use use;
  // Release raises only after it has noted the state and put 3, so a row with this set still fills
  // in what release saw.
  bool releaseRaises;
  const char *releaseSaw; // ExitCase and the state release starts from
  const char *result;     // ((b,c),final state) or the exception
};

// Traced for UseValue: acquire puts 1, use puts 2 and gives 5, release notes 2, puts 3 and gives
// 7, hence ((5,7),3). When use raises, its put of 2 is lost with the exception, so release starts
// from acquire's 1. When both raise, release's exception is the one that comes out.
const StateRow stateRows[] = {
    {"UseValue", Use::Value, false, "ExitCaseSuccess 5 from 2", "((5,7),3)"},
    {"UseRaises", Use::Raises, false, "ExitCaseException use from 1", "raised use"},
    {"ReleaseRaises", Use::Value, true, "ExitCaseSuccess 5 from 2", "raised release"},
    {"BothRaise", Use::Raises, true, "ExitCaseException use from 1", "raised release"},
};

template <class L> void runStateRow(const StateRow &row) {
  using Base = typename L::inner;
  // Kept outside the layer and captured by reference, because the layer's own state is gone once
  // the run ends in an exception.
  std::string saw;
  auto acquire = then(put<L>(1), pure<L>(10));
  auto use = [&](int) {
    return then(put<L>(2), row.use == Use::Value ? pure<L>(5) : raise<L, int>("use"));
  };
  auto release = [&](int, const ExitCase<int> &ec) {
    // Index 1 is the exception alternative; it is spelled out by hand so that the row holds just
    // the exception's own text after the constructor name.
    const std::string text =
        ec.index() == 1 ? "ExitCaseException " + std::get<1>(ec).exception.show() : Kiln::show(ec);
    // The note is an action that runs after this lambda has returned, so it takes a copy of the
    // local text and a reference only to the outer variable.
    auto note = fmap(
        [&saw, text](int s) {
          saw = text + " from " + std::to_string(s);
          return Unit{};
        },
        get<L>());
    // The note has to come before the put: the other way round it would read release's own 3
    // instead of the state that release started from.
    return then(note, then(put<L>(3), row.releaseRaises ? raise<L, int>("release") : pure<L>(7)));
  };
  // The type is written out to pin the shape of the result: use's and release's values are paired
  // first, and the final state stands outside that pair. The run starts from 0, a state that no
  // row expects release to see.
  const Act<Base, std::pair<std::pair<int, int>, int>> run =
      runStateT(generalBracket(acquire, release, use), 0);
  EXPECT_EQ(showOutcome(observe(run)), row.result) << row.name;
  EXPECT_EQ(saw, row.releaseSaw) << row.name;
}

template <class L> class StateLayerBracket : public ::testing::Test {};
using StateLayers = ::testing::Types<StateT<int, IO, Strict>, StateT<int, IO, Lazy>,
                                     StateT<int, EitherEx, Strict>, StateT<int, EitherEx, Lazy>>;
TYPED_TEST_SUITE(StateLayerBracket, StateLayers);

TYPED_TEST(StateLayerBracket, Table) {
  for (const StateRow &row : stateRows)
    runStateRow<TypeParam>(row);
}

// ---------------------------------------------------------------------------
// writer layers: acquire writes a, use b, release c

template <class L> class WriterLayerBracket : public ::testing::Test {};
using WriterLayers =
    ::testing::Types<WriterT<std::string, IO, Strict>, WriterT<std::string, IO, Lazy>,
                     WriterT<std::string, EitherEx, Strict>>;
TYPED_TEST_SUITE(WriterLayerBracket, WriterLayers);

TYPED_TEST(WriterLayerBracket, OutputAbc) {
  using L = TypeParam;
  using Base = typename L::inner;
  // The same bracket is built anew for both outcomes of use, with a fresh record each time.
  for (bool useRaises : {false, true}) {
    std::string before; // the output written before release's own
    // Looks at the output written so far (the layer carries it through).
    const Act<L, Unit> peek([&before](Unit, std::string acc) {
      // The function gets the accumulated output and has to hand it back in the pair. Returning an
      // empty string here would leave only release's "c" in the final output.
      before = acc;
      return pure<Base>(std::pair<Unit, std::string>(Unit{}, acc));
    });
    // The arguments are acquire, release, use, so release stands before use in the code although
    // it runs after it.
    auto gb = generalBracket(
        then(tell<L>("a"), pure<L>(1)),
        [&](int, const ExitCase<int> &) { return then(peek, then(tell<L>("c"), pure<L>(3))); },
        [&](int) { return then(tell<L>("b"), useRaises ? raise<L, int>("use") : pure<L>(2)); });
    const auto out = observe(runWriterT(gb));
    if (useRaises) {
      // An exception in the context below leaves no pair of value and output to inspect, so what
      // release saw can be checked only through the captured string.
      EXPECT_EQ(showOutcome(out), "raised use");
      EXPECT_EQ(before, "a"); // use's output is dropped: a then c
    } else {
      ASSERT_TRUE(out.isRight());
      // The pair is use's 2 followed by release's 3; acquire's 1 is not part of the result.
      EXPECT_EQ(out.right().first, std::make_pair(2, 3));
      EXPECT_EQ(out.right().second, "abc");
      EXPECT_EQ(before, "ab");
    }
  }
}

// ---------------------------------------------------------------------------
// reader-writer-state layers

template <class L> class RWSLayerBracket : public ::testing::Test {};
using RWSLayers = ::testing::Types<RWST<int, std::string, int, IO, Strict>,
                                   RWST<int, std::string, int, EitherEx, Lazy>>;
TYPED_TEST_SUITE(RWSLayerBracket, RWSLayers);

TYPED_TEST(RWSLayerBracket, EnvironmentStateAndOutput) {
  using L = TypeParam;
  for (bool useRaises : {false, true}) {
    std::string saw;
    // Run with environment 9 and state 0. Acquire returns the environment, so the resource passed
    // to release and use is 9, while the state it leaves is 1.
    auto gb = generalBracket(
        then(tell<L>("a"), then(put<L>(1), ask<L>())),
        [&](int r, const ExitCase<int> &) {
          // The note needs both the environment and the state, so one read is nested in the other.
          // The resource and the environment are captured by value because the inner functions run
          // after the outer ones have returned.
          auto note = bind(ask<L>(), [&saw, r](int env) {
            return fmap(
                [&saw, r, env](int s) {
                  saw = std::to_string(r) + "/" + std::to_string(env) + "/" + std::to_string(s);
                  return Unit{};
                },
                get<L>());
          });
          return then(note, then(tell<L>("c"), then(put<L>(3), pure<L>(30))));
        },
        [&](int r) {
          return then(tell<L>("b"),
                      then(put<L>(2), useRaises ? raise<L, int>("use") : pure<L>(r + 1)));
        });
    const auto out = observe(runRWST(gb, 9, 0));
    if (useRaises) {
      // Use's put of 2 is undone by its exception, so the note reads resource 9, environment 9 and
      // acquire's state 1.
      EXPECT_EQ(showOutcome(out), "raised use");
      EXPECT_EQ(saw, "9/9/1");
    } else {
      ASSERT_TRUE(out.isRight());
      // The tuple is the value pair, the final state, then the output: use gives 9 + 1 = 10,
      // release gives 30 and leaves state 3.
      EXPECT_EQ(out.right(), std::make_tuple(std::make_pair(10, 30), 3, std::string("abc")));
      EXPECT_EQ(saw, "9/9/2");
    }
  }
}

} // namespace

} // namespace LayersBracketTest
