// Runs of the input context over logging fake back ends: the order of the
// steps and releases on every outcome, the preferences of the home
// directory, and the history file.
#include <System/Console/Pelorin/InputT.hpp>

#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "FakeBackend.hpp"
#include "TempTree.hpp"

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Utf8.hpp>

#include <KilnTest/WaitBlocked.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace InputtRunTest {

namespace {

namespace I = System::Console::Pelorin::InputT;
namespace H = System::Console::Pelorin::History;
namespace P = System::Console::Pelorin::Prefs;
namespace T = System::Console::Pelorin::Term;
using PelorinTest::FakeBackend;
using IO = Control::Monad::Catch::IO;

Kiln::Text text(const std::string &s) {
  return Kiln::decodeUtf8(s);
}

std::vector<std::string> lines(const H::History &h) {
  std::vector<std::string> out;
  for (const Kiln::Text &l : H::historyLines(h))
    out.push_back(Kiln::toUtf8(l));
  return out;
}

// numbered(1, 3) gives l1, l2 and l3, each on its own line, and a range with from above to gives
// an empty string. Used as a history file, l1 is the newest entry, because the file is stored
// newest first.
std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i)
    s += "l" + std::to_string(i) + "\n";
  return s;
}

// An exception type that is not an IOError, so handling meant for input and output errors does not
// apply to it. The code lets a test tell which throw reached it.
struct Failure final : Kiln::Exception {
  explicit Failure(int c) : code(c) {}
  int code;
  std::string showsPrec(int) const override { return "Failure"; }
};

// Sets (or with no value removes) an environment variable for one scope.
class EnvVar {
public:
  // The old value is copied before the new one is set, because the pointer from getenv may no
  // longer be valid after setenv. If the variable was not set, old_ stays empty and the destructor
  // removes the variable again.
  EnvVar(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name))
      old_ = old;
    set(value);
  }
  // A copy would restore the variable a second time, possibly after other code had changed it.
  EnvVar(const EnvVar &) = delete;
  EnvVar &operator=(const EnvVar &) = delete;
  ~EnvVar() { set(old_); }

private:
  // An empty string and no value differ here: the first leaves the variable set but empty, the
  // second removes it. The test of an empty or unset HOME depends on this.
  void set(const std::optional<std::string> &v) const {
    if (v)
      ::setenv(name_, v->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char *name_;
  std::optional<std::string> old_;
};

// A setting whose history file is tree's "history".
I::Settings withHistory(const TempTree::Tree &tree) {
  I::Settings s;
  s.historyFile = text(tree.path("history"));
  return s;
}

// Uses the plain add, so repeated lines are all kept, and whatever limit the run's history carries
// applies.
void addLine(const I::InputT &in, const char32_t *line) {
  I::modifyHistory(in, [&](const H::History &h) { return H::addHistory(line, h); });
}

// ---------------------------------------------------------------------------
// The steps of a run and their releases

TEST(InputTRun, AReturnWritesTheHistoryThenClosesAndGivesTheResult) {
  TempTree::Tree tree;
  tree.write("history", "a\n");
  FakeBackend fake;
  // With a watched path, the fake's close entry also records what the file holds at that moment.
  // This is how the log proves that the history was written before the back end was closed.
  fake.watch = tree.path("history");
  const int r = I::runInputTBehavior(fake.behavior(), withHistory(tree), [&](I::InputT &in) {
    fake.note("body " + Kiln::show(I::getHistory(in)));
    addLine(in, U"b");
    return 42;
  });
  EXPECT_EQ(r, 42);
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "body [\"a\"]", "close history=[b,a]"}));
}

TEST(InputTRun, AnExceptionOrInterruptLeavesUnchangedAfterTheSameReleases) {
  // One exception of the tests' own and one the library defines, to show that both take the same
  // way out.
  const std::function<void()> raises[] = {[] { throw Failure(7); }, [] { throw T::Interrupt(); }};
  for (const auto &raise : raises) {
    TempTree::Tree tree;
    FakeBackend fake;
    fake.watch = tree.path("history");
    bool arrived = false;
    try {
      I::runInputTBehavior(fake.behavior(), withHistory(tree), [&](I::InputT &in) {
        addLine(in, U"kept");
        raise();
      });
    } catch (const Failure &e) {
      // The code is compared so that only the very failure thrown in the body counts as having
      // arrived.
      arrived = e.code == 7;
    } catch (const T::Interrupt &) {
      arrived = true;
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "close history=[kept]"}));
  }
}

TEST(InputTRun, AKilledRunWritesTheHistoryAndClosesInItsThread) {
  TempTree::Tree tree;
  FakeBackend fake;
  fake.watch = tree.path("history");
  // Nothing ever fills this variable, so taking from it blocks the body until the kill arrives.
  const auto never = Kiln::newEmptyMVar<int>();
  const auto done = Kiln::newEmptyMVar<std::string>();
  const auto started = Kiln::newEmptyMVar<Kiln::ThreadId>();
  KilnTest::forkAndWaitUntilBlocked([&, never, done, started] {
    try {
      I::runInputTBehavior(fake.behavior(), withHistory(tree), [&](I::InputT &in) {
        addLine(in, U"before the kill");
        // The thread id is handed over after the line was added, so the kill cannot come before
        // there is something to write.
        Kiln::putMVar(started, Kiln::myThreadId());
        Kiln::takeMVar(never);
      });
      Kiln::putMVar(done, std::string("returned"));
    } catch (const Kiln::ThreadKilled &) {
      // Filled only after the run has unwound. Taking it below therefore waits for the history
      // write and the close, and the log can then be read from this thread.
      Kiln::putMVar(done, std::string("killed"));
    }
  });
  Kiln::killThread(Kiln::takeMVar(started));
  EXPECT_EQ(Kiln::takeMVar(done), "killed");
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "close history=[before the kill]"}));
}

TEST(InputTRun, AFailingOpenTouchesNeitherPreferencesNorHistory) {
  TempTree::Tree tree;
  bool ran = false;
  // The return type must be spelled out: a lambda that only throws would be deduced to return void
  // and would not fit a Behavior.
  const I::Behavior failing{[]() -> T::RunTerm { throw Failure(1); }};
  EXPECT_THROW(I::runInputTBehavior(failing, withHistory(tree), [&](I::InputT &) { ran = true; }),
               Failure);
  EXPECT_FALSE(ran);
  // A run that opens creates a missing history file even when no line was added, so its absence
  // here shows that the run never got as far as the history.
  EXPECT_FALSE(tree.exists("history"));
}

TEST(InputTRun, AFailingCloseLeavesAfterTheHistoryWasWritten) {
  TempTree::Tree tree;
  FakeBackend fake;
  fake.watch = tree.path("history");
  // The fake logs the close before raising this, so the entry is present even though closing
  // fails. The exception must still reach the caller.
  fake.failClose = [] { throw Failure(2); };
  EXPECT_THROW(I::runInputTBehavior(fake.behavior(), withHistory(tree),
                                    [&](I::InputT &in) { addLine(in, U"x"); }),
               Failure);
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "close history=[x]"}));
}

TEST(InputTRun, AFailedHistoryWriteIsIgnored) {
  TempTree::Tree tree;
  FakeBackend fake;
  I::Settings s;
  // The parent directories do not exist, so the file can be neither read nor created. The body's
  // result must come back all the same.
  s.historyFile = text(tree.path("no/such/dir/history"));
  const int r = I::runInputTBehavior(fake.behavior(), s, [&](I::InputT &in) {
    addLine(in, U"x");
    return 1;
  });
  EXPECT_EQ(r, 1);
  // No path is watched here, so the close entry carries no history part.
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "close"}));
}

TEST(InputTRun, APreferencesErrorOtherThanIOClosesTheBackEndAndSkipsTheHistory) {
  TempTree::Tree tree;
  tree.write("history", "a\n");
  FakeBackend fake;
  fake.watch = tree.path("history");
  bool ran = false;
  auto body = [&](I::InputT &) { ran = true; };
  // The preferences reader is passed in so that it can fail with something other than an IO error.
  // By then the back end is open and has to be closed, but the body must not run.
  EXPECT_THROW(I::detail::runWithPrefsFrom(
                   fake.behavior(), [](const T::RunTerm &) -> P::Prefs { throw Failure(3); },
                   withHistory(tree), body),
               Failure);
  EXPECT_FALSE(ran);
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "close history=[a]"}));
  EXPECT_EQ(tree.read("history"), "a\n");
}

// ---------------------------------------------------------------------------
// Preferences

struct Observed {
  // Values copied out of a run, so that they can be checked after the run and its context have
  // ended.
  P::Prefs prefs;
  H::History history;
  bool terminal;
};

Observed observe(const I::Behavior &b, const I::Settings &s) {
  return I::runInputTBehavior(b, s, [](I::InputT &in) {
    return Observed{I::prefsOf(in), I::getHistory(in), I::haveTerminalUI(in)};
  });
}

TEST(InputTPrefs, TheHomeFileIsReadOnlyForATerminalStyleBackEnd) {
  TempTree::Tree tree;
  tree.mkdir("home");
  tree.write("home/.pelorin", "maxhistorysize: Just 3\n");
  tree.write("history", numbered(1, 5));
  const EnvVar home("HOME", tree.path("home"));

  // The limit of 3 keeps the first three lines of the file, which are the newest: l1, l2 and l3.
  const Observed term =
      observe(FakeBackend(FakeBackend::Style::Terminal).behavior(), withHistory(tree));
  EXPECT_TRUE(term.terminal);
  EXPECT_EQ(term.prefs.maxHistorySize, std::optional<std::int64_t>(3));
  EXPECT_EQ(lines(term.history), (std::vector<std::string>{"l1", "l2", "l3"}));
  EXPECT_EQ(H::stifleAmount(term.history), std::optional<std::int64_t>(3));
  // The run wrote back what it kept.
  EXPECT_EQ(tree.read("history"), numbered(1, 3));

  // The first run cut the file to three lines, so it is filled again before the next one.
  // Otherwise the count of 5 below could not be reached.
  tree.write("history", numbered(1, 5));
  const Observed file =
      observe(FakeBackend(FakeBackend::Style::File).behavior(), withHistory(tree));
  EXPECT_FALSE(file.terminal);
  EXPECT_EQ(file.prefs.maxHistorySize, P::defaultPrefs.maxHistorySize);
  EXPECT_EQ(lines(file.history).size(), 5u);

  // The caller's preferences: no file is read, whatever the back end.
  P::Prefs mine;
  // Differs from the 3 in the home file, so keeping two lines shows which of the two limits was
  // applied.
  mine.maxHistorySize = 2;
  const H::History given =
      I::runInputTBehaviorWithPrefs(FakeBackend().behavior(), mine, withHistory(tree),
                                    [](I::InputT &in) { return I::getHistory(in); });
  EXPECT_EQ(lines(given), (std::vector<std::string>{"l1", "l2"}));
}

TEST(InputTPrefs, NoUsableHomeFileGivesTheDefaults) {
  TempTree::Tree tree;
  tree.mkdir("dirfile");
  tree.mkdir("dirfile/.pelorin");
  tree.mkdir("junk");
  tree.write("junk/.pelorin", "maxhistorysize: Just 9\n\xff\xfe\n");
  tree.mkdir("partly");
  tree.write("partly/.pelorin", "this is no setting\nmaxhistorysize: Just 7\nbellstyle: Loud\n");
  const struct {
    // The limit expected with this home directory; 100 is the default.
    std::string home;
    std::optional<std::int64_t> limit;
  } rows[] = {
      {tree.path("missing"), 100},
      {tree.path("dirfile"), 100},
      {tree.path("junk"), 100}, // not UTF-8: the whole file is dropped
      {tree.path("partly"), 7}, // lines that do not parse are skipped
  };
  for (const auto &row : rows) {
    const EnvVar home("HOME", row.home);
    const P::Prefs p = observe(FakeBackend().behavior(), I::Settings{}).prefs;
    EXPECT_EQ(p.maxHistorySize, row.limit) << row.home;
    // Holds for the last row too: its bellstyle line names no known style and is skipped, while
    // the limit of 7 on the line above is kept.
    EXPECT_EQ(p.bellStyle, P::BellStyle::AudibleBell) << row.home;
  }
}

// The home directory of the password database, where HOME is not used.
std::string passwordHome() {
  // getpwuid returns null when the user has no entry; the result is then an empty string.
  const passwd *pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

TEST(InputTPrefs, AnEmptyOrUnsetHomeNeverReadsTheCurrentDirectory) {
  TempTree::Tree tree;
  // A decoy: if the current directory were searched, its limit of 3 would show up in the
  // preferences.
  tree.write(".pelorin", "maxhistorysize: Just 3\n");
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(::chdir(tree.root().c_str()), 0);
  // The account running the tests may have a preferences file of its own, so the expected limit is
  // read from there instead of being taken as the default.
  const P::Prefs expected = P::readPrefs(std::string_view(passwordHome() + "/.pelorin"));
  for (const std::optional<std::string> &value :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    const EnvVar home("HOME", value);
    const P::Prefs p = observe(FakeBackend().behavior(), I::Settings{}).prefs;
    EXPECT_EQ(p.maxHistorySize, expected.maxHistorySize);
    EXPECT_NE(p.maxHistorySize, std::optional<std::int64_t>(3));
  }
  // The working directory belongs to the whole process and would otherwise stay inside the
  // temporary tree for later tests. The EXPECT checks above do not stop the test, so this is
  // reached even after a mismatch.
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

// ---------------------------------------------------------------------------
// The history file

TEST(InputTHistory, TheDefaultLimitHoldsAtTheStartWhileAddingAndInTheFile) {
  TempTree::Tree tree;
  tree.write("history", numbered(1, 150));
  // Points at a directory that does not exist, so the default limit of 100 applies whatever the
  // real home directory holds.
  const EnvVar home("HOME", tree.path("nohome"));
  const auto [first, after] =
      I::runInputTBehavior(FakeBackend().behavior(), withHistory(tree), [](I::InputT &in) {
        const std::vector<std::string> start = lines(I::getHistory(in));
        for (int i = 0; i < 30; ++i)
          addLine(in, U"new");
        return std::pair{start, lines(I::getHistory(in))};
      });
  // Of 150 lines the newest 100 are kept, l1 to l100.
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(first.front(), "l1");
  EXPECT_EQ(first.back(), "l100");
  ASSERT_EQ(after.size(), 100u);
  // The thirty new lines take places 0 to 29, which moves l1 to place 30 and pushes out l71 to
  // l100. The file must show the same: thirty times new, then l1 to l70.
  EXPECT_EQ(after[29], "new");
  EXPECT_EQ(after[30], "l1");
  std::string written;
  for (int i = 0; i < 30; ++i)
    written += "new\n";
  EXPECT_EQ(tree.read("history"), written + numbered(1, 70));
}

TEST(InputTHistory, NoLimitKeepsEveryLineAndLetsTheHistoryGrow) {
  TempTree::Tree tree;
  tree.write("history", numbered(1, 150));
  P::Prefs unlimited;
  // No value means no limit at all, unlike 0, which would keep nothing. All 150 lines stay, and
  // the added one makes 151.
  unlimited.maxHistorySize = std::nullopt;
  const std::size_t n = I::runInputTBehaviorWithPrefs(FakeBackend().behavior(), unlimited,
                                                      withHistory(tree), [](I::InputT &in) {
                                                        addLine(in, U"x");
                                                        return lines(I::getHistory(in)).size();
                                                      });
  EXPECT_EQ(n, 151u);
  EXPECT_EQ(tree.read("history"), "x\n" + numbered(1, 150));
}

TEST(InputTHistory, WithoutAFileTheHistoryIsEmptyUnlimitedAndNothingIsWritten) {
  TempTree::Tree tree;
  const std::string before = std::filesystem::current_path();
  // The run works inside an empty tree, so a history written under any relative name would appear
  // in the entry count at the end.
  ASSERT_EQ(::chdir(tree.root().c_str()), 0);
  P::Prefs small;
  // If this limit were applied, only b would remain. Without a history file it is not, and the
  // result holds both lines and has no limit.
  small.maxHistorySize = 1;
  const H::History h = I::runInputTBehaviorWithPrefs(
      FakeBackend().behavior(), small, I::Settings{}, [](I::InputT &in) {
        EXPECT_EQ(I::getHistory(in), H::emptyHistory);
        addLine(in, U"a");
        addLine(in, U"b");
        return I::getHistory(in);
      });
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(lines(h), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(H::stifleAmount(h), std::nullopt);
  EXPECT_EQ(tree.entries(), 0u);
}

TEST(InputTHistory, AMissingFileStartsEmptyAndIsCreated) {
  TempTree::Tree tree;
  I::runInputTBehaviorWithPrefs(FakeBackend().behavior(), P::defaultPrefs, withHistory(tree),
                                [](I::InputT &in) {
                                  EXPECT_EQ(lines(I::getHistory(in)).size(), 0u);
                                  // The limit comes from the preferences and is set even though
                                  // there was no file to read.
                                  EXPECT_EQ(H::stifleAmount(I::getHistory(in)), 100);
                                });
  EXPECT_TRUE(tree.exists("history"));
  EXPECT_EQ(tree.read("history"), "");
}

TEST(InputTHistory, AFileThatCouldNotBeReadIsNotWrittenOver) {
  TempTree::Tree tree;
  tree.chmod("", 0777); // the unprivileged run could replace the file
  tree.write("history", "precious\n");
  // Taken away after the file has been written: only its owner may read it now, so the child run
  // as another user cannot.
  tree.chmod("history", 0600);
  const I::Settings s = withHistory(tree);
  // The check needs an unprivileged process, since root can read the file whatever its mode. The
  // body reports through its result whether the history started empty.
  EXPECT_TRUE(TempTree::inUnprivilegedChild([&] {
    return I::runInputTBehaviorWithPrefs(FakeBackend().behavior(), P::defaultPrefs, s,
                                         [](I::InputT &in) {
                                           const bool empty = I::getHistory(in).histLines.empty();
                                           addLine(in, U"new");
                                           return empty;
                                         });
  }));
  EXPECT_EQ(tree.read("history"), "precious\n");
  // The history file is still the only entry, so no temporary file was left beside it.
  EXPECT_EQ(tree.entries(), 1u);
}

TEST(InputTHistory, PutHistoryReplacesWhatIsWritten) {
  TempTree::Tree tree;
  tree.write("history", "a\nb\n");
  I::runInputTBehaviorWithPrefs(
      FakeBackend().behavior(), P::defaultPrefs, withHistory(tree),
      [](I::InputT &in) { I::putHistory(in, H::addHistory(U"only", H::emptyHistory)); });
  EXPECT_EQ(tree.read("history"), "only\n");
}

} // namespace

} // namespace InputtRunTest
