// The pure exception context: sequencing, choice, catch, generalBracket and
// the failure values it makes, over the identity context and the base I/O
// context.
#include <Control/Monad/Catch.hpp>
#include <Control/Monad/Catch/Pure.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PureTest {

namespace {

using namespace Control::Monad::Catch;
using namespace Control::Monad::Catch::Pure;
using Kiln::ErrorCall;
using Kiln::IOError;

using C = CatchT<Identity>;

// The outcome of a run: the value's text form, or "failed " and the
// exception's text form.
template <class T> std::string outcome(const Act<C, T> &a) {
  // A Left from runCatch is a failure and a Right is a value. The prefix keeps them apart even
  // when their texts agree: a failure "2" prints as "failed 2", a value 2 as "2".
  const Either<SomeException, T> r = runCatch(a);
  if (r.isLeft())
    return "failed " + r.left().show();
  return Kiln::show(r.right());
}

// T occurs only in the return type, so callers must name it, as in raise<int>("first").
template <class T> Act<C, T> raise(const char *what) {
  return throwM(ErrorCall(what));
}

// An action that counts its runs and fails (ErrorCall "run <n>") on the
// runs from `failFrom` on.
Act<C, int> countingUntil(int &runs, int failFrom) {
  // The lambda holds runs by reference, so the counter must outlive every run of the action.
  // Nothing here resets it: running the action again continues the count. With failFrom 3 the runs
  // give 1, then 2, then the failure "run 3".
  return Act<C, int>(identity([&runs, failFrom]() -> Either<SomeException, int> {
    ++runs;
    if (runs >= failFrom)
      return Left<SomeException>{Kiln::toException(ErrorCall("run " + std::to_string(runs)))};
    return Right<int>{runs};
  }));
}

TEST(CatchT, RunGivesTheFailureOrTheValue) {
  const auto failed = runCatch(Act<C, int>(throwM(Kiln::userError("disk"))));
  ASSERT_TRUE(failed.isLeft());
  const IOError *io = Kiln::fromException<IOError>(failed.left());
  // This has to be an ASSERT, because the next line reads through the pointer, which is null when
  // the failure holds another type.
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->description, "disk");
  const auto ok = runCatch(pure<C>(3));
  ASSERT_TRUE(ok.isRight());
  EXPECT_EQ(ok.right(), 3);
}

// A failure stops the sequence: nothing after it runs, whatever the
// combinator.
TEST(CatchT, FailureShortCircuitsEverySequencing) {
  struct Row {
    const char *name;
    // The fixed signature turns the generic lambdas below into one type, so different combinators
    // can share a table.
    std::function<Act<C, int>(const Act<C, int> &first, const Act<C, int> &second)> combine;
  };
  const Row rows[] = {
      {"bind", [](auto a, auto b) { return bind(a, [b](int) { return b; }); }},
      {"then", [](auto a, auto b) { return then(a, b); }},
      {"fmap", [](auto a, auto) { return fmap([](int x) { return x + 1; }, a); }},
  };
  for (const Row &row : rows) {
    // A fresh counter for each row, so a run of second in one row cannot show up in the next.
    int secondRuns = 0;
    const Act<C, int> second = Act<C, int>(identity([&secondRuns]() -> Either<SomeException, int> {
      ++secondRuns;
      return Right<int>{2};
    }));
    EXPECT_EQ(outcome(row.combine(raise<int>("first"), second)), "failed first") << row.name;
    EXPECT_EQ(secondRuns, 0) << row.name;
    // With a first action that succeeds, bind and then go on to the second and end with its
    // failure. The fmap row ignores its second argument, so raise("second") is no part of that
    // action and 1 + 1 gives "2".
    EXPECT_EQ(outcome(row.combine(pure<C>(1), raise<int>("second"))),
              row.name == std::string("fmap") ? "2" : "failed second")
        << row.name;
  }
}

TEST(CatchT, AlternativeTakesTheFirstValueOrTheSecondOutcome) {
  EXPECT_EQ(outcome(alt(mzero<C, int>(), pure<C>(1))), "1");
  // When both sides fail, the second failure is the one reported and "e1" is dropped.
  EXPECT_EQ(outcome(alt(raise<int>("e1"), raise<int>("e2"))), "failed e2");
  int secondRuns = 0;
  // With failFrom 1 the second action would count and fail on its very first run, so the value 5
  // and the zero count together show that it was left alone.
  EXPECT_EQ(outcome(mplus(pure<C>(5), countingUntil(secondRuns, 1))), "5");
  EXPECT_EQ(secondRuns, 0);
  EXPECT_EQ(outcome(alt(empty<C, int>(), empty<C, int>())), "failed user error");
}

TEST(CatchT, ManyAndSomeRunUntilTheFirstFailure) {
  struct Row {
    // The failing run only ends the list and adds no value: failFrom 3 collects 1 and 2. With
    // failFrom 1 nothing is collected, which many accepts as "[]", while some needs at least one
    // value and passes the failure on.
    int failFrom; // the run that fails first
    const char *many, *some;
  };
  const Row rows[] = {
      {1, "[]", "failed run 1"},
      {3, "[1,2]", "[1,2]"},
  };
  for (const Row &row : rows) {
    int runs = 0;
    EXPECT_EQ(outcome(many(countingUntil(runs, row.failFrom))), row.many) << row.failFrom;
    // The run that fails is counted too, so the counter ends at failFrom, one more than the number
    // of values collected.
    EXPECT_EQ(runs, row.failFrom);
    // Both actions count in the same variable. Without this reset some would start at run failFrom
    // + 1, which is already past the limit, and fail at once.
    runs = 0;
    EXPECT_EQ(outcome(some(countingUntil(runs, row.failFrom))), row.some) << row.failFrom;
    EXPECT_EQ(runs, row.failFrom);
  }
}

// many is a loop: a long run needs no stack per value.
TEST(CatchT, ManyOfALongRunIsALoop) {
  int runs = 0;
  // Run 300'001 is the first to fail, which leaves 300'000 collected values.
  const auto r = runCatch(many(countingUntil(runs, 300'001)));
  ASSERT_TRUE(r.isRight());
  EXPECT_EQ(r.right().size(), 300'000u);
}

TEST(CatchT, CatchByTypeAndAtSomeException) {
  // The handler returns the length of the description, so the result shows that it received the
  // exception itself: "four" gives 4. An ErrorCall does not match IOError and passes by the
  // handler unchanged, and a value never reaches it.
  auto byIO = [](Act<C, int> a) {
    return catch_<IOError>(
        a, [](const IOError &e) { return pure<C>(static_cast<int>(e.description.size())); });
  };
  EXPECT_EQ(outcome(byIO(throwM(Kiln::userError("four")))), "4");
  EXPECT_EQ(outcome(byIO(raise<int>("other type"))), "failed other type");
  EXPECT_EQ(outcome(byIO(pure<C>(9))), "9");
  EXPECT_EQ(outcome(catchAll(
                raise<int>("any"),
                [](const SomeException &e) { return pure<C>(static_cast<int>(e.show().size())); })),
            "3");
  // A handler's failure replaces the one it handled.
  EXPECT_EQ(outcome(catch_<ErrorCall>(raise<int>("x"),
                                      [](const ErrorCall &) { return raise<int>("handler"); })),
            "failed handler");
}

TEST(CatchT, FailAndMzeroAreUserErrors) {
  struct Row {
    const char *name;
    Act<C, int> action;
    const char *description;
  };
  const Row rows[] = {
      {"fail", fail<C, int>("x"), "x"},
      {"mzero", mzero<C, int>(), ""},
      {"empty", empty<C, int>(), ""},
  };
  for (const Row &row : rows) {
    // This text stays in place if the handler is skipped, so the comparison below then fails with
    // a readable reason.
    std::string seen = "handler not run";
    const auto r = runCatch(catch_<IOError>(row.action, [&seen](const IOError &e) {
      // A location is appended only when there is one. The expected text has no " at " part, so
      // the comparison also requires the location to be empty; the "fail" row gives exactly "user
      // error [x]".
      seen = std::string(e.kind == Kiln::IOErrorType::UserError ? "user error" : "other") + " [" +
             e.description + "]" + (e.location.empty() ? "" : " at " + e.location);
      return pure<C>(0);
    }));
    EXPECT_TRUE(r.isRight()) << row.name;
    EXPECT_EQ(seen, std::string("user error [") + row.description + "]") << row.name;
  }
}

TEST(CatchT, MaskHandsTheIdentityRestore) {
  // In this context restore hands back the action's own outcome: the value 7 here, and the failure
  // "u" on the next check.
  EXPECT_EQ(outcome(mask<C>([](auto restore) { return restore(pure<C>(7)); })), "7");
  EXPECT_EQ(outcome(uninterruptibleMask<C>([](auto restore) { return restore(raise<int>("u")); })),
            "failed u");
  EXPECT_EQ(outcome(mask_(pure<C>(2))), "2");
}

// ---------------------------------------------------------------------------
// generalBracket

enum class Step { Value, Fails };

struct BracketRow {
  const char *name;
  Step acquire, use, release;
  const char *releaseSaw; // "" when release does not run
  const char *result;
};

// The result pairs the value of use with that of release: acquire gives 1, use adds one, release
// gives 3, hence "(2,3)". When use and release both fail, release has still seen the exception
// from use, but its own failure is the one reported.
const BracketRow bracketRows[] = {
    {"AllValues", Step::Value, Step::Value, Step::Value, "ExitCaseSuccess 2", "(2,3)"},
    {"UseFails", Step::Value, Step::Fails, Step::Value, "ExitCaseException use", "failed use"},
    {"ReleaseFails", Step::Value, Step::Value, Step::Fails, "ExitCaseSuccess 2", "failed release"},
    {"BothFail", Step::Value, Step::Fails, Step::Fails, "ExitCaseException use", "failed release"},
    {"AcquireFails", Step::Fails, Step::Value, Step::Value, "", "failed acquire"},
};

TEST(CatchT, GeneralBracketTable) {
  for (const BracketRow &row : bracketRows) {
    // Stays empty unless release runs, which is what the AcquireFails row expects.
    std::string saw;
    auto step = [](Step s, int v, const char *name) {
      return s == Step::Value ? pure<C>(v) : raise<int>(name);
    };
    // The lambdas capture saw, row and step by reference, so the action has to be run within this
    // round of the loop.
    auto gb = generalBracket(
        step(row.acquire, 1, "acquire"),
        [&](int, const ExitCase<int> &ec) {
          // Alternative 1 of the variant is the exception case, and it is spelled out from the
          // exception's own text. The other cases go through Kiln::show, which gives
          // "ExitCaseSuccess 2".
          saw = ec.index() == 1 ? "ExitCaseException " + std::get<1>(ec).exception.show()
                                : Kiln::show(ec);
          return step(row.release, 3, "release");
        },
        [&](int a) { return step(row.use, a + 1, "use"); });
    EXPECT_EQ(outcome(gb), row.result) << row.name;
    EXPECT_EQ(saw, row.releaseSaw) << row.name;
  }
}

TEST(CatchT, BracketFamilyWorks) {
  std::vector<std::string> log;
  // The text is copied into the action and pushed when the action runs, so the log records the
  // order of running. The log itself is held by reference.
  auto note = [&log](std::string s) { return identity([&log, s] { log.push_back(s); }); };
  auto liftNote = [&](std::string s) { return Lift<C>::lift(note(std::move(s))); };
  EXPECT_EQ(outcome(finally(raise<int>("body"), liftNote("finaliser"))), "failed body");
  // The handler of onException is for failures only; the final check of the log confirms that "not
  // run" was not written.
  EXPECT_EQ(outcome(onException(pure<C>(1), liftNote("not run"))), "1");
  EXPECT_EQ(outcome(bracket(
                pure<C>(4), [&](int r) { return liftNote("release " + std::to_string(r)); },
                [](int r) { return pure<C>(r * 10); })),
            "40");
  // try_ moves a matching failure into the value, so the result has two levels: the run succeeds
  // (outer Right) and its value is a Left holding the ErrorCall.
  const auto tried = runCatch(try_<ErrorCall>(raise<int>("t")));
  ASSERT_TRUE(tried.isRight());
  ASSERT_TRUE(tried.right().isLeft());
  EXPECT_EQ(tried.right().left().message(), "t");
  EXPECT_EQ(log, (std::vector<std::string>{"finaliser", "release 4"}));
}

// ---------------------------------------------------------------------------
// over the base I/O context: runtime exceptions are not failure values

using CIO = CatchT<IO>;

TEST(CatchTOverIO, ARuntimeExceptionPassesThroughCatch) {
  // The C++ throw happens while the I/O action runs, so no Left is ever produced. catchAll looks
  // at Left values only, and the exception leaves through run().
  auto raising = liftIO<CIO>(io([]() -> int { throw ErrorCall("runtime"); }));
  auto caught = catchAll(raising, [](const SomeException &) { return pure<CIO>(0); });
  EXPECT_THROW(runCatchT(caught).run(), ErrorCall);
  // A failure value thrown in CatchT is caught.
  auto thrown = catchAll(Act<CIO, int>(throwM(ErrorCall("value"))),
                         [](const SomeException &) { return pure<CIO>(1); });
  EXPECT_EQ(runCatchT(thrown).run().right(), 1);
}

TEST(CatchTOverIO, ARaisingUseStepSkipsRelease) {
  bool released = false;
  // Release follows a Left or a Right from use. Here use throws from the I/O layer and yields
  // neither, so control leaves run() before release is reached and the flag stays false.
  auto gb = bracket(
      pure<CIO>(1), [&](int) { return liftIO<CIO>(io([&] { released = true; })); },
      [](int) { return liftIO<CIO>(io([]() -> int { throw ErrorCall("use"); })); });
  EXPECT_THROW(runCatchT(gb).run(), ErrorCall);
  EXPECT_FALSE(released);
}

TEST(CatchTOverIO, MaskDoesNotMask) {
  // The masking state is read when the action runs, inside mask_, not when it is built here.
  auto state = liftIO<CIO>(io([] { return Kiln::getMaskingState(); }));
  const auto r = runCatchT(mask_(state)).run();
  ASSERT_TRUE(r.isRight());
  EXPECT_EQ(r.right(), Kiln::MaskingState::Unmasked);
}

TEST(CatchT, MapCatchTChangesTheContextUnderneath) {
  const Act<CatchT<IO>, int> over = mapCatchT(
      [](const Act<Identity, Either<SomeException, int>> &m) {
        // m is captured by copy because the parameter is a reference, which the I/O action must
        // not depend on when it runs later. The Either inside is handed over unchanged, so Right 6
        // stays Right 6.
        return io([m] { return m.run(); });
      },
      Act<C, int>(pure<C>(6)));
  EXPECT_EQ(runCatchT(over).run().right(), 6);
}

} // namespace

} // namespace PureTest
