// The layers' instances: generalBracket per layer over the base I/O context
// and over either-with-exception, catch per layer, mask through a reader
// layer, and the continuation layer.
#include <Control/Monad/Catch.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Control::Monad::Catch;
using Kiln::ErrorCall;
using Kiln::MaskingState;

// The outcome of running an action of a base context: the value, or the
// text of the exception that ended it.
template <class T> using Outcome = Either<std::string, T>;

template <class T> Outcome<T> observe(const Act<IO, T> &a) {
  try {
    return Right<T>{a.run()};
  } catch (...) {
    return Left<std::string>{SomeException::current().show()};
  }
}
template <class T> Outcome<T> observe(const Act<EitherEx, T> &a) {
  if (a.run().isLeft())
    return Left<std::string>{a.run().left().show()};
  return Right<T>{a.run().right()};
}

template <class M, class T> Act<M, T> raise(const char *what) {
  return throwM(ErrorCall(what));
}

template <class T> std::string showOutcome(const Outcome<T> &o) {
  if (o.isLeft())
    return "raised " + o.left();
  if constexpr (Kiln::Showable<T>)
    return Kiln::show(o.right());
  else
    return "a value";
}

// ---------------------------------------------------------------------------
// state layers

enum class Use { Value, Raises };

struct StateRow {
  const char *name;
  Use use;
  bool releaseRaises;
  const char *releaseSaw; // ExitCase and the state release starts from
  const char *result;     // ((b,c),final state) or the exception
};

const StateRow stateRows[] = {
    {"UseValue", Use::Value, false, "ExitCaseSuccess 5 from 2", "((5,7),3)"},
    {"UseRaises", Use::Raises, false, "ExitCaseException use from 1", "raised use"},
    {"ReleaseRaises", Use::Value, true, "ExitCaseSuccess 5 from 2", "raised release"},
    {"BothRaise", Use::Raises, true, "ExitCaseException use from 1", "raised release"},
};

template <class L> void runStateRow(const StateRow &row) {
  using Base = typename L::inner;
  std::string saw;
  auto acquire = then(put<L>(1), pure<L>(10));
  auto use = [&](int) {
    return then(put<L>(2), row.use == Use::Value ? pure<L>(5) : raise<L, int>("use"));
  };
  auto release = [&](int, const ExitCase<int> &ec) {
    const std::string text =
        ec.index() == 1 ? "ExitCaseException " + std::get<1>(ec).exception.show() : Kiln::show(ec);
    auto note = fmap(
        [&saw, text](int s) {
          saw = text + " from " + std::to_string(s);
          return Unit{};
        },
        get<L>());
    return then(note, then(put<L>(3), row.releaseRaises ? raise<L, int>("release") : pure<L>(7)));
  };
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
  for (bool useRaises : {false, true}) {
    std::string before; // the output written before release's own
    // Looks at the output written so far (the layer carries it through).
    const Act<L, Unit> peek([&before](Unit, std::string acc) {
      before = acc;
      return pure<Base>(std::pair<Unit, std::string>(Unit{}, acc));
    });
    auto gb = generalBracket(
        then(tell<L>("a"), pure<L>(1)),
        [&](int, const ExitCase<int> &) { return then(peek, then(tell<L>("c"), pure<L>(3))); },
        [&](int) { return then(tell<L>("b"), useRaises ? raise<L, int>("use") : pure<L>(2)); });
    const auto out = observe(runWriterT(gb));
    if (useRaises) {
      EXPECT_EQ(showOutcome(out), "raised use");
      EXPECT_EQ(before, "a"); // use's output is dropped: a then c
    } else {
      ASSERT_TRUE(out.isRight());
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
    auto gb = generalBracket(
        then(tell<L>("a"), then(put<L>(1), ask<L>())),
        [&](int r, const ExitCase<int> &) {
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
      EXPECT_EQ(showOutcome(out), "raised use");
      EXPECT_EQ(saw, "9/9/1");
    } else {
      ASSERT_TRUE(out.isRight());
      EXPECT_EQ(out.right(), std::make_tuple(std::make_pair(10, 30), 3, std::string("abc")));
      EXPECT_EQ(saw, "9/9/2");
    }
  }
}

// ---------------------------------------------------------------------------
// optional and error layers

enum class Step { Value, Raises, EndsEarly };

struct EarlyRow {
  const char *name;
  Step acquire, use, release;
  int releaseCalls;
  const char *releaseSaw;
  const char *result; // the pair, the early end ("early ..."), or the exception
};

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

template <class L, class T> Act<L, T> step(Step s, T value, const char *name) {
  switch (s) {
  case Step::Value:
    return pure<L>(value);
  case Step::Raises:
    return raise<L, T>(name);
  default:
    if constexpr (requires { typename L::error_type; })
      return throwE<L, T>(std::string(name));
    else
      return nothingT<L, T>();
  }
}

template <class L> void runEarlyRow(const EarlyRow &row) {
  int calls = 0;
  std::string saw;
  auto gb = generalBracket(
      step<L>(row.acquire, 1, "acquire"),
      [&](int, const ExitCase<int> &ec) {
        ++calls;
        saw = ec.index() == 1 ? "ExitCaseException " + std::get<1>(ec).exception.show()
                              : Kiln::show(ec);
        return step<L>(row.release, 3, "release");
      },
      [&](int a) { return step<L>(row.use, a + 1, "use"); });
  std::string result;
  if constexpr (requires { typename L::error_type; }) {
    const auto out = observe(runExceptT(gb));
    result = out.isLeft()           ? "raised " + out.left()
             : out.right().isLeft() ? "early " + out.right().left()
                                    : Kiln::show(out.right().right());
  } else {
    const auto out = observe(runMaybeT(gb));
    // The optional layer drops what ended it: name the first step that did.
    const char *first = row.acquire == Step::EndsEarly   ? "acquire"
                        : row.release == Step::EndsEarly ? "release"
                                                         : "use";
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
    auto gb = generalBracket(
        then(lift<L>(put<S>(1)), pure<L>(0)),
        [&](int, const ExitCase<int> &ec) {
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
  EXPECT_EQ(showOutcome(observe(runReaderT(gb, std::string("env")))), "raised use");
  EXPECT_EQ(seen, (std::vector<std::string>{"acquire=env", "use=env", "release=env"}));
}

TEST(ReaderLayer, MaskRestoreRunsUnmaskedWithTheSameEnvironment) {
  using L = ReaderT<int, IO>;
  auto state = liftIOFn<L>([] { return Kiln::getMaskingState(); });
  auto body = [&](auto restore) {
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
  EXPECT_EQ(runReaderT(mask<L>(body), 4).run(),
            std::make_tuple(MaskingState::MaskedInterruptible, 4, MaskingState::Unmasked));
  EXPECT_EQ(runReaderT(uninterruptibleMask<L>(body), 4).run(),
            std::make_tuple(MaskingState::MaskedUninterruptible, 4, MaskingState::Unmasked));
}

TEST(StateLayer, RestoreThreadsTheState) {
  using L = StateT<int, IO>;
  auto body = [](auto restore) {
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
  auto caught = then(put<L>(1), catch_<ErrorCall>(act, [](const ErrorCall &) { return get<L>(); }));
  EXPECT_EQ(runStateT(caught, 0).run(), std::make_pair(1, 1));
}

TEST(CatchPerLayer, WriterKeepsOnlyTheHandlersOutput) {
  using L = WriterT<std::string, EitherEx>;
  auto act = then(tell<L>("lost"), raise<L, int>("x"));
  auto caught =
      then(tell<L>("<"),
           then(catch_<ErrorCall>(
                    act, [](const ErrorCall &) { return then(tell<L>("handler"), pure<L>(1)); }),
                tell<L>(">")));
  EXPECT_EQ(runWriterT(caught).run().right().second, "<handler>");
}

TEST(CatchPerLayer, RWSDropsStateAndOutputOfTheFailedAction) {
  using L = RWST<int, std::string, int, IO>;
  auto act = then(tell<L>("lost"), then(put<L>(9), raise<L, int>("x")));
  auto caught = catch_<ErrorCall>(act, [](const ErrorCall &) {
    return bind(ask<L>(), [](int r) {
      return then(tell<L>("h"), fmap([r](int s) { return r + s; }, get<L>()));
    });
  });
  EXPECT_EQ(runRWST(caught, 10, 2).run(), std::make_tuple(12, 2, std::string("h")));
}

TEST(CatchPerLayer, OtherExceptionTypesPass) {
  using L = ReaderT<int, MaybeT<IO>>;
  auto act =
      catch_<Kiln::IOError>(raise<L, int>("x"), [](const Kiln::IOError &) { return pure<L>(0); });
  EXPECT_THROW(runMaybeT(runReaderT(act, 0)).run(), ErrorCall);
}

// ---------------------------------------------------------------------------
// continuation layer

TEST(ContLayer, ThrowMSkipsTheContinuation) {
  using L = ContT<int, IO>;
  bool continued = false;
  auto act = bind(raise<L, int>("x"), [&](int) {
    continued = true;
    return pure<L>(1);
  });
  EXPECT_THROW(evalContT(act).run(), ErrorCall);
  EXPECT_FALSE(continued);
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
static_assert(
    HasMonadMask<
        ReaderT<int, StateT<int, WriterT<std::string, ExceptT<int, MaybeT<IdentityT<IO>>>>>>>);
static_assert(!HasMonadCatch<ReaderT<int, Maybe>> && HasMonadThrow<ReaderT<int, Maybe>>);
static_assert(!HasMonadMask<StateT<int, ContT<int, IO>>>);

// ---------------------------------------------------------------------------
// long loops in layers run in constant stack depth

template <class L> Act<L, long> loop(long n) {
  if (n == 0)
    return get<L>();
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
