// The derived combinators, over the base I/O context and the layers.
#include <Control/Monad/Catch.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CombinatorsTest {

namespace {

using namespace Control::Monad::Catch;
using Kiln::ErrorCall;
using Kiln::IOError;
using Kiln::MaskingState;

// An action that raises a fresh exception object each run and remembers its
// address, so a test can tell the very object from a copy.
struct Raiser {
  // The slot is shared by copies of the Raiser and by the actions it makes, so the test can read
  // an address written during a run. It is null until the first run, and each later run overwrites
  // it.
  std::shared_ptr<const void *> raised = std::make_shared<const void *>(nullptr);
  template <class E> Act<IO, int> operator()(E e) const {
    return io([raised = raised, e]() -> int {
      try {
        // The exception is caught right where it is thrown, since a reference in a handler is the
        // way to learn the address of the object in flight.
        throw e;
      } catch (const E &x) {
        *raised = &x;
        // A bare throw sends the same object on. Writing throw x would make a copy at another
        // address and defeat the comparisons.
        throw;
      }
    });
  }
};

// Gives null when the action returns normally; an exception of another type passes through to the
// caller. The address is for comparison only, as the object may be destroyed once the handler has
// ended.
template <class E> const void *caughtAddress(const Act<IO, int> &a) {
  try {
    a.run();
  } catch (const E &e) {
    return &e;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// catches

TEST(Catches, EmptyCollectionRethrowsTheSameObjectAndPassesValues) {
  const Raiser raise;
  const std::vector<Handler<IO, int>> none;
  // The slot goes into the comparison by reference, so it is read after both operands are
  // evaluated and holds the address from this run.
  EXPECT_EQ(caughtAddress<ErrorCall>(catches(raise(ErrorCall("x")), none)), *raise.raised);
  EXPECT_EQ(catches(pure<IO>(3), none).run(), 3);
}

TEST(Catches, FirstMatchingHandlerInOrderWins) {
  std::vector<std::string> ran;
  // Makes a handler body that logs its name and returns v. The body takes const auto &, so the
  // same factory serves SomeException, IOError and ErrorCall handlers, and it logs only when its
  // action runs, not when it is chosen.
  auto h = [&ran](const char *name, int v) {
    return [&ran, name, v](const auto &) {
      return io([&ran, name, v] {
        ran.push_back(name);
        return v;
      });
    };
  };
  // An IOError, so in the second list the ErrorCall handler is skipped and the search goes on to
  // "first".
  const auto failing = Act<IO, int>(throwM(Kiln::userError("io")));
  // SomeException first: it always wins.
  EXPECT_EQ(
      catches(failing, {handler<SomeException>(h("some", 1)), handler<IOError>(h("io", 2))}).run(),
      1);
  // Two handlers of one type: only the first runs.
  EXPECT_EQ(catches(failing, {handler<ErrorCall>(h("error", 0)), handler<IOError>(h("first", 3)),
                              handler<IOError>(h("second", 4))})
                .run(),
            3);
  // One entry for each of the two runs: neither the IOError handler behind SomeException nor the
  // second IOError handler was run.
  EXPECT_EQ(ran, (std::vector<std::string>{"some", "first"}));
}

// ---------------------------------------------------------------------------
// catchIf, catchJust, tryJust, handle

TEST(CatchIf, FalseTestRethrowsTheSameObject) {
  const Raiser raise;
  bool handled = false;
  // The type matches but the message is "other", so only the test can turn this exception away.
  // The type alone must not be enough to run the handler.
  auto act = catchIf<ErrorCall>([](const ErrorCall &e) { return e.message() == "mine"; },
                                raise(ErrorCall("other")),
                                [&](const ErrorCall &) {
                                  handled = true;
                                  return pure<IO>(0);
                                });
  EXPECT_EQ(caughtAddress<ErrorCall>(act), *raise.raised);
  EXPECT_FALSE(handled);
  EXPECT_EQ(catchIf<ErrorCall>([](const ErrorCall &) { return true; }, raise(ErrorCall("mine")),
                               [](const ErrorCall &) { return pure<IO>(7); })
                .run(),
            7);
}

TEST(CatchJust, SelectorDecides) {
  const Raiser raise;
  // An empty result declines the exception. A present one is what the handler receives in place of
  // the exception: "two" becomes 2, and times10 makes it 20.
  auto select = [](const ErrorCall &e) -> std::optional<int> {
    if (e.message() == "two")
      return 2;
    return std::nullopt;
  };
  auto times10 = [](int x) { return pure<IO>(x * 10); };
  EXPECT_EQ(catchJust<ErrorCall>(select, raise(ErrorCall("two")), times10).run(), 20);
  // "one" has the right type but the selector gives nothing, so the exception leaves as the very
  // object raised.
  EXPECT_EQ(
      caughtAddress<ErrorCall>(catchJust<ErrorCall>(select, raise(ErrorCall("one")), times10)),
      *raise.raised);
  // The same selector and handler with the action moved to the end; the outcome has to match
  // catchJust.
  EXPECT_EQ(handleJust<ErrorCall>(select, times10, raise(ErrorCall("two"))).run(), 20);
}

TEST(TryJust, FailureHoldsTheSelectorsValue) {
  // Accepts user errors only and hands over their description, so the left side of tryJust's
  // result is a string and not an exception.
  auto select = [](const IOError &e) -> std::optional<std::string> {
    if (Kiln::isUserError(e))
      return e.description;
    return std::nullopt;
  };
  const auto r = tryJust<IOError>(select, Act<IO, int>(throwM(Kiln::userError("why")))).run();
  ASSERT_TRUE(r.isLeft());
  EXPECT_EQ(r.left(), "why");
  EXPECT_EQ(tryJust<IOError>(select, pure<IO>(1)).run().right(), 1);
  const Raiser raise;
  // End of file is an IOError but not a user error. The selector declines it, and it has to escape
  // from run instead of turning into a left value.
  const auto other = tryJust<IOError>(select, raise(IOError(Kiln::IOErrorType::EndOfFile, "", "")));
  try {
    other.run();
    // Reached only if the exception was swallowed; without it the test would pass with no check
    // made.
    FAIL();
  } catch (const IOError &e) {
    EXPECT_EQ(&e, *raise.raised);
  }
}

TEST(Try, OnlyTheRequestedType) {
  // The failure is held as an IOError, not as a SomeException, so its description can be read
  // directly.
  const auto io = try_<IOError>(Act<IO, int>(throwM(Kiln::userError("u")))).run();
  ASSERT_TRUE(io.isLeft());
  EXPECT_EQ(io.left().description, "u");
  EXPECT_EQ(try_<IOError>(pure<IO>(2)).run().right(), 2);
  // An error of another type escapes; no failure alternative.
  EXPECT_THROW(try_<IOError>(Act<IO, int>(throwM(ErrorCall("e")))).run(), ErrorCall);
  // At SomeException everything is caught, asynchronous exceptions included.
  EXPECT_TRUE(
      try_<SomeException>(Act<IO, int>(throwM(Kiln::ThreadKilled{}))).run().left().isAsync());
}

TEST(Handle, IsCatchWithArgumentsSwapped) {
  // Returns the length of the message, so "abc" gives 3 whichever way round the arguments are
  // written.
  auto h = [](const ErrorCall &e) { return pure<IO>(static_cast<int>(e.message().size())); };
  const auto failing = Act<IO, int>(throwM(ErrorCall("abc")));
  EXPECT_EQ(handle<ErrorCall>(h, failing).run(), catch_<ErrorCall>(failing, h).run());
  auto test = [](const ErrorCall &e) { return e.message() == "abc"; };
  EXPECT_EQ(handleIf<ErrorCall>(test, h, failing).run(), 3);
  EXPECT_EQ(handleAll([](const SomeException &) { return pure<IO>(9); }, failing).run(), 9);
  // handleIOError looks at IOError only, so the ErrorCall in failing goes past its handler.
  EXPECT_THROW(handleIOError([](const IOError &) { return pure<IO>(0); }, failing).run(),
               ErrorCall);
  EXPECT_EQ(handleIOError([](const IOError &) { return pure<IO>(1); },
                          Act<IO, int>(throwM(Kiln::userError("x"))))
                .run(),
            1);
}

// ---------------------------------------------------------------------------
// bracket family

TEST(Bracket, ResourceReachesUseAndReleaseAndUseResultIsReturned) {
  std::string released;
  // Release returns 99, which is discarded: the bracket gives use's value, "res" with "!" added.
  // The release action copies r, because it runs after the lambda that made it has returned.
  auto act = bracket(
      pure<IO>(std::string("res")),
      [&](const std::string &r) {
        return io([&released, r] {
          released = r;
          return 99;
        });
      },
      [](const std::string &r) { return pure<IO>(r + "!"); });
  EXPECT_EQ(act.run(), "res!");
  EXPECT_EQ(released, "res");
}

TEST(Finally, ReturnsTheActionsResultAndRunsTheFinaliserAfterAnException) {
  std::vector<std::string> log;
  // Returns 5 so that the finaliser's value differs from the action's 1; a result of 5 from
  // finally would show that the wrong one was kept.
  auto note = [&log](const char *s) {
    return io([&log, s] {
      log.push_back(s);
      return 5;
    });
  };
  EXPECT_EQ(finally(then(note("action"), pure<IO>(1)), note("finaliser")).run(), 1);
  EXPECT_THROW(
      finally(then(note("action"), Act<IO, int>(throwM(ErrorCall("x")))), note("finaliser")).run(),
      ErrorCall);
  // Two runs, one that returns and one that raises, leave the same trace: the finaliser comes
  // after the action in both.
  EXPECT_EQ(log, (std::vector<std::string>{"action", "finaliser", "action", "finaliser"}));
}

TEST(Bracket_, RunsBeforeThingAfter) {
  std::string log;
  auto note = [&log](char c) { return io([&log, c] { log += c; }); };
  // The finaliser is the second argument although it runs last, so the order b, a, t written here
  // is logged as "bta".
  bracket_(note('b'), note('a'), note('t')).run();
  EXPECT_EQ(log, "bta");
}

TEST(BracketOnError, ReleaseOnlyWithoutAValue) {
  int released = 0;
  auto rel = [&](int) { return io([&] { ++released; }); };
  // Use gives 1 + 1 = 2 and release is skipped, unlike in bracket, which releases on success too.
  // The second call raises in use, which brings the count to 1.
  EXPECT_EQ(bracketOnError(pure<IO>(1), rel, [](int x) { return pure<IO>(x + 1); }).run(), 2);
  EXPECT_EQ(released, 0);
  EXPECT_THROW(
      bracketOnError(pure<IO>(1), rel, [](int) { return Act<IO, int>(throwM(ErrorCall("x"))); })
          .run(),
      ErrorCall);
  EXPECT_EQ(released, 1);
}

TEST(OnError, RunsOnAnErrorLayerFailureWhereOnExceptionDoesNot) {
  using L = ExceptT<std::string, IO>;
  int onErrorRan = 0, onExceptionRan = 0;
  // This failure is a value of the ExceptT layer; no exception is raised in IO. onError reacts to
  // any end without a result and so runs, while onException waits for an exception and does not.
  const auto failing = throwE<L, int>("e");
  const auto r1 = runExceptT(onError(failing, liftIOFn<L>([&] { ++onErrorRan; }))).run();
  const auto r2 = runExceptT(onException(failing, liftIOFn<L>([&] { ++onExceptionRan; }))).run();
  EXPECT_TRUE(r1.isLeft());
  EXPECT_TRUE(r2.isLeft());
  EXPECT_EQ(onErrorRan, 1);
  EXPECT_EQ(onExceptionRan, 0);
  // On success neither runs.
  EXPECT_EQ(runExceptT(onError(pure<L>(1), liftIOFn<L>([&] { ++onErrorRan; }))).run().right(), 1);
  // Still 1, the count from the failing run above.
  EXPECT_EQ(onErrorRan, 1);
}

TEST(OnException, HandlerRunsThenTheSameExceptionLeaves) {
  const Raiser raise;
  int ran = 0;
  auto act = onException(raise(ErrorCall("x")), io([&] { ++ran; }));
  // The handler's own result is dropped, and the exception goes on without being copied.
  EXPECT_EQ(caughtAddress<ErrorCall>(act), *raise.raised);
  EXPECT_EQ(ran, 1);
  // A handler that raises replaces the caught exception.
  EXPECT_THROW(onException(raise(ErrorCall("x")), Act<IO, int>(throwM(Kiln::userError("h")))).run(),
               IOError);
}

TEST(Finalisers, RunMaskedInTheBaseContext) {
  // Each form below that runs note adds one state. They are made in the unmasked state, so a
  // masked entry must come from the combinator itself.
  std::vector<MaskingState> seen;
  auto note = io([&seen] { seen.push_back(Kiln::getMaskingState()); });
  finally(pure<IO>(1), note).run();
  bracket_(pure<IO>(Unit{}), note, pure<IO>(1)).run();
  bracket(
      pure<IO>(1), [&](int) { return note; }, [](int) { return pure<IO>(1); })
      .run();
  EXPECT_THROW(onError(Act<IO, int>(throwM(ErrorCall("x"))), note).run(), ErrorCall);
  EXPECT_THROW(bracketOnError(
                   pure<IO>(1), [&](int) { return note; },
                   [](int) { return Act<IO, int>(throwM(ErrorCall("x"))); })
                   .run(),
               ErrorCall);
  // onException runs its handler as a catch handler runs: masked as well.
  EXPECT_THROW(onException(Act<IO, int>(throwM(ErrorCall("x"))), note).run(), ErrorCall);
  // Six entries, one each from finally, bracket_, bracket, onError, bracketOnError and
  // onException. Adding a form above means raising this count.
  EXPECT_EQ(seen, std::vector<MaskingState>(6, MaskingState::MaskedInterruptible));
  // mask_ and uninterruptibleMask_ run their body masked, without a restore.
  EXPECT_EQ(mask_(io([] { return Kiln::getMaskingState(); })).run(),
            MaskingState::MaskedInterruptible);
  EXPECT_EQ(uninterruptibleMask_(io([] { return Kiln::getMaskingState(); })).run(),
            MaskingState::MaskedUninterruptible);
}

// ---------------------------------------------------------------------------
// the direct-style forms

TEST(Direct, BracketFamily) {
  // Each step adds a letter to one shared log, so the single comparison further down checks the
  // order within and across the calls.
  std::string log;
  EXPECT_EQ(IO::bracket(
                [&] {
                  log += 'a';
                  return 2;
                },
                [&](int &) { log += 'r'; },
                [&](int &x) {
                  log += 'u';
                  return x * 3;
                }),
            6);
  // Arguments come as before, after, body. The body raises, yet 'e' must be logged before the
  // exception leaves.
  EXPECT_THROW(
      IO::bracket_([&] { log += 'b'; }, [&] { log += 'e'; }, [&] { throw ErrorCall("x"); }),
      ErrorCall);
  EXPECT_EQ(IO::finally([] { return 4; }, [&] { log += 'f'; }), 4);
  EXPECT_THROW(IO::bracketOnError([] { return 1; }, [&](int &) { log += 'o'; },
                                  [](int &) -> int { throw ErrorCall("x"); }),
               ErrorCall);
  IO::bracketOnError([] { return 1; }, [&](int &) { log += 'X'; }, [](int &) { return 1; });
  // bracket gives "aur", bracket_ "be", finally 'f' and the failing bracketOnError 'o'. The last
  // bracketOnError succeeds, so 'X' must be absent.
  EXPECT_EQ(log, "aurbefo");
  // A body that only throws would be deduced as void, so the result type is written out for try_
  // to have a value type.
  const auto t = IO::try_<SomeException>([]() -> int { throw Kiln::ThreadKilled{}; });
  EXPECT_TRUE(t.isLeft() && t.left().isAsync());
  EXPECT_EQ(IO::try_<IOError>([] { return 1; }).right(), 1);
  EXPECT_THROW(IO::try_<IOError>([]() -> int { throw ErrorCall("x"); }), ErrorCall);
  EXPECT_THROW(IO::onException([]() -> int { throw ErrorCall("x"); }, [&] { log += '!'; }),
               ErrorCall);
  EXPECT_EQ(log.back(), '!');
  // The body runs at once, but the handlers are the same Handler objects as in the deferred form
  // and give actions; the direct form runs the chosen action and returns its 8.
  EXPECT_EQ(IO::catches([]() -> int { throw Kiln::userError("x"); },
                        std::vector{handler<IOError>([](const IOError &) { return pure<IO>(8); })}),
            8);
}

TEST(Direct, CatchRunsTheHandlerMaskedAndRethrowsOthersUnchanged) {
  // The handler's result stands in for the body's, so the body is declared to return a
  // MaskingState although it only throws.
  const auto s = IO::catch_<ErrorCall>([]() -> MaskingState { throw ErrorCall("x"); },
                                       [](const ErrorCall &) { return Kiln::getMaskingState(); });
  EXPECT_EQ(s, MaskingState::MaskedInterruptible);
  const void *raised = nullptr;
  try {
    // The test declines the exception, so the address noted inside the body must be the one seen
    // by the outer catch.
    IO::catchIf<ErrorCall>([](const ErrorCall &) { return false; },
                           [&]() -> int {
                             try {
                               throw ErrorCall("x");
                             } catch (const ErrorCall &e) {
                               raised = &e;
                               throw;
                             }
                           },
                           [](const ErrorCall &) { return 0; });
  } catch (const ErrorCall &e) {
    EXPECT_EQ(&e, raised);
  }
  // The direct handle takes the handler first and the body second.
  EXPECT_EQ(IO::handle<ErrorCall>([](const ErrorCall &) { return 1; },
                                  []() -> int { throw ErrorCall("x"); }),
            1);
}

} // namespace

} // namespace CombinatorsTest
