// The base I/O context: the generalBracket outcome table, the masking table,
// catch, throwM, and loops of binds.
#include <Control/Monad/Catch.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace IoTest {

namespace {

using namespace Control::Monad::Catch;
using Kiln::IOError;
using Kiln::MaskingState;

// An IOError is reduced to its description, so the table rows can name just the word it was raised
// with. Other exceptions fall back to their full text form.
std::string describe(const SomeException &e) {
  if (const IOError *io = Kiln::fromException<IOError>(e))
    return io->description;
  return e.show();
}

// ---------------------------------------------------------------------------
// generalBracket outcomes

struct OutcomeRow {
  const char *name;
  bool acquireThrows, useThrows, releaseThrows;
  // Expected number of release runs: 0 only where acquire raises, and 1 in every other row, even
  // if release itself raises.
  int releaseCalls;
  const char *exitCaseSeen; // text form of what release saw, "" when not called
  const char *result;       // "(use,release)" or the description of the exception
};

// The bool picks the direct form when true and the deferred form when false. Both are held to the
// same rows.
class GeneralBracketOutcome : public ::testing::TestWithParam<std::tuple<OutcomeRow, bool>> {};

// Runs one row, deferred (Act<IO>) or direct style.
std::string runRow(const OutcomeRow &row, bool direct, int &releaseCalls, std::string &seen) {
  // The resource is 7, and the steps build their results from it: use gives "use7" and release
  // gives "release7". A wrong resource would show up in the text.
  auto acquireFn = [&]() -> int {
    if (row.acquireThrows)
      throw Kiln::userError("acquire");
    return 7;
  };
  auto useFn = [&](int r) -> std::string {
    if (row.useThrows)
      throw Kiln::userError("use");
    return "use" + std::to_string(r);
  };
  auto releaseFn = [&](int r, const ExitCase<std::string> &ec) -> std::string {
    // Counted and recorded before the possible throw, so a release that raises still shows that it
    // ran and what it was given.
    ++releaseCalls;
    // Alternative 1 is the exception and 0 the success. Nothing in this context gives the abort
    // case, and std::get<0> would raise on it.
    seen = ec.index() == 1 ? "ExitCaseException " + describe(std::get<1>(ec).exception)
                           : "ExitCaseSuccess " + std::get<0>(ec).value;
    if (row.releaseThrows)
      throw Kiln::userError("release");
    return "release" + std::to_string(r);
  };
  try {
    std::pair<std::string, std::string> p;
    if (direct) {
      // The direct form hands the steps a reference to the resource and runs them at once, so the
      // plain callables can be used as they are.
      p = IO::generalBracket(
          acquireFn, [&](int &r, const auto &ec) { return releaseFn(r, ec); },
          [&](int &r) { return useFn(r); });
    } else {
      p = generalBracket(
              io(acquireFn),
              [&](int r, const ExitCase<std::string> &ec) {
                // r and ec are copied into the action, because it runs after this lambda has
                // returned and its parameters are gone. The references to the outer locals stay
                // valid, since run is called inside this function.
                return io([&, r, ec] { return releaseFn(r, ec); });
              },
              [&](int r) { return io([&, r] { return useFn(r); }); })
              .run();
    }
    return "(" + p.first + "," + p.second + ")";
  } catch (const IOError &e) {
    return e.description;
  }
}

TEST_P(GeneralBracketOutcome, ReleaseCallsExitCaseAndResult) {
  const auto &[row, direct] = GetParam();
  int calls = 0;
  std::string seen;
  const std::string result = runRow(row, direct, calls, seen);
  EXPECT_EQ(calls, row.releaseCalls);
  EXPECT_EQ(seen, row.exitCaseSeen);
  EXPECT_EQ(result, row.result);
  // Checked after every row, so a bracket that ends in an exception must also put the masking
  // state back.
  EXPECT_EQ(Kiln::getMaskingState(), MaskingState::Unmasked);
}

// In BothRaise, release is told of the exception from use, but its own is the one that leaves the
// bracket.
const OutcomeRow outcomeRows[] = {
    {"AllSucceed", false, false, false, 1, "ExitCaseSuccess use7", "(use7,release7)"},
    {"AcquireRaises", true, false, false, 0, "", "acquire"},
    {"UseRaises", false, true, false, 1, "ExitCaseException use", "use"},
    {"ReleaseRaisesAfterValue", false, false, true, 1, "ExitCaseSuccess use7", "release"},
    {"BothRaise", false, true, true, 1, "ExitCaseException use", "release"},
};

// Five rows times two styles give ten tests; the suffix keeps their names distinct.
INSTANTIATE_TEST_SUITE_P(IO, GeneralBracketOutcome,
                         ::testing::Combine(::testing::ValuesIn(outcomeRows), ::testing::Bool()),
                         [](const auto &row) {
                           return std::string(std::get<0>(row.param).name) +
                                  (std::get<1>(row.param) ? "Direct" : "Deferred");
                         });

TEST(IOGeneralBracket, UseExceptionIsTheVeryObjectRaised) {
  const IOError *raised = nullptr;
  try {
    // The release step is empty, so use's exception passes through the bracket with nothing to
    // replace it. Equal addresses then show that the bracket did not copy it.
    IO::generalBracket([] { return 1; }, [](int &, const ExitCase<int> &) {},
                       [&](int &) -> int {
                         try {
                           throw Kiln::userError("x");
                         } catch (const IOError &e) {
                           raised = &e;
                           throw;
                         }
                       });
    FAIL();
  } catch (const IOError &e) {
    EXPECT_EQ(&e, raised);
  }
}

TEST(IOGeneralBracket, ReleaseGetsTheResourceAndUseValue) {
  // Use measures "res" and gives 3; release receives both the resource and that value and builds
  // "res:3". The pair holds use's value first.
  auto act = generalBracket(
      pure<IO>(std::string("res")),
      [](const std::string &r, const ExitCase<int> &ec) {
        return pure<IO>(r + ":" + std::to_string(std::get<0>(ec).value));
      },
      [](const std::string &r) { return pure<IO>(static_cast<int>(r.size())); });
  EXPECT_EQ(act.run(), std::make_pair(3, std::string("res:3")));
  // A deferred action runs again, from the start, every time it is run.
  EXPECT_EQ(act.run(), std::make_pair(3, std::string("res:3")));
}

// ---------------------------------------------------------------------------
// masking table

struct MaskRow {
  MaskingState entry;
  // The state expected in the body of mask, then inside its restore. The state after restore is
  // not listed, as it has to equal the body's.
  MaskingState maskBody, maskRestore;
  MaskingState umaskBody, umaskRestore;
  // One set serves both runs of the bracket, with and without an exception in use.
  MaskingState acquire, use, release;
  MaskingState handler;
};

class MaskingTable : public ::testing::TestWithParam<MaskRow> {};

TEST_P(MaskingTable, StatesInsideAndAfter) {
  const MaskRow row = GetParam();
  auto state = [] { return io([] { return Kiln::getMaskingState(); }); };
  // Sets the entry state for the whole body, so a row does not depend on the state the thread had
  // before. Every check against row.entry asks whether the form just run has put it back.
  Kiln::withMaskingState(row.entry, [&] {
    // mask and uninterruptibleMask: the body, inside restore, and after
    // restore returned (back to the body's state).
    auto probe = [&](auto restore) {
      // Reads the state three times: in the body, inside restore, and after restore has returned.
      // The continuations capture by value since they run later, when the lambda that made them
      // may have ended.
      return bind(state(), [=](MaskingState body) {
        return bind(restore(state()), [=](MaskingState inRestore) {
          return fmap(
              [=](MaskingState after) {
                return std::vector{body, inRestore, after};
              },
              state());
        });
      });
    };
    const auto m = mask<IO>(probe).run();
    // The third value shows that leaving restore goes back to the body's state and not to the
    // entry state.
    EXPECT_EQ(m, (std::vector{row.maskBody, row.maskRestore, row.maskBody}));
    EXPECT_EQ(Kiln::getMaskingState(), row.entry);
    const auto u = uninterruptibleMask<IO>(probe).run();
    EXPECT_EQ(u, (std::vector{row.umaskBody, row.umaskRestore, row.umaskBody}));
    EXPECT_EQ(Kiln::getMaskingState(), row.entry);

    // generalBracket by value and by exception.
    for (bool raise : {false, true}) {
      std::vector<MaskingState> seen;
      auto note = [&seen] { seen.push_back(Kiln::getMaskingState()); };
      try {
        // The acquire step returns nothing, so the resource and use's result are both of type
        // Unit. Each step notes its state, which gives the order acquire, use, release.
        IO::generalBracket(
            note, [&](Unit &, const ExitCase<Unit> &) { note(); },
            [&](Unit &) {
              note();
              if (raise)
                throw Kiln::userError("use");
            });
        // Reached only when use returned; the check in the catch block covers the other case, so a
        // swallowed or stray exception fails either way.
        EXPECT_FALSE(raise);
      } catch (const IOError &) {
        EXPECT_TRUE(raise);
      }
      EXPECT_EQ(seen, (std::vector{row.acquire, row.use, row.release})) << "raise " << raise;
      EXPECT_EQ(Kiln::getMaskingState(), row.entry);
    }

    // A catch handler runs masked; after it the entry state is back.
    const auto h =
        catch_<IOError>(Act<IO, MaskingState>(throwM(Kiln::userError("x"))), [&](const IOError &) {
          return state();
        }).run();
    EXPECT_EQ(h, row.handler);
    EXPECT_EQ(Kiln::getMaskingState(), row.entry);

    // Leaving mask by an exception restores the entry state.
    EXPECT_THROW(IO::mask([](auto) { throw Kiln::userError("m"); }), IOError);
    // The exception left from the masked body, and the state must already be back by the time it
    // has been caught.
    EXPECT_EQ(Kiln::getMaskingState(), row.entry);
    EXPECT_THROW(IO::uninterruptibleMask([](auto) { throw Kiln::userError("m"); }), IOError);
    EXPECT_EQ(Kiln::getMaskingState(), row.entry);
  });
}

// Short names keep the rows below readable; their order follows the fields of MaskRow.
constexpr auto U = MaskingState::Unmasked;
constexpr auto MI = MaskingState::MaskedInterruptible;
constexpr auto MU = MaskingState::MaskedUninterruptible;

// Masking never lowers the state: from MU, mask leaves the body at MU instead of dropping it to
// MI. Use runs in the entry state in each row, while acquire, release and the handler are at MI
// or, when entered at MU, at MU.
INSTANTIATE_TEST_SUITE_P(IO, MaskingTable,
                         ::testing::Values(MaskRow{U, MI, U, MU, U, MI, U, MI, MI},
                                           MaskRow{MI, MI, MI, MU, MI, MI, MI, MI, MI},
                                           MaskRow{MU, MU, MU, MU, MU, MU, MU, MU, MU}),
                         [](const auto &row) { return Kiln::show(row.param.entry); });

TEST(IOMask, RestoreRunsPlainCallablesToo) {
  // restore accepts a callable that is not an action, runs it and passes its result back.
  const auto s = IO::uninterruptibleMask(
      [](auto restore) { return restore([] { return Kiln::getMaskingState(); }); });
  EXPECT_EQ(s, U);
  Kiln::maskAsyncExceptions([] {
    IO::uninterruptibleMask([](auto restore) {
      EXPECT_EQ(Kiln::getMaskingState(), MU);
      // restore goes back to the state in which uninterruptibleMask was entered, here MI from the
      // enclosing mask, and not all the way to unmasked.
      EXPECT_EQ(restore([] { return Kiln::getMaskingState(); }), MI);
    });
  });
}

// ---------------------------------------------------------------------------
// catch and throwM

TEST(IOCatch, HandlerTypeDecides) {
  // Makes a new failing action for each check. Its message "boom" has four characters, the value
  // the matching handler returns.
  auto failing = [] { return Act<IO, int>(throwM(Kiln::ErrorCall("boom"))); };
  EXPECT_EQ(catch_<Kiln::ErrorCall>(failing(),
                                    [](const Kiln::ErrorCall &e) {
                                      return pure<IO>(static_cast<int>(e.message().size()));
                                    })
                .run(),
            4);
  // A handler for another type is passed over, and the ErrorCall reaches the caller still as an
  // ErrorCall.
  EXPECT_THROW(catch_<IOError>(failing(), [](const IOError &) { return pure<IO>(0); }).run(),
               Kiln::ErrorCall);
  EXPECT_EQ(
      catch_<SomeException>(failing(), [](const SomeException &) { return pure<IO>(1); }).run(), 1);
  // A value passes; nothing after throwM runs.
  int after = 0;
  EXPECT_EQ(catch_<IOError>(pure<IO>(5), [](const IOError &) { return pure<IO>(0); }).run(), 5);
  EXPECT_THROW(then(failing(), io([&] { ++after; })).run(), Kiln::ErrorCall);
  EXPECT_EQ(after, 0);
}

TEST(IOCatch, HandlerExceptionLeaves) {
  // The exception raised by the handler replaces the IOError being handled, and the same catch_
  // does not catch it again.
  auto act =
      catch_<IOError>(Act<IO, int>(throwM(Kiln::userError("a"))),
                      [](const IOError &) -> Act<IO, int> { return throwM(Kiln::ErrorCall("h")); });
  EXPECT_THROW(act.run(), Kiln::ErrorCall);
}

TEST(IOCatch, AsyncExceptionsAreCaughtOnlyAtTheirTypeOrSomeException) {
  // ThreadKilled is not an IOError, so catchIOError lets it pass. catchAll does see it, and the 1
  // shows that it is still marked asynchronous.
  auto killed = Act<IO, int>(throwM(Kiln::ThreadKilled{}));
  EXPECT_THROW(catchIOError(killed, [](const IOError &) { return pure<IO>(0); }).run(),
               Kiln::ThreadKilled);
  EXPECT_EQ(
      catchAll(killed, [](const SomeException &e) { return pure<IO>(e.isAsync() ? 1 : 0); }).run(),
      1);
}

// ---------------------------------------------------------------------------
// loops of binds run in constant stack depth

Act<IO, long> countDown(long n, long acc) {
  if (n == 0)
    return pure<IO>(acc);
  // The recursive call sits inside the continuation, so countDown returns at once and the next
  // step is made only when this one has run. From (2, 0) the calls go on to (1, 2) and (0, 3),
  // which gives 3.
  return bind(io([n] { return n; }), [n, acc](long x) { return countDown(n - 1, acc + x); });
}

TEST(IOBind, LongRecursiveLoopRunsAsALoop) {
  // Enough steps that a stack frame kept for each could exhaust the stack. The expected sum is
  // 500,000,500,000, which needs a long wider than 32 bits.
  const long n = 1'000'000;
  EXPECT_EQ(countDown(n, 0).run(), n * (n + 1) / 2);
}

TEST(IOBind, ContinuationThatRaisesStopsTheChain) {
  int steps = 0;
  // The first step raises the count to 1, and then the continuation gives an action that raises.
  // The increment bound after it must not run, so the count stays at 1.
  auto act = bind(io([&] { return ++steps; }),
                  [](int) -> Act<IO, int> { return throwM(Kiln::userError("stop")); });
  EXPECT_THROW(bind(act, [&](int) { return io([&] { return ++steps; }); }).run(), IOError);
  EXPECT_EQ(steps, 1);
}

} // namespace

} // namespace IoTest
