// Creating, opening, destroying, releasing, waiting and reading the value.
#include "Support.hpp"

#include <System/Semaphore.hpp>

#include <KilnTest/WaitBlocked.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/Thread.hpp>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace SemaphoreTest {

namespace {

namespace S = System::Semaphore;
using QuorwellTest::exists;
using QuorwellTest::ioErrno;
using QuorwellTest::RunNames;

TEST(Semaphore, CreateTwiceFailsUntilDestroyed) {
  RunNames names;
  const std::string name = names.make("twice");
  const S::Semaphore s = S::createSemaphore(name, 2);
  EXPECT_EQ(s.semaphoreName, S::SemaphoreName{Kiln::decodeFS(name)});
  EXPECT_EQ(S::getSemaphoreValue(s), 2);

  try {
    S::createSemaphore(name, 5);
    ADD_FAILURE() << "created twice";
  } catch (const Kiln::IOError &e) {
    EXPECT_EQ(e.errnum, EEXIST);
    EXPECT_EQ(e.filename, name);
    EXPECT_TRUE(Kiln::isAlreadyExistsError(e));
  }
  // The failed creation left the semaphore as it was.
  EXPECT_EQ(S::getSemaphoreValue(S::openSemaphore(name)), 2);

  S::destroySemaphore(s);
  EXPECT_FALSE(exists(name));
  const S::Semaphore again = S::createSemaphore(name, 5);
  EXPECT_EQ(S::getSemaphoreValue(again), 5);
  // The first one is a semaphore of its own now, still usable.
  EXPECT_EQ(S::getSemaphoreValue(s), 2);
}

TEST(Semaphore, OpenFindsTheSameSemaphore) {
  RunNames names;
  const std::string name = names.make("shared");
  const S::Semaphore created = S::createSemaphore(name, 2);
  const S::Semaphore opened = S::openSemaphore(Kiln::decodeFS(name));
  EXPECT_EQ(opened.semaphoreName, created.semaphoreName);
  EXPECT_TRUE(S::tryWaitOnSemaphore(opened));
  EXPECT_EQ(S::getSemaphoreValue(created), 1);
  S::releaseSemaphore(created, 4);
  EXPECT_EQ(S::getSemaphoreValue(opened), 5);
}

TEST(Semaphore, OpenMissingNameIsENOENT) {
  RunNames names;
  const std::string name = names.make("missing");
  try {
    S::openSemaphore(name);
    ADD_FAILURE() << "opened a missing name";
  } catch (const Kiln::IOError &e) {
    EXPECT_EQ(e.errnum, ENOENT);
    EXPECT_TRUE(Kiln::isDoesNotExistError(e));
    EXPECT_EQ(e.filename, name);
  }
  EXPECT_EQ(ioErrno([] { S::openSemaphore(std::string_view()); }), EINVAL);
}

// Names go to the system unchanged: without a leading "/" too.
TEST(Semaphore, NameWithoutSlashIsKept) {
  RunNames names;
  const std::string name = names.make("plain").substr(1);
  names.remember(name);
  const S::Semaphore s = S::createSemaphore(Kiln::decodeFS(name), 1);
  EXPECT_EQ(s.semaphoreName.getSemaphoreName, Kiln::decodeFS(name));
  EXPECT_TRUE(exists(name));
  S::destroySemaphore(s);
  EXPECT_FALSE(exists(name));
}

TEST(Semaphore, NamesTheSystemRefuses) {
  RunNames names;
  const std::string inner = names.make("in/ner");
  const std::string tooLong = "/" + std::string(300, 'x');
  const struct {
    const char *what;
    std::string name;
  } cases[] = {{"empty", ""}, {"slash only", "/"}, {"inner slash", inner}, {"too long", tooLong}};
  for (const auto &c : cases) {
    const int err = ioErrno([&] { S::createSemaphore(c.name, 1); });
    EXPECT_TRUE(err == EINVAL || err == ENAMETOOLONG) << c.what << ": " << err;
  }
}

// A NUL would cut the name short: the semaphore would be made under another
// name. It is refused, and nothing is created.
TEST(Semaphore, NameWithNulIsRefused) {
  RunNames names;
  const std::string cut = names.make("cut");
  const std::string withNul = cut + std::string(1, '\0') + "rest";
  EXPECT_EQ(ioErrno([&] { S::createSemaphore(withNul, 1); }), EINVAL);
  EXPECT_EQ(ioErrno([&] { S::openSemaphore(withNul); }), EINVAL);
  EXPECT_FALSE(exists(cut));
}

// A count the system refuses is its EINVAL, before any call: a count above
// the unsigned range is never cut down to a small one.
TEST(Semaphore, TokenCountsTheSystemRefuses) {
  RunNames names;
  const std::int64_t counts[] = {-1, std::int64_t{SEM_VALUE_MAX} + 1, (std::int64_t{1} << 32) + 1,
                                 std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()};
  for (const std::int64_t n : counts) {
    const std::string name = names.make("count");
    EXPECT_EQ(ioErrno([&] { S::createSemaphore(name, n); }), EINVAL) << n;
    EXPECT_FALSE(exists(name)) << n;
  }
  const std::string name = names.make("max");
  EXPECT_EQ(S::getSemaphoreValue(S::createSemaphore(name, SEM_VALUE_MAX)), SEM_VALUE_MAX);
}

TEST(Semaphore, ReleaseAddsTheGivenTokens) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("release"), 1);
  const struct {
    std::int64_t n;
    std::int64_t after;
  } steps[] = {{0, 1}, {-1, 1}, {std::numeric_limits<std::int64_t>::min(), 1}, {3, 4}, {1, 5}};
  for (const auto &step : steps) {
    S::releaseSemaphore(s, step.n);
    EXPECT_EQ(S::getSemaphoreValue(s), step.after) << step.n;
  }
}

// The posts made before the one that fails stand.
TEST(Semaphore, ReleasePastTheMaximumRaisesAfterThePostsBefore) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("overflow"), SEM_VALUE_MAX - 1);
  EXPECT_EQ(ioErrno([&] { S::releaseSemaphore(s, 3); }), EOVERFLOW);
  EXPECT_EQ(S::getSemaphoreValue(s), SEM_VALUE_MAX);
}

TEST(Semaphore, TryWaitTakesOnlyWhatIsThere) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("try"), 1);
  EXPECT_TRUE(S::tryWaitOnSemaphore(s));
  EXPECT_EQ(S::getSemaphoreValue(s), 0);
  EXPECT_FALSE(S::tryWaitOnSemaphore(s));
  EXPECT_EQ(S::getSemaphoreValue(s), 0);
}

TEST(Semaphore, WaitTakesAToken) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("wait"), 2);
  S::waitOnSemaphore(s);
  EXPECT_EQ(S::getSemaphoreValue(s), 1);
}

TEST(Semaphore, ReleaseWakesABlockedWaiter) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("wake"), 0);
  auto done = Kiln::newEmptyMVar<bool>();
  KilnTest::forkAndWaitUntilBlocked([=] {
    S::waitOnSemaphore(s);
    Kiln::putMVar(done, true);
  });
  S::releaseSemaphore(s, 1);
  EXPECT_TRUE(Kiln::takeMVar(done));
  EXPECT_EQ(S::getSemaphoreValue(s), 0);
}

// A kill reaches a thread blocked in waitOnSemaphore, which then has taken
// no token.
TEST(Semaphore, KilledWaiterTakesNoToken) {
  RunNames names;
  const S::Semaphore s = S::createSemaphore(names.make("killwait"), 0);
  auto ended = Kiln::newEmptyMVar<std::string>();
  auto waiter = Kiln::newEmptyMVar<Kiln::ThreadId>();
  KilnTest::forkAndWaitUntilBlocked([=] {
    try {
      Kiln::putMVar(waiter, Kiln::myThreadId());
      S::waitOnSemaphore(s);
      Kiln::putMVar(ended, std::string("took a token"));
    } catch (const Kiln::ThreadKilled &) {
      Kiln::putMVar(ended, std::string("killed"));
    }
  });
  Kiln::killThread(Kiln::takeMVar(waiter));
  EXPECT_EQ(Kiln::takeMVar(ended), "killed");
  EXPECT_EQ(S::getSemaphoreValue(s), 0);
  S::releaseSemaphore(s, 1);
  EXPECT_EQ(S::getSemaphoreValue(s), 1);
}

// Runs step on a new thread in the masking state `state`, with a kill for
// that thread queued before the step starts (and no safe point in between).
// Gives what the thread reached: the step's text, then "killed" (after a
// ", " when the step ended) once the kill arrived.
std::string reachedWithKillPending(Kiln::MaskingState state, std::function<std::string()> step) {
  auto started = Kiln::newEmptyMVar<Kiln::ThreadId>();
  auto outcome = Kiln::newEmptyMVar<std::string>();
  auto go = std::make_shared<std::atomic<bool>>(false);
  Kiln::forkIO([=] {
    std::string reached;
    try {
      Kiln::withMaskingState(state, [&] {
        Kiln::putMVar(started, Kiln::myThreadId());
        // No safe point until the kill is queued.
        while (!go->load())
          std::this_thread::yield();
        reached = step();
      });
    } catch (const Kiln::ThreadKilled &) {
      reached += reached.empty() ? "killed" : ", killed";
    }
    Kiln::putMVar(outcome, reached);
  });
  const Kiln::ThreadId target = Kiln::takeMVar(started);
  KilnTest::forkAndWaitUntilBlocked([=] { Kiln::killThread(target); });
  *go = true;
  return Kiln::takeMVar(outcome);
}

// A thread with a kill pending when it calls waitOnSemaphore, in each
// masking state: unmasked, the wait is a safe point and the kill leaves
// before a token is taken; masked, a wait that finds a token takes it and the
// kill arrives when the thread unmasks; masked interruptibly, a wait that
// must block receives the kill and takes nothing.
TEST(Semaphore, PendingKillAtAWait) {
  using M = Kiln::MaskingState;
  const struct {
    M state;
    std::int64_t tokens;
    const char *outcome;
    std::int64_t after;
  } cases[] = {{M::Unmasked, 1, "killed", 1},
               {M::MaskedInterruptible, 1, "took a token, killed", 0},
               {M::MaskedInterruptible, 0, "killed", 0},
               {M::MaskedUninterruptible, 1, "took a token, killed", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(Kiln::show(c.state) + ", " + std::to_string(c.tokens) + " tokens");
    RunNames names;
    const S::Semaphore s = S::createSemaphore(names.make("pending"), c.tokens);
    EXPECT_EQ(reachedWithKillPending(c.state,
                                     [=] {
                                       S::waitOnSemaphore(s);
                                       return std::string("took a token");
                                     }),
              c.outcome);
    EXPECT_EQ(S::getSemaphoreValue(s), c.after);
  }
}

// A thread with a kill pending when it calls releaseSemaphore(s, 3): the kill
// stops none of the posts and the masking state is the caller's again
// afterwards; an unmasked caller meets the kill once all three posts are
// made, a masked one at its own return to the unmasked state.
TEST(Semaphore, PendingKillAtARelease) {
  using M = Kiln::MaskingState;
  for (const M state : {M::Unmasked, M::MaskedInterruptible, M::MaskedUninterruptible}) {
    SCOPED_TRACE(Kiln::show(state));
    RunNames names;
    const S::Semaphore s = S::createSemaphore(names.make("pendrel"), 1);
    const std::string expected =
        state == M::Unmasked ? "killed" : "released " + Kiln::show(state) + ", killed";
    EXPECT_EQ(reachedWithKillPending(state,
                                     [=] {
                                       S::releaseSemaphore(s, 3);
                                       return "released " + Kiln::show(Kiln::getMaskingState());
                                     }),
              expected);
    EXPECT_EQ(S::getSemaphoreValue(s), 4);
  }
}

TEST(Semaphore, DestroyRemovesOnlyTheName) {
  RunNames names;
  const std::string name = names.make("destroy");
  const S::Semaphore s = S::createSemaphore(name, 1);
  S::destroySemaphore(s);
  EXPECT_EQ(ioErrno([&] { S::openSemaphore(name); }), ENOENT);
  S::releaseSemaphore(s, 2);
  EXPECT_TRUE(S::tryWaitOnSemaphore(s));
  EXPECT_EQ(S::getSemaphoreValue(s), 2);
  EXPECT_EQ(ioErrno([&] { S::destroySemaphore(s); }), ENOENT);
}

// The mappings of the semaphore's file in /proc/self/maps, found by its
// inode: the system may have mapped it under a temporary name.
int mappings(const std::string &name) {
  struct stat st {};
  if (::stat(("/dev/shm/sem." + name.substr(1)).c_str(), &st) != 0) {
    ADD_FAILURE() << "no file for " << name;
    return -1;
  }
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device;
    unsigned long inode = 0;
    fields >> range >> perms >> offset >> device >> inode;
    if (inode == st.st_ino)
      ++n;
  }
  return n;
}

// The open semaphore stays open while a copy lives and is closed with the
// last one.
TEST(Semaphore, LastCopyClosesTheHandle) {
  RunNames names;
  const std::string name = names.make("close");
  std::optional<S::Semaphore> first(S::createSemaphore(name, 1));
  ASSERT_EQ(mappings(name), 1);
  std::optional<S::Semaphore> copy(*first);
  first.reset();
  EXPECT_EQ(mappings(name), 1);
  EXPECT_TRUE(S::tryWaitOnSemaphore(*copy));
  copy.reset();
  EXPECT_EQ(mappings(name), 0);
}

} // namespace

} // namespace SemaphoreTest
