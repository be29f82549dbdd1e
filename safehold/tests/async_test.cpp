// Asynchronous exceptions reaching the acquire-use-release steps, driven by
// killThread with MVar handshakes; and the transactional catch.
#include <Control/Monad/Catch.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/STM.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <string>

namespace AsyncTest {

namespace {

using namespace Control::Monad::Catch;
using Kiln::MaskingState;
using Kiln::MVar;

// Reads the masking state of the calling thread, so it has to be called from within the release,
// on the thread that runs it.
std::string describeExit(const ExitCase<Unit> &ec) {
  const std::string state =
      Kiln::getMaskingState() == MaskingState::MaskedInterruptible ? "masked" : "not masked";
  if (ec.index() == 1)
    return "ExitCaseException " + std::get<1>(ec).exception.show() + ", " + state;
  return Kiln::show(ec) + ", " + state;
}

// Runs body on a new thread, which reports how it ended; kills the thread
// once it says it waits, and gives what its release saw and how it ended.
struct KillRun {
  std::string releaseSaw;
  std::string ended;
};

// The body must call both wait and release, since the takes below block until waiting and saw are
// filled. Taking waiting before the kill ensures that the thread has entered wait, and so has
// finished its acquire step, when the exception is sent.
template <class Body> KillRun killWhileWaiting(Body body) {
  const MVar<Unit> waiting = Kiln::newEmptyMVar<Unit>();
  // Nothing puts a value here, so a take of it can end only by an exception.
  const MVar<Unit> never = Kiln::newEmptyMVar<Unit>();
  const MVar<std::string> saw = Kiln::newEmptyMVar<std::string>();
  const MVar<std::string> ended = Kiln::newEmptyMVar<std::string>();
  const auto wait = [=] {
    Kiln::putMVar(waiting, Unit{});
    Kiln::takeMVar(never); // blocks until the kill arrives
  };
  const auto release = [=](const ExitCase<Unit> &ec) { Kiln::putMVar(saw, describeExit(ec)); };
  const Kiln::ThreadId t = Kiln::forkIO([=] {
    try {
      body(wait, release);
      Kiln::putMVar(ended, std::string("returned"));
    } catch (const Kiln::ThreadKilled &) {
      // This result shows that the kill went on past the release; "returned" would mean that the
      // body had swallowed it.
      Kiln::putMVar(ended, std::string("killed"));
    } catch (...) {
      Kiln::putMVar(ended, "other: " + SomeException::current().show());
    }
  });
  Kiln::takeMVar(waiting);
  Kiln::killThread(t);
  // Braced initializers are evaluated left to right, so saw is taken before ended, the order in
  // which the killed thread fills them.
  return {Kiln::takeMVar(saw), Kiln::takeMVar(ended)};
}

TEST(Async, KillWhileUseWaitsReachesReleaseThenContinues) {
  const KillRun r = killWhileWaiting([](auto wait, auto release) {
    generalBracket(
        pure<IO>(Unit{}), [=](Unit, const ExitCase<Unit> &ec) { return io([=] { release(ec); }); },
        [=](Unit) { return io(wait); })
        .run();
  });
  // The wait itself can be interrupted, yet the release has to run masked, so the text checks both
  // the exit case and the state.
  EXPECT_EQ(r.releaseSaw, "ExitCaseException thread killed, masked");
  EXPECT_EQ(r.ended, "killed");
}

TEST(Async, DirectBracket_) {
  const KillRun r = killWhileWaiting([](auto wait, auto release) {
    // The exit case is a fixed marker passed in by the test, so what is checked here is the
    // masking state and that the kill goes on.
    IO::bracket_([] {}, [=] { release(ExitCase<Unit>(exitCaseAbort)); }, wait);
  });
  EXPECT_EQ(r.releaseSaw, "ExitCaseAbort, masked"); // bracket_'s release does not learn the outcome
  EXPECT_EQ(r.ended, "killed");
}

TEST(Async, FinallyInAStateLayerOverIO) {
  using L = StateT<int, IO>;
  const MVar<int> stateSeen = Kiln::newEmptyMVar<int>();
  const KillRun r = killWhileWaiting([=](auto wait, auto release) {
    // acquire sets the state to 1, and use sets it to 2 before it waits. The kill discards the
    // state of use along with its result, so release reads 1, not 2 and not the initial 0.
    auto gb = generalBracket(
        then(put<L>(1), pure<L>(Unit{})),
        [=](Unit, const ExitCase<Unit> &ec) {
          return bind(get<L>(), [=](int s) {
            return liftIOFn<L>([=] {
              Kiln::putMVar(stateSeen, s);
              release(ec);
            });
          });
        },
        [=](Unit) { return then(put<L>(2), liftIOFn<L>(wait)); });
    runStateT(gb, 0).run();
  });
  EXPECT_EQ(r.releaseSaw, "ExitCaseException thread killed, masked");
  EXPECT_EQ(Kiln::takeMVar(stateSeen), 1); // release starts from acquire's state
  EXPECT_EQ(r.ended, "killed");
}

TEST(Async, KillInsideRestoreOfMask) {
  const KillRun r = killWhileWaiting([](auto wait, auto release) {
    IO::mask([&](auto restore) {
      // The catch stands outside restore but inside mask, so the handler runs masked again.
      // Rethrowing lets the kill reach the thread's outer catch, which reports "killed".
      try {
        restore(wait);
      } catch (const Kiln::ThreadKilled &e) {
        release(ExitCase<Unit>(ExitCaseException{Kiln::toException(e)}));
        throw;
      }
    });
  });
  EXPECT_EQ(r.releaseSaw, "ExitCaseException thread killed, masked");
  EXPECT_EQ(r.ended, "killed");
}

// ---------------------------------------------------------------------------
// transactions

TEST(Transactions, CatchUndoesOnlyTheFailedActionsWrites) {
  const auto earlier = Kiln::newTVarIO(0);
  const auto failed = Kiln::newTVarIO(0);
  auto act =
      then(stm([=] { Kiln::writeTVar(earlier, 1); }),
           catch_<Kiln::ErrorCall>(then(stm([=] { Kiln::writeTVar(failed, 2); }),
                                        Act<STM, int>(throwM(Kiln::ErrorCall("x")))),
                                   [=](const Kiln::ErrorCall &) {
                                     // The handler sees the failed action's write undone.
                                     return stm([=] {
                                       // The sum tells the outcomes apart: 0 * 10 + 1 = 1 when
                                       // just the failed write is undone, 21 if that write had
                                       // stayed, and 0 if the earlier one had been undone too.
                                       return Kiln::readTVar(failed) * 10 + Kiln::readTVar(earlier);
                                     });
                                   }));
  EXPECT_EQ(STM::atomically(act), 1);
  // The handler's success lets the transaction commit, so the write made before the catch is kept.
  EXPECT_EQ(Kiln::readTVarIO(earlier), 1);
  EXPECT_EQ(Kiln::readTVarIO(failed), 0);
}

TEST(Transactions, UncaughtThrowMEndsTheTransactionWithoutItsWrites) {
  const auto v = Kiln::newTVarIO(0);
  auto act =
      then(stm([=] { Kiln::writeTVar(v, 5); }), Act<STM, Unit>(throwM(Kiln::ErrorCall("x"))));
  EXPECT_THROW(STM::atomically(act), Kiln::ErrorCall);
  EXPECT_EQ(Kiln::readTVarIO(v), 0);
  // Other exception types pass the catch.
  auto other = catch_<Kiln::IOError>(act, [](const Kiln::IOError &) { return pure<STM>(Unit{}); });
  // The handler takes IOError, so the ErrorCall leaves the transaction as before and the write of
  // 5 is dropped again.
  EXPECT_THROW(STM::atomically(other), Kiln::ErrorCall);
  EXPECT_EQ(Kiln::readTVarIO(v), 0);
}

TEST(Transactions, CombinatorsWork) {
  const auto v = Kiln::newTVarIO(0);
  // try_ turns the exception into a Left, so the transaction ends normally; v is still 0
  // afterwards because the write of 7 belonged to the action that failed.
  auto act = try_<Kiln::ErrorCall>(
      then(stm([=] { Kiln::writeTVar(v, 7); }), Act<STM, int>(throwM(Kiln::ErrorCall("t")))));
  const auto r = STM::atomically(act);
  ASSERT_TRUE(r.isLeft());
  EXPECT_EQ(r.left().message(), "t");
  EXPECT_EQ(Kiln::readTVarIO(v), 0);
  static_assert(HasMonadCatch<STM> && !HasMonadMask<STM>);
}

} // namespace

} // namespace AsyncTest
