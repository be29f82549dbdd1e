// Text forms, Handler, the call-site record, and the base contexts other
// than I/O: optional values, lists, either-with-exception, the local state
// thread and the compile-time context.
#include <Control/Monad/Catch.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BaseTest {

namespace {

using namespace Control::Monad::Catch;
using Kiln::IOError;

// ---------------------------------------------------------------------------
// text forms

TEST(ExitCaseText, Table) {
  struct Row {
    ExitCase<int> value;
    // Precedence of the surrounding context, passed to showsPrec. At 11 a form that carries an
    // argument gains parentheses, so 5 gives "(ExitCaseSuccess 5)", while ExitCaseAbort has no
    // argument and stays bare at both values.
    int d;
    std::string text;
  };
  const std::vector<Row> rows = {
      {ExitCaseSuccess<int>{5}, 0, "ExitCaseSuccess 5"},
      {ExitCaseSuccess<int>{5}, 11, "(ExitCaseSuccess 5)"},
      {ExitCaseSuccess<int>{-5}, 0, "ExitCaseSuccess (-5)"},
      {exitCaseAbort, 0, "ExitCaseAbort"},
      {exitCaseAbort, 11, "ExitCaseAbort"},
      {ExitCaseException{Kiln::toException(Kiln::ErrorCall("bad"))}, 0, "ExitCaseException bad"},
      {ExitCaseException{Kiln::toException(Kiln::ErrorCall("bad"))}, 11, "(ExitCaseException bad)"},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Kiln::showsPrec(r.d, r.value), r.text);
}

TEST(ExitCaseText, List) {
  // List elements are shown as at precedence 0, so ExitCaseSuccess 1 has no parentheses, and the
  // comma is not followed by a space.
  const std::vector<ExitCase<int>> xs = {exitCaseAbort, ExitCaseSuccess<int>{1}};
  EXPECT_EQ(Kiln::show(xs), "[ExitCaseAbort,ExitCaseSuccess 1]");
}

// ---------------------------------------------------------------------------
// Handler

TEST(HandlerTest, FmapKeepsTheExceptionType) {
  // The mapped function works on the handler's result, not on the exception: userError("abc") is
  // handled to the string "abc", which fmap turns into its length 3. Which exceptions are accepted
  // is still decided by IOError alone.
  const auto h = handler<IOError>([](const IOError &e) {
                   return pure<EitherEx>(e.description);
                 }).fmap([](const std::string &s) { return static_cast<int>(s.size()); });
  // Applying a handler gives an optional action, empty when the exception has another type. The
  // ASSERT below must come before the dereference.
  const auto io = h(Kiln::toException(Kiln::userError("abc")));
  ASSERT_TRUE(io.has_value());
  EXPECT_EQ(io->run().right(), 3);
  EXPECT_FALSE(h(Kiln::toException(Kiln::ErrorCall("x"))).has_value());
  const auto seven = h.replaceWith(7);
  EXPECT_EQ(seven(Kiln::toException(Kiln::userError("abc")))->run().right(), 7);
  EXPECT_FALSE(seven(Kiln::toException(Kiln::ErrorCall("x"))).has_value());
}

// ---------------------------------------------------------------------------
// call-site record

// A context that keeps the record its throwM received, so the frames that
// the layers and combinators push can be seen.
struct Probe {};

// g++ 12 under the sanitizers reports the inactive alternative of a moved
// std::variant (the Either inside this context's actions) as maybe
// uninitialized; the moves are those of the standard library.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

} // namespace

} // namespace BaseTest

namespace Control::Monad::Catch {
// The action is already its outcome, an exception or a value, and nothing in it is deferred. The
// tests can therefore read v and raisedWith directly once the layers above have been unwrapped.
template <class T> class Act<BaseTest::Probe, T> {
public:
  // Left implicit because pure returns a bare Either and relies on this conversion to become an
  // action.
  Act(Either<SomeException, T> value) : v(std::move(value)) {}
  Act(Either<SomeException, T> value, const std::optional<CallStack> &cs) : v(std::move(value)) {
    if (cs)
      raisedWith.emplace(*cs);
  }
  Either<SomeException, T> v;
  // Empty for an action built from a bare Either. For a failure it is the record handed to throwM,
  // which is what the CallSite tests compare.
  std::optional<CallStack> raisedWith;
};
template <> struct Monad<BaseTest::Probe> {
  using is_instance = void;
  template <class T> static Act<BaseTest::Probe, std::decay_t<T>> pure(T &&x) {
    return Either<SomeException, std::decay_t<T>>(Right<std::decay_t<T>>{std::forward<T>(x)});
  }
  // A failure has to be rebuilt because the continuation's result type R may hold another value
  // type than A. The record is handed on with the exception; dropping it here would leave
  // raisedWith empty after the first bind that follows a throw.
  template <class A, class K> static auto bind(Act<BaseTest::Probe, A> m, K k) {
    using R = std::invoke_result_t<K &, A>;
    if (m.v.isLeft())
      return R(Left<SomeException>{std::move(m.v.left())}, std::move(m.raisedWith));
    return k(m.v.right());
  }
};
template <> struct MonadThrow<BaseTest::Probe> {
  using is_instance = void;
  // Stores the record exactly as received and pushes no frame of its own, so each frame a test
  // sees was added by the caller's side or by a layer above.
  template <class T, class E>
  static Act<BaseTest::Probe, T> throwM(const CallStack &cs, const E &e) {
    return Act<BaseTest::Probe, T>(Left<SomeException>{Kiln::toException(e)}, cs);
  }
};
template <> struct MonadCatch<BaseTest::Probe> {
  using is_instance = void;
  // The call-site argument is unused. When the action holds a value, or an exception that is not
  // an E, it is returned as it came, with its record intact; only a match runs the handler.
  template <class E, class A, class H>
  static Act<BaseTest::Probe, A> catch_(const CallStack &, Act<BaseTest::Probe, A> a, H h) {
    if (a.v.isLeft())
      if (const E *e = Kiln::fromException<E>(a.v.left()))
        return h(*e);
    return a;
  }
};
} // namespace Control::Monad::Catch

namespace BaseTest {

namespace {

// Lists the names in the order of frames(), newest first. A missing record gives an empty list, so
// comparing with a non-empty list also fails when nothing was recorded.
std::vector<std::string> frameNames(const std::optional<CallStack> &cs) {
  std::vector<std::string> names;
  if (cs)
    for (const Frame &f : cs->frames())
      names.push_back(f.name);
  return names;
}

using Names = std::vector<std::string>;

TEST(CallSite, OneFramePerForwardingStep) {
  Act<Probe, int> direct = throwM(Kiln::userError("x"));
  EXPECT_EQ(frameNames(direct.raisedWith), (Names{"throwM"}));
  EXPECT_EQ(std::string(direct.raisedWith->frames()[0].location.file_name()), __FILE__);
  // The subtraction counts from this statement up to the throwM call, so adding or removing a line
  // between the two breaks the check.
  EXPECT_EQ(direct.raisedWith->frames()[0].location.line(), __LINE__ - 3u);

  using Two = ReaderT<int, IdentityT<Probe>>;
  Act<Two, int> layered = throwM(Kiln::userError("x"));
  // The layers come off from the outside in, ReaderT with a dummy environment and then IdentityT,
  // which leaves the Probe action with its record. Three frames are expected: one for the call and
  // one for each of the two layers that forward it.
  const auto raised = runIdentityT(runReaderT(layered, 0)).raisedWith;
  EXPECT_EQ(frameNames(raised), (Names{"throwM", "throwM", "throwM"}));
  // The pushed frames are located in this library's headers.
  EXPECT_NE(std::string(raised->frames()[0].location.file_name()).find("Control/Monad/Catch"),
            std::string::npos);
}

TEST(CallSite, FrozenRecordGainsNoFrames) {
  // A frozen record ignores later pushes. It is given to throwM explicitly, so neither the call
  // nor the two layers may add a frame, and the frozen flag has to survive the forwarding.
  const CallStack frozen = CallStack::at("caller").freeze();
  using Two = ReaderT<int, IdentityT<Probe>>;
  Act<Two, int> layered = throwM(frozen, Kiln::userError("x"));
  const auto raised = runIdentityT(runReaderT(layered, 0)).raisedWith;
  EXPECT_EQ(frameNames(raised), (Names{"caller"}));
  EXPECT_TRUE(raised->frozen());
}

TEST(CallSite, CombinatorRethrowPushesThrowMOnTheCallersRecord) {
  const Act<Probe, int> failing = throwM(Kiln::userError("x"));
  // A test that refuses everything forces catchIf to rethrow, which is the path that pushes a
  // frame.
  const auto never = [](const IOError &) { return false; };
  const auto h = [](const IOError &) { return pure<Probe>(0); };
  // The record seen is the one begun at the catchIf call with throwM pushed on top. The record of
  // the first throwM, inside failing, is replaced; had it been kept, the list would be just
  // "throwM".
  EXPECT_EQ(frameNames(catchIf<IOError>(never, failing, h).raisedWith),
            (Names{"throwM", "catchIf"}));
  const CallStack frozen = CallStack::at("caller").freeze();
  EXPECT_EQ(frameNames(catchIf<IOError>(frozen, never, failing, h).raisedWith), (Names{"caller"}));
  // With no handlers nothing can match, so catches takes the same rethrow path and names itself
  // below throwM.
  EXPECT_EQ(frameNames(catches(failing, std::vector<Handler<Probe, int>>{}).raisedWith),
            (Names{"throwM", "catches"}));
}

TEST(CallSite, PrettyForm) {
  const CallStack cs = CallStack::at("outer").push("inner");
  EXPECT_EQ(cs.size(), 2u);
  const std::string text = cs.prettyCallStack();
  // Searching backwards from position 0 can only match at the start, so this checks a prefix: the
  // frame pushed last is printed first, and the older one follows on its own line.
  EXPECT_EQ(text.rfind("inner, called at ", 0), 0u);
  EXPECT_NE(text.find("\nouter, called at "), std::string::npos);
  EXPECT_EQ(CallStack().prettyCallStack(), "");
}

// ---------------------------------------------------------------------------
// pure contexts

TEST(PureContexts, ThrowMDropsOrKeepsTheException) {
  // An optional and a list have no place for the exception, so throwM becomes nothing or the empty
  // list. EitherEx keeps it, and it can be cast back to its type.
  const Act<Maybe, int> m = throwM(Kiln::userError("x"));
  EXPECT_FALSE(m.run().has_value());
  const Act<List, int> l = throwM(Kiln::userError("x"));
  EXPECT_TRUE(l.run().empty());
  const Act<EitherEx, int> e = throwM(Kiln::userError("x"));
  ASSERT_TRUE(e.run().isLeft());
  EXPECT_EQ(Kiln::fromException<IOError>(e.run().left())->description, "x");
}

TEST(PureContexts, NothingAfterThrowMRuns) {
  // Shared by both continuations, so the single check for 0 covers the optional and the list.
  int calls = 0;
  const auto count = [&calls](int x) {
    ++calls;
    return pure<Maybe>(x);
  };
  EXPECT_FALSE(bind(Act<Maybe, int>(throwM(Kiln::userError("x"))), count).run());
  const auto countL = [&calls](int x) {
    ++calls;
    return pure<List>(x);
  };
  EXPECT_TRUE(bind(Act<List, int>(throwM(Kiln::userError("x"))), countL).run().empty());
  EXPECT_EQ(calls, 0);
  // Bind on a list runs the continuation once per element and joins the results in order: 1 gives
  // 1, 10 and 2 gives 2, 20.
  EXPECT_EQ(bind(Act<List, int>(std::vector{1, 2}),
                 [](int x) {
                   return Act<List, int>(std::vector{x, x * 10});
                 })
                .run(),
            (std::vector{1, 10, 2, 20}));
}

TEST(EitherExCatch, ByType) {
  const Act<EitherEx, int> e = throwM(Kiln::ErrorCall("other"));
  const auto caught = catch_<IOError>(e, [](const IOError &) { return pure<EitherEx>(1); });
  // A failure of another type comes back as the same value.
  ASSERT_TRUE(caught.run().isLeft());
  // Comparing pointers shows that the exception object itself is passed on, not an equal copy.
  EXPECT_EQ(caught.run().left().ptr(), e.run().left().ptr());
  EXPECT_EQ(catch_<Kiln::ErrorCall>(e, [](const Kiln::ErrorCall &) { return pure<EitherEx>(2); })
                .run()
                .right(),
            2);
  EXPECT_EQ(catch_<IOError>(pure<EitherEx>(3), [](const IOError &) { return pure<EitherEx>(0); })
                .run()
                .right(),
            3);
}

struct EitherRow {
  const char *name;
  bool acquireFails, useFails, releaseFails;
  // Expected number of release runs. It is 0 only in the row where acquire fails, since there is
  // then no resource to release.
  int releaseCalls;
  const char *result; // "(b,c)" or the failure's text
};

class EitherExBracket : public ::testing::TestWithParam<EitherRow> {};

TEST_P(EitherExBracket, Outcome) {
  const EitherRow row = GetParam();
  int calls = 0;
  std::string seen;
  // The declared return type turns throwM's result into an action of int, which both branches of
  // each conditional below need.
  auto fail = [](const char *what) -> Act<EitherEx, int> { return throwM(Kiln::ErrorCall(what)); };
  // Acquire gives 1, use gives 1 + 9 = 10 and release gives 20. The result pairs use with release,
  // hence "(10,20)".
  const auto r = generalBracket(
      row.acquireFails ? fail("acquire") : pure<EitherEx>(1),
      [&](int, const ExitCase<int> &ec) {
        ++calls;
        seen = Kiln::show(ec);
        return row.releaseFails ? fail("release") : pure<EitherEx>(20);
      },
      [&](int a) { return row.useFails ? fail("use") : pure<EitherEx>(a + 9); });
  const std::string result = r.run().isLeft() ? r.run().left().show()
                                              : "(" + std::to_string(r.run().right().first) + "," +
                                                    std::to_string(r.run().right().second) + ")";
  EXPECT_EQ(result, row.result);
  EXPECT_EQ(calls, row.releaseCalls);
  // Release must be told of the failure in use even in the BothFail row, where the bracket's own
  // result is the failure of release.
  if (row.useFails && calls) {
    EXPECT_EQ(seen, "ExitCaseException use");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Alternatives, EitherExBracket,
    ::testing::Values(EitherRow{"AllSucceed", false, false, false, 1, "(10,20)"},
                      EitherRow{"AcquireFails", true, false, false, 0, "acquire"},
                      EitherRow{"UseFails", false, true, false, 1, "use"},
                      EitherRow{"ReleaseFails", false, false, true, 1, "release"},
                      EitherRow{"BothFail", false, true, true, 1, "release"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(EitherExMask, IdentityRestore) {
  // Here restore gives back its action's outcome unchanged, so the value passes through both forms
  // of mask.
  const auto r = mask<EitherEx>([](auto restore) { return restore(pure<EitherEx>(4)); });
  EXPECT_EQ(r.run().right(), 4);
  EXPECT_EQ(uninterruptibleMask<EitherEx>([](auto restore) { return restore(pure<EitherEx>(5)); })
                .run()
                .right(),
            5);
}

TEST(LocalStateThread, ThrowMRaisesWhenRun) {
  struct S {};
  int ran = 0;
  // Making the failing action raises nothing. The IOError appears only when runST reaches it,
  // after the first step has counted once.
  const Act<ST<S>, int> failing = throwM(Kiln::userError("st"));
  const auto act = then(st<S>([&] { ++ran; }), failing);
  EXPECT_EQ(ran, 0); // deferred
  EXPECT_THROW(runST(act), IOError);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(runST(bind(st<S>([] { return 2; }), [](int x) { return pure<ST<S>>(x * 3); })), 6);
}

// ---------------------------------------------------------------------------
// compile-time context (the failing case is a compile test)

constexpr Act<Compile, int> half(int x) {
  // An odd number fails with the text "odd" and an even one is halved, so binding half to itself
  // succeeds only for multiples of four.
  if (x % 2 != 0)
    return throwM(CompileError{"odd"});
  return pure<Compile>(x / 2);
}

TEST(CompileTime, ValuesAreComputedDuringCompilation) {
  // half(8) gives 4 and half(4) gives 2. The lambda is a template argument, so the whole chain is
  // evaluated by the compiler.
  constexpr int v = Compile::run<[] { return bind(half(8), half); }>();
  static_assert(v == 2);
  // half(3) fails at once and the second half does not run. The failure is inspected on the
  // action, because passing it to run would stop the build.
  static_assert(bind(half(3), half).failed());
  static_assert(bind(half(3), half).message() == CompileText("odd"));
  EXPECT_EQ(v, 2);
}

} // namespace

} // namespace BaseTest
