// The layers' instances: generalBracket in the optional and error layers,
// catch per layer, mask through a reader layer, the continuation layer and
// long loops.
#include "LayerHelpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LayersTest {

namespace {

using namespace Control::Monad::Catch;
using namespace LayerHelpers;
using Kiln::ErrorCall;
using Kiln::MaskingState;

// ---------------------------------------------------------------------------
// optional and error layers

enum class Step { Value, Raises, EndsEarly };

struct EarlyRow {
  const char *name;
  // Each step's ending is chosen on its own, so a row can combine an early end in one step with an
  // exception in another.
  Step acquire, use, release;
  // When acquire does not give a resource, release must not run at all; the count is then 0 and
  // the text below stays empty.
  int releaseCalls;
  const char *releaseSaw;
  const char *result; // the pair, the early end ("early ..."), or the exception
};

// The last three rows fix which ending wins: whatever release ends with replaces both a value and
// an early end from use. In BothEndEarly, release still sees use's end as ExitCaseAbort, but the
// result names release.
const EarlyRow earlyRows[] = {
    {"AllValues", Step::Value, Step::Value, Step::Value, 1, "ExitCaseSuccess 2", "(2,3)"},
    {"UseEndsEarly", Step::Value, Step::EndsEarly, Step::Value, 1, "ExitCaseAbort", "early use"},
    {"UseRaises", Step::Value, Step::Raises, Step::Value, 1, "ExitCaseException use", "raised use"},
    {"AcquireEndsEarly", Step::EndsEarly, Step::Value, Step::Value, 0, "", "early acquire"},
    {"ReleaseEndsEarly", Step::Value, Step::Value, Step::EndsEarly, 1, "ExitCaseSuccess 2",
     "early release"},
    {"BothEndEarly", Step::Value, Step::EndsEarly, Step::EndsEarly, 1, "ExitCaseAbort",
     "early release"},
    {"ReleaseRaisesAfterEarlyEnd", Step::Value, Step::EndsEarly, Step::Raises, 1, "ExitCaseAbort",
     "raised release"},
};

// Builds one step of a row. The name serves as the text of the exception or of the early end,
// which is how the result shows which step it came from; the value is used only for Step::Value.
template <class L, class T> Act<L, T> step(Step s, T value, const char *name) {
  switch (s) {
  case Step::Value:
    return pure<L>(value);
  case Step::Raises:
    return raise<L, T>(name);
  default:
    // The layer is told apart by whether it has an error type. The choice is made at compile time,
    // so throwE is not instantiated for an optional layer, nor nothingT for an error layer.
    if constexpr (requires { typename L::error_type; })
      return throwE<L, T>(std::string(name));
    else
      return nothingT<L, T>();
  }
}

template <class L> void runEarlyRow(const EarlyRow &row) {
  // Both records are captured by reference and live outside the layers, so they survive an early
  // end or an exception.
  int calls = 0;
  std::string saw;
  // The values tell the steps apart: acquire gives 1, use adds one to get 2, and release gives 3,
  // so the row without failures shows (2,3).
  auto gb = generalBracket(
      step<L>(row.acquire, 1, "acquire"),
      [&](int, const ExitCase<int> &ec) {
        // Counted when the release function is called, so a second call would show up even if its
        // result were thrown away.
        ++calls;
        saw = ec.index() == 1 ? "ExitCaseException " + std::get<1>(ec).exception.show()
                              : Kiln::show(ec);
        return step<L>(row.release, 3, "release");
      },
      [&](int a) { return step<L>(row.use, a + 1, "use"); });
  std::string result;
  if constexpr (requires { typename L::error_type; }) {
    const auto out = observe(runExceptT(gb));
    // There are two levels to take apart: the outer left is an exception from the base context,
    // and the inner left is the layer's own early end.
    result = out.isLeft()           ? "raised " + out.left()
             : out.right().isLeft() ? "early " + out.right().left()
                                    : Kiln::show(out.right().right());
  } else {
    const auto out = observe(runMaybeT(gb));
    // The optional layer drops what ended it: name the first step that did.
    const char *first = row.acquire == Step::EndsEarly   ? "acquire"
                        : row.release == Step::EndsEarly ? "release"
                                                         : "use";
    // The name is read from the row, not from the layer, and counts only when the optional is
    // empty. Release is tested before use so that a row where both end early gives "early
    // release", the same text as the error layer.
    result = out.isLeft()   ? "raised " + out.left()
             : !out.right() ? std::string("early ") + first
                            : Kiln::show(*out.right());
  }
  EXPECT_EQ(result, row.result) << row.name;
  EXPECT_EQ(calls, row.releaseCalls) << row.name;
  EXPECT_EQ(saw, row.releaseSaw) << row.name;
}

template <class L> class EarlyEndLayerBracket : public ::testing::Test {};
using EarlyEndLayers = ::testing::Types<MaybeT<IO>, MaybeT<EitherEx>, ExceptT<std::string, IO>,
                                        ExceptT<std::string, EitherEx>>;
TYPED_TEST_SUITE(EarlyEndLayerBracket, EarlyEndLayers);

TYPED_TEST(EarlyEndLayerBracket, Table) {
  for (const EarlyRow &row : earlyRows)
    runEarlyRow<TypeParam>(row);
}

// An early end is a value of the context below, never an exception.
TEST(EarlyEnd, IsNotAnException) {
  using L = ExceptT<std::string, IO>;
  bool handlerRan = false;
  // The handler accepts SomeException, so no exception type could slip past it; if the early end
  // were raised as an exception, the result would be 0 instead of "e1".
  auto caught = catch_<SomeException>(throwE<L, int>("e1"), [&](const SomeException &) {
    handlerRan = true;
    return pure<L>(0);
  });
  const auto r = runExceptT(caught).run();
  ASSERT_TRUE(r.isLeft());
  EXPECT_EQ(r.left(), "e1");
  EXPECT_FALSE(handlerRan);
}

// Where the release step starts from depends on the order of the layers.
TEST(LayerOrder, ExceptTOverStateTAgainstStateTOverExceptT) {
  std::string saw;
  auto noteState = [&saw](int s) {
    saw = std::to_string(s);
    return Unit{};
  };
  {
    using L = ExceptT<std::string, StateT<int, IO>>;
    using S = StateT<int, IO>;
    // The state layer lies below the error layer here, so an early end is an ordinary value to it
    // and the state goes on being threaded: 1 after acquire, 2 after use, 3 after release.
    auto gb = generalBracket(
        then(lift<L>(put<S>(1)), pure<L>(0)),
        [&](int, const ExitCase<int> &ec) {
          // Index 2 is the abort alternative, which release gets when use ended without a value
          // and without an exception.
          EXPECT_EQ(ec.index(), 2u);
          return then(lift<L>(fmap(noteState, get<S>())),
                      then(lift<L>(put<S>(3)), pure<L>(Unit{})));
        },
        [&](int) { return then(lift<L>(put<S>(2)), throwE<L, int>("early")); });
    const auto r = runStateT(runExceptT(gb), 0).run();
    EXPECT_EQ(saw, "2"); // release starts from the state use left
    EXPECT_TRUE(r.first.isLeft());
    EXPECT_EQ(r.second, 3); // and the final state is release's
  }
  {
    using L = StateT<int, ExceptT<std::string, IO>>;
    using E = ExceptT<std::string, IO>;
    // Here the early end belongs to the context below the state layer. It brings no state up with
    // it, so use's put of 2 is lost and release can only continue from acquire's 1.
    auto gb = generalBracket(
        then(put<L>(1), pure<L>(0)),
        [&](int, const ExitCase<int> &ec) {
          EXPECT_EQ(ec.index(), 2u);
          return then(fmap(noteState, get<L>()), pure<L>(Unit{}));
        },
        [&](int) { return then(put<L>(2), lift<L>(throwE<E, int>("early"))); });
    const auto r = runExceptT(runStateT(gb, 0)).run();
    EXPECT_EQ(saw, "1"); // release starts from the state acquire left
    ASSERT_TRUE(r.isLeft());
    EXPECT_EQ(r.left(), "early");
  }
}

// ---------------------------------------------------------------------------
// reader and identity layers

TEST(ReaderLayer, EveryStepSeesTheEnvironment) {
  using L = ReaderT<std::string, IO>;
  std::vector<std::string> seen;
  // Builds an action that reads the environment when it runs and appends it under the step's name,
  // so the vector records both the order of the steps and what each one saw.
  auto note = [&seen](const char *step) {
    return fmap(
        [&seen, step](std::string r) {
          seen.push_back(std::string(step) + "=" + r);
          return Unit{};
        },
        ask<L>());
  };
  auto gb = generalBracket(
      then(note("acquire"), pure<L>(1)),
      [&](int, const ExitCase<int> &) { return note("release"); },
      [&](int) { return then(note("use"), raise<L, int>("use")); });
  // Use notes before it raises, so its entry is present, and release still has to get the same
  // environment after the exception.
  EXPECT_EQ(showOutcome(observe(runReaderT(gb, std::string("env")))), "raised use");
  EXPECT_EQ(seen, (std::vector<std::string>{"acquire=env", "use=env", "release=env"}));
}

TEST(ReaderLayer, MaskRestoreRunsUnmaskedWithTheSameEnvironment) {
  using L = ReaderT<int, IO>;
  // This is an action, not a stored reading: each time it is run it asks for the current masking
  // state, so it can be used both in the body and inside restore.
  auto state = liftIOFn<L>([] { return Kiln::getMaskingState(); });
  auto body = [&](auto restore) {
    // The nested functions capture by copy because they run after the body has returned, when its
    // parameter restore is gone.
    return bind(state, [=](MaskingState inBody) {
      return bind(restore(bind(ask<L>(),
                               [=](int r) {
                                 return fmap([r](MaskingState s) { return std::make_pair(r, s); },
                                             state);
                               })),
                  [=](std::pair<int, MaskingState> inRestore) {
                    return pure<L>(std::make_tuple(inBody, inRestore.first, inRestore.second));
                  });
    });
  };
  // The tuple holds the state in the body, the environment read inside restore, and the state
  // inside restore. Restore goes back to the state from before the mask, which is Unmasked here,
  // for both kinds of mask.
  EXPECT_EQ(runReaderT(mask<L>(body), 4).run(),
            std::make_tuple(MaskingState::MaskedInterruptible, 4, MaskingState::Unmasked));
  EXPECT_EQ(runReaderT(uninterruptibleMask<L>(body), 4).run(),
            std::make_tuple(MaskingState::MaskedUninterruptible, 4, MaskingState::Unmasked));
}

TEST(StateLayer, RestoreThreadsTheState) {
  using L = StateT<int, IO>;
  auto body = [](auto restore) {
    // The state goes 0, 1, then 1 * 10 = 10 inside restore. The get after it must also read 10; a
    // restore that dropped the inner state would leave it at 1.
    return then(put<L>(1), then(restore(modify<L>([](int s) { return s * 10; })), get<L>()));
  };
  EXPECT_EQ(runStateT(mask<L>(body), 0).run(), std::make_pair(10, 10));
}

TEST(IdentityLayer, BracketAndCatch) {
  using L = IdentityT<IO>;
  int released = 0;
  auto gb = bracket(
      pure<L>(1), [&](int) { return liftIOFn<L>([&] { ++released; }); },
      [](int) { return raise<L, int>("use"); });
  // The handler turns the exception into the length of its message, so the 3 below shows that the
  // text "use" came through the bracket unchanged.
  auto caught = catch_<ErrorCall>(
      gb, [](const ErrorCall &e) { return pure<L>(static_cast<int>(e.message().size())); });
  EXPECT_EQ(runIdentityT(caught).run(), 3);
  EXPECT_EQ(released, 1);
}

// ---------------------------------------------------------------------------
// catch per layer

TEST(CatchPerLayer, StateStartsFromEntry) {
  using L = StateT<int, IO>;
  auto act = then(put<L>(5), raise<L, int>("x"));
  // The state is 1 when catch_ is entered. The action puts 5 and then raises, and the handler's
  // get reads 1 again, so both the value and the final state are 1.
  auto caught = then(put<L>(1), catch_<ErrorCall>(act, [](const ErrorCall &) { return get<L>(); }));
  EXPECT_EQ(runStateT(caught, 0).run(), std::make_pair(1, 1));
}

TEST(CatchPerLayer, WriterKeepsOnlyTheHandlersOutput) {
  using L = WriterT<std::string, EitherEx>;
  auto act = then(tell<L>("lost"), raise<L, int>("x"));
  // The brackets are written outside catch_, which shows that only the failed action's "lost"
  // disappears while the output before and after is kept in order.
  auto caught =
      then(tell<L>("<"),
           then(catch_<ErrorCall>(
                    act, [](const ErrorCall &) { return then(tell<L>("handler"), pure<L>(1)); }),
                tell<L>(">")));
  EXPECT_EQ(runWriterT(caught).run().right().second, "<handler>");
}

TEST(CatchPerLayer, RWSDropsStateAndOutputOfTheFailedAction) {
  using L = RWST<int, std::string, int, IO>;
  // The failed action writes output and changes the state to 9 before raising, so there is
  // something of both kinds to lose.
  auto act = then(tell<L>("lost"), then(put<L>(9), raise<L, int>("x")));
  auto caught = catch_<ErrorCall>(act, [](const ErrorCall &) {
    return bind(ask<L>(), [](int r) {
      return then(tell<L>("h"), fmap([r](int s) { return r + s; }, get<L>()));
    });
  });
  // The handler works with environment 10 and the entry state 2, giving 12; a state of 9 left over
  // from the action would have given 19.
  EXPECT_EQ(runRWST(caught, 10, 2).run(), std::make_tuple(12, 2, std::string("h")));
}

TEST(CatchPerLayer, OtherExceptionTypesPass) {
  using L = ReaderT<int, MaybeT<IO>>;
  auto act =
      catch_<Kiln::IOError>(raise<L, int>("x"), [](const Kiln::IOError &) { return pure<L>(0); });
  // The handler is for IOError and the action raises ErrorCall, so the exception leaves through
  // the run; the optional layer does not turn it into an empty result.
  EXPECT_THROW(runMaybeT(runReaderT(act, 0)).run(), ErrorCall);
}

// ---------------------------------------------------------------------------
// continuation layer

TEST(ContLayer, ThrowMSkipsTheContinuation) {
  using L = ContT<int, IO>;
  bool continued = false;
  // The function bound after the raise is the continuation; the flag proves that it is not called.
  auto act = bind(raise<L, int>("x"), [&](int) {
    continued = true;
    return pure<L>(1);
  });
  EXPECT_THROW(evalContT(act).run(), ErrorCall);
  EXPECT_FALSE(continued);
  // The plain case next to it shows that the continuation does run when there is a value: 20 + 1 =
  // 21.
  EXPECT_EQ(evalContT(bind(pure<L>(20), [](int x) { return pure<L>(x + 1); })).run(), 21);
  EXPECT_FALSE(HasMonadCatch<L>);
  EXPECT_FALSE(HasMonadMask<L>);
  EXPECT_TRUE(HasMonadThrow<L>);
}

// Which contexts have which instance.
static_assert(HasMonadMask<IO> && HasMonadMask<EitherEx>);
static_assert(HasMonadThrow<Maybe> && !HasMonadCatch<Maybe>);
static_assert(HasMonadThrow<List> && !HasMonadCatch<List>);
static_assert(HasMonadThrow<ST<int>> && !HasMonadCatch<ST<int>>);
static_assert(HasMonadThrow<Compile> && !HasMonadCatch<Compile>);
// Masking carries through the whole stack as long as every layer supports it and the base does.
// One continuation layer anywhere, as in the last assertion, is enough to lose it.
static_assert(
    HasMonadMask<
        ReaderT<int, StateT<int, WriterT<std::string, ExceptT<int, MaybeT<IdentityT<IO>>>>>>>);
static_assert(!HasMonadCatch<ReaderT<int, Maybe>> && HasMonadThrow<ReaderT<int, Maybe>>);
static_assert(!HasMonadMask<StateT<int, ContT<int, IO>>>);

// ---------------------------------------------------------------------------
// long loops in layers run in constant stack depth

template <class L> Act<L, long> loop(long n) {
  // The state is the counter, so the result at the end is the number of modify steps that ran.
  if (n == 0)
    return get<L>();
  // The recursive call stands inside the bound function, so the next step is built only when the
  // previous one has run. Calling loop directly as an argument would recurse n deep just to build
  // the action.
  return then(modify<L>([](long s) { return s + 1; }),
              bind(pure<L>(n - 1), [](long m) { return loop<L>(m); }));
}

TEST(LayerBind, LongStateLoopOverReaderOverIO) {
  using L = StateT<long, ReaderT<int, IO>>;
  EXPECT_EQ(runReaderT(evalStateT(loop<L>(200'000), 0L), 0).run(), 200'000);
}

template <class L> Act<L, long> tellLoop(long n) {
  if (n == 0)
    return pure<L>(n);
  // Every step writes one element, so the length of the output counts the steps. The tell is made
  // in the error layer and reaches the writer below it.
  return then(tell<L>(std::vector<char>{'x'}),
              bind(pure<L>(n - 1), [](long m) { return tellLoop<L>(m); }));
}

TEST(LayerBind, LongWriterLoopInsideAnErrorLayer) {
  using W = WriterT<std::vector<char>, IO>;
  using L = ExceptT<std::string, W>;
  const auto r = runWriterT(runExceptT(tellLoop<L>(20'000))).run();
  EXPECT_TRUE(r.first.isRight());
  EXPECT_EQ(r.second.size(), 20'000u);
}

} // namespace

} // namespace LayersTest
