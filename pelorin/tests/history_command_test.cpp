// The history commands run through the test interpreter: navigation, the
// prefix search and the incremental search.
#include <System/Console/Pelorin/Command/History.hpp>

#include "CommandInterpreter.hpp"
#include "HistoryHelpers.hpp"
#include "LineHelpers.hpp"

#include <Kiln/Show.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HistoryCommandTest {

namespace {

using namespace System::Console::Pelorin::Command::History;
namespace Cmd = System::Console::Pelorin::Command;
namespace H = System::Console::Pelorin::History;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace M = System::Console::Pelorin::Monads;
using LineHelpers::describe;
using LineHelpers::gs;
using LineHelpers::im;
using PelorinTest::End;

using HistoryHelpers::describe;
using HistoryHelpers::hist;

// A request's history log held in a state layer, and commands run on it one
// tree at a time.
template <class S> class Session {
public:
  // The log starts at the newest position: the history's entries are all older lines and nothing
  // is newer. The line in start belongs to neither side of the log, so a search or a step moves it
  // in when another line takes its place.
  explicit Session(const H::History &h, S start) : log_(histLog(h)), state_(std::move(start)) {}

  // Runs the tree that cmd gives for the current state, feeding keys; the
  // state becomes the result when the tree finishes.
  PelorinTest::Run<S> run(const std::function<Cmd::CmdM<S>(const S &)> &cmd,
                          std::vector<K::Key> keys = {}) {
    // The log goes in as the starting state of a fresh state layer, and evalStateT_ hands back
    // just what the lambda returns. The lambda therefore has to read the changed log itself while
    // it still has the context c. It also moves keys away, so it must run once per call.
    return M::evalStateT_(log_, M::Ctx{}, [&](M::Ctx c) {
      auto r = PelorinTest::interpret(cmd(state_), c, std::move(keys), gs(U"> "));
      log_ = M::get<HistLog>(c);
      // A tree that ends without a result leaves the line as it was, but the log has already been
      // replaced above. A test that looks at both after such a run sees the old line beside the
      // new log.
      if (r.result)
        state_ = *r.result;
      return r;
    });
  }
  // The state as the command left it (after the last run).
  const S &state() const { return state_; }
  // Replaces the shown line without touching the log, as if the user had edited it or moved the
  // cursor between two commands.
  void setState(S s) { state_ = std::move(s); }
  const HistLog &log() const { return log_; }

private:
  // Two lists around the shown line, both nearest first: with c2 shown out of c1, c2, c3 and the
  // typed x, the past is c3 and the future is c1, x. The tests print it as "c3 | c1,x".
  HistLog log_;
  S state_;
};

// The lambdas fix the line state to InsertMode. historyBack and historyEnd are also called on
// CommandMode below, so their bare names would not settle which one is meant.
const auto back = [](const LS::InsertMode &s) { return historyBack(s); };
const auto forward = [](const LS::InsertMode &s) { return historyForward(s); };
const auto start = [](const LS::InsertMode &s) { return historyStart(s); };
const auto end = [](const LS::InsertMode &s) { return historyEnd(s); };

// With no older line to go to, the command still redraws: a|bc becomes abc|. The log stays empty
// on both sides, so the line was not filed away as a newer one.
TEST(HistoryCommands, EmptyHistoryBackMovesTheCursorToTheEnd) {
  Session<LS::InsertMode> s(H::emptyHistory, im(U"a", U"bc"));
  const auto r = s.run(back);
  EXPECT_EQ(r.effects, (std::vector<std::string>{"LineChange > abc|"}));
  EXPECT_EQ(describe(s.log()), " | ");
}

// Starting from x, two steps back show c1 and then c2. Passing a line puts it at the front of the
// future, which is why c1 comes before x there.
TEST(HistoryCommands, WalkThroughThreeEntries) {
  const H::History h = hist({U"c1", U"c2", U"c3"});
  Session<LS::InsertMode> s(h, im(U"x"));
  s.run(back);
  const auto r = s.run(back);
  EXPECT_EQ(r.effects, (std::vector<std::string>{"LineChange > c2|"}));
  EXPECT_EQ(Kiln::show(s.log()), "HistLog {pastHistory = [[\"c\",\"3\"]], futureHistory = "
                                 "[[\"c\",\"1\"],[\"x\"]]}");
  {
    // A copy of the session has its own log and line, so jumping to the end here leaves s at c2
    // for the steps that follow.
    Session<LS::InsertMode> fromC2 = s;
    fromC2.run(end);
    EXPECT_EQ(describe(fromC2.state()), "x|");
    EXPECT_EQ(describe(fromC2.log()), "c1,c2,c3 | ");
  }
  // From c2 the jump lands on c3, the oldest entry. The past is then empty, and the future reads
  // c2, c1, x, nearest first.
  const auto r2 = s.run(start);
  EXPECT_EQ(r2.effects, (std::vector<std::string>{"LineChange > c3|"}));
  EXPECT_EQ(describe(s.log()), " | c2,c1,x");
  // At the oldest line a step back redraws the same line, cursor at its end.
  s.setState(im(U"c", U"3"));
  // The cursor was put between c and 3 beforehand, so the expected c3| shows that the step moved
  // it although the line and the log stayed the same.
  const auto r3 = s.run(back);
  EXPECT_EQ(r3.effects, (std::vector<std::string>{"LineChange > c3|"}));
  EXPECT_EQ(describe(s.log()), " | c2,c1,x");
}

TEST(HistoryCommands, EditsToARecalledLineAreKept) {
  const H::History h = hist({U"c1", U"c2", U"c3"});
  Session<LS::InsertMode> s(h, im(U"x"));
  s.run(back);
  // The edit is made between two runs, so the log knows nothing of it yet. The next step back
  // files the line as c1z, and the step forward after that brings c1z back instead of the entry
  // c1.
  s.setState(LS::insertChar(U'z', s.state())); // edit 'c1' into 'c1z'
  s.run(back);
  EXPECT_EQ(describe(s.state()), "c2|");
  s.run(forward);
  EXPECT_EQ(describe(s.state()), "c1z|");
  s.run(forward);
  EXPECT_EQ(describe(s.state()), "x|");
  // The History is untouched: a new request starts from the entries.
  EXPECT_EQ(H::historyLines(h), (std::vector<std::u32string>{U"c1", U"c2", U"c3"}));
  // The second session builds its log from the same h, so the c1z kept in the first session's log
  // cannot show up in it.
  Session<LS::InsertMode> next(h, im(U""));
  next.run(back);
  EXPECT_EQ(describe(next.state()), "c1|");
}

// There is no newer line, so the text stays and the cursor goes to its end, from |abc to abc|. The
// entry c1 remains on the older side.
TEST(HistoryCommands, ForwardAtTheNewestPositionKeepsTheText) {
  Session<LS::InsertMode> s(hist({U"c1"}), im(U"", U"abc"));
  const auto r = s.run(forward);
  EXPECT_EQ(r.effects, (std::vector<std::string>{"LineChange > abc|"}));
  EXPECT_EQ(r.end, End::Finished);
  EXPECT_EQ(describe(s.log()), "c1 | ");
}

// Command mode has its cursor on a character, not between two, so a recalled abc shows as ab[c].
// The empty entry has no character to stand on and becomes CEmpty. Jumping to the end then brings
// back the starting line x[y].
TEST(HistoryCommands, CommandModeCursorLandsOnTheLastCharacter) {
  Session<LS::CommandMode> s(hist({U"abc", U""}), LineHelpers::cm(U"x", U'y'));
  const auto step = [](const LS::CommandMode &m) { return historyBack(m); };
  s.run(step);
  EXPECT_EQ(describe(s.state()), "ab[c]");
  s.run(step);
  EXPECT_EQ(describe(s.state()), "CEmpty");
  s.run([](const LS::CommandMode &m) { return historyEnd(m); });
  EXPECT_EQ(describe(s.state()), "x[y]");
}

// ---------------------------------------------------------------------------
// Searches

const K::Key ctrlR = K::ctrlChar(U'r');
const K::Key ctrlS = K::ctrlChar(U's');
// Enter means nothing to the search, so it ends it and is left in the run's unused keys. The
// searches below use it to stop on the found line.
const K::Key enter = K::simpleChar(U'\n');
const K::Key backspace = K::simpleKey(K::Backspace);
const K::Key left = K::simpleKey(K::LeftKey);

std::vector<K::Key> keys(std::initializer_list<K::Key> ks) {
  return ks;
}
std::vector<K::Key> operator+(std::vector<K::Key> a, const std::vector<K::Key> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The search is a key command, so it takes its opening key from the fed list as well. That is why
// the lists below begin with ctrl-r or ctrl-s, or hold meta-k or meta-j.
const auto search = [](const LS::InsertMode &s) { return Cmd::keyCommand(searchHistory())(s); };

// The log is kept as text because the session it came from is gone once searchIn returns.
struct SearchRun {
  PelorinTest::Run<LS::InsertMode> run;
  std::string log;
};

SearchRun searchIn(const H::History &h, LS::InsertMode line, std::vector<K::Key> ks) {
  Session<LS::InsertMode> s(h, std::move(line));
  auto r = s.run(search, std::move(ks));
  return {r, describe(s.log())};
}

// Entries are listed newest first, so a reverse search meets "ls -l" before "cd src" and "make".
const H::History lsCdMake = hist({U"ls -l", U"cd src", U"make"});

// The second ctrl-r looks for "ls" in lines older than "ls -l". Neither "cd src" nor "make" has
// it, so the bell rings and the found line stays. The cursor stands at the start of the match, and
// the last redraw brings the normal prompt back.
TEST(HistorySearchCommand, TypingNarrowsAndAMissRingsTheBell) {
  const SearchRun r = searchIn(lsCdMake, im(U""),
                               keys({ctrlR}) + PelorinTest::charKeys(U"ls") + keys({ctrlR, enter}));
  EXPECT_EQ(r.run.effects, (std::vector<std::string>{
                               "LineChange (reverse-i-search)`': |",
                               "LineChange (reverse-i-search)`l': |ls -l",
                               "LineChange (reverse-i-search)`ls': |ls -l",
                               "RingBell",
                               "LineChange > |ls -l",
                           }));
  // Enter ended the search without being consumed.
  EXPECT_EQ(r.run.end, End::Finished);
  EXPECT_EQ(r.run.unused, keys({enter}));
  EXPECT_EQ(describe(*r.run.result), "|ls -l");
  EXPECT_EQ(r.log, "cd src,make | ");
}

// In the expected effects the search term stands between the quotes and | marks the cursor. A
// repeated ctrl-r goes on to another line, not to a later match in the same one: "ab ab" is
// followed by "xab". A missed character is dropped from the term, so c, q, d searches for "cd".
// ctrl-s looks towards newer lines, so from the edited line "mine" it cannot reach "ls -l" and
// rings for l.
TEST(HistorySearchCommand, TableOfSearches) {
  const struct Row {
    const char *name;
    H::History history;
    LS::InsertMode line;
    std::vector<K::Key> keys;
    std::vector<std::string> effects;
    std::string result;
    // An empty line prints as nothing between the commas. In " | ab ab," the future holds "ab ab"
    // and then the empty line the search began from.
    std::string log;
  } rows[] = {
      {"EmptyTermSkipsTheShownLine",
       lsCdMake,
       im(U"x"),
       keys({ctrlR, ctrlR, enter}),
       {"LineChange (reverse-i-search)`': x|", "LineChange (reverse-i-search)`': |ls -l",
        "LineChange > |ls -l"},
       "|ls -l",
       "cd src,make | x"},
      {"MatchInTheEditedLine",
       lsCdMake,
       im(U"cat file"),
       keys({ctrlR, K::simpleChar(U'f'), enter}),
       {"LineChange (reverse-i-search)`': cat file|", "LineChange (reverse-i-search)`f': cat |file",
        "LineChange > cat |file"},
       "cat |file",
       "ls -l,cd src,make | "},
      {"FirstOccurrenceThenOlderLine",
       hist({U"ab ab", U"xab"}),
       im(U""),
       keys({ctrlR, K::simpleChar(U'a'), K::simpleChar(U'b'), ctrlR, enter}),
       {"LineChange (reverse-i-search)`': |", "LineChange (reverse-i-search)`a': |ab ab",
        "LineChange (reverse-i-search)`ab': |ab ab", "LineChange (reverse-i-search)`ab': x|ab",
        "LineChange > x|ab"},
       "x|ab",
       " | ab ab,"},
      {"MissedCharacterIsNotAdded",
       lsCdMake,
       im(U""),
       keys({ctrlR, K::simpleChar(U'c'), K::simpleChar(U'q'), K::simpleChar(U'd'), enter}),
       {"LineChange (reverse-i-search)`': |", "LineChange (reverse-i-search)`c': |cd src",
        "RingBell", "LineChange (reverse-i-search)`cd': |cd src", "LineChange > |cd src"},
       "|cd src",
       "make | ls -l,"},
      {"ForwardAtTheStartOnlyTheEditedLine",
       lsCdMake,
       im(U"mine"),
       keys({ctrlS, K::simpleChar(U'l'), K::simpleChar(U'z'), enter}),
       {"LineChange (i-search)`': mine|", "RingBell", "RingBell", "LineChange > mine|"},
       "mine|",
       "ls -l,cd src,make | "},
      {"ForwardFindsTheEditedLine",
       lsCdMake,
       im(U"mine"),
       keys({ctrlS, K::simpleChar(U'n'), enter}),
       {"LineChange (i-search)`': mine|", "LineChange (i-search)`n': mi|ne", "LineChange > mi|ne"},
       "mi|ne",
       "ls -l,cd src,make | "},
      {"BackspaceNeverSearches",
       lsCdMake,
       im(U""),
       keys({ctrlR, backspace, K::simpleChar(U'k'), K::simpleChar(U'e'), backspace, enter}),
       {"LineChange (reverse-i-search)`': |", "LineChange (reverse-i-search)`': |",
        "LineChange (reverse-i-search)`k': ma|ke", "LineChange (reverse-i-search)`ke': ma|ke",
        "LineChange (reverse-i-search)`k': ma|ke", "LineChange > ma|ke"},
       "ma|ke",
       " | cd src,ls -l,"},
      {"ReverseThenForward",
       lsCdMake,
       im(U""),
       keys({ctrlR, K::simpleChar(U's'), ctrlR, ctrlS, enter}),
       {"LineChange (reverse-i-search)`': |", "LineChange (reverse-i-search)`s': l|s -l",
        "LineChange (reverse-i-search)`s': cd |src", "LineChange (i-search)`s': l|s -l",
        "LineChange > l|s -l"},
       "l|s -l",
       "cd src,make | "},
  };
  for (const Row &row : rows) {
    const SearchRun r = searchIn(row.history, row.line, row.keys);
    EXPECT_EQ(r.run.effects, row.effects) << row.name;
    // Stops here when the search gave no result, since the next check dereferences it.
    ASSERT_TRUE(r.run.result) << row.name;
    EXPECT_EQ(describe(*r.run.result), row.result) << row.name;
    EXPECT_EQ(r.log, row.log) << row.name;
    EXPECT_EQ(r.run.unused, keys({enter})) << row.name;
  }
}

TEST(HistorySearchCommand, EndingKeyIsOfferedAgain) {
  // In a key map where the search is followed by the editing keys, the key
  // that ends it acts on the found line.
  using IM = LS::InsertMode;
  // A key map with the left key alone, enough to tell whether the key that ended the search
  // reaches the commands placed after it.
  const Cmd::KeyCommand<IM, IM> moves = Cmd::choiceCmd<Cmd::Command<IM, IM>>(
      {Cmd::bindKey(left, Cmd::change<IM>([](const IM &s) { return LS::goLeft(s); }))});
  const auto withSearch = [&](const IM &s) {
    return Cmd::keyCommand(Cmd::andThen(searchHistory(), Cmd::keyCommand(moves)))(s);
  };
  Session<IM> s(lsCdMake, im(U""));
  // Left ends the search, which redraws |cd src with the normal prompt, and then runs as a move.
  // At the start of the line it cannot move, so the same redraw comes twice, as the last two
  // effects.
  const auto r = s.run(withSearch, keys({ctrlR, K::simpleChar(U'c'), K::simpleChar(U'd'), left}));
  EXPECT_EQ(r.effects.back(), "LineChange > |cd src");
  EXPECT_EQ(r.effects[r.effects.size() - 2], "LineChange > |cd src");
  EXPECT_EQ(r.end, End::Finished);
  EXPECT_TRUE(r.unused.empty());
  // The left key moved from the match start: there is nothing left of it.
  Session<IM> t(hist({U"xcd"}), im(U""));
  // Here the match is in the middle, x|cd, so the offered key has a visible result: the cursor
  // moves to |xcd.
  const auto r2 = t.run(withSearch, keys({ctrlR, K::simpleChar(U'c'), left}));
  EXPECT_EQ(r2.effects.back(), "LineChange > |xcd");
  EXPECT_EQ(describe(*r2.result), "|xcd");
}

// The text before the cursor is the prefix, and the cursor stays behind it on the found line: git|
// sta becomes git| commit. The text after the cursor plays no part in the match, but is kept in
// the log with the line. Lines passed over, such as the empty entry, move to the future too. An
// entry equal to the prefix counts as a match, and a miss neither redraws nor rings.
TEST(HistorySearchCommand, PrefixSearches) {
  const H::History h = hist({U"", U"git commit", U"make"});
  const struct Row {
    const char *name;
    LS::InsertMode line;
    std::vector<K::Key> keys; // the effects are those of the last key
    std::vector<std::string> effects;
    std::string result;
    std::string log;
  } rows[] = {
      {"MetaKFindsAnOlderLineWithThePrefix",
       im(U"git", U" sta"),
       keys({K::metaChar(U'k')}),
       {"LineChange > git| commit"},
       "git| commit",
       "make | ,git sta"},
      {"NoOlderLineWithThePrefixDoesNothing",
       im(U"git", U" sta"),
       keys({K::metaChar(U'k'), K::metaChar(U'k')}),
       {},
       "git| commit",
       "make | ,git sta"},
      {"NoMatchDoesNothing",
       im(U"zz", U"top"),
       keys({K::metaChar(U'k')}),
       {},
       "zz|top",
       ",git commit,make | "},
      {"EmptyPrefixStepsToAnEmptyLine",
       im(U"", U"abc"),
       keys({K::metaChar(U'k')}),
       {"LineChange > |"},
       "|",
       "git commit,make | abc"},
      {"EmptyPrefixThenTheNextLine",
       im(U"", U"abc"),
       keys({K::metaChar(U'k'), K::metaChar(U'k')}),
       {"LineChange > |git commit"},
       "|git commit",
       "make | ,abc"},
      {"LineEqualToThePrefix",
       im(U"make"),
       keys({K::metaChar(U'k')}),
       {"LineChange > make|"},
       "make|",
       " | git commit,,make"},
      {"MetaJAtTheNewestDoesNothing",
       im(U"g"),
       keys({K::metaChar(U'j')}),
       {},
       "g|",
       ",git commit,make | "},
  };
  for (const Row &row : rows) {
    Session<LS::InsertMode> s(h, row.line);
    PelorinTest::Run<LS::InsertMode> r;
    // A prefix search finishes after its one key, so a further key needs a run of its own. The
    // session carries the line and the log from one run to the next, while r keeps the last run.
    for (const K::Key &k : row.keys)
      r = s.run(search, {k});
    EXPECT_EQ(r.effects, row.effects) << row.name;
    EXPECT_EQ(r.end, End::Finished) << row.name;
    EXPECT_EQ(describe(s.state()), row.result) << row.name;
    EXPECT_EQ(describe(s.log()), row.log) << row.name;
  }
}

// Going back passes over "make" to reach "git b". Going forward passes over it again to "git a",
// so "make" ends up as the nearest older line, ahead of "git b".
TEST(HistorySearchCommand, PrefixSearchForwardAfterGoingBack) {
  Session<LS::InsertMode> s(hist({U"git a", U"make", U"git b"}), im(U"git"));
  s.run(search, {K::metaChar(U'k')});
  s.run(search, {K::metaChar(U'k')});
  EXPECT_EQ(describe(s.state()), "git| b");
  const auto r = s.run(search, {K::metaChar(U'j')});
  EXPECT_EQ(r.effects, (std::vector<std::string>{"LineChange > git| a"}));
  EXPECT_EQ(describe(s.log()), "make,git b | git");
}

} // namespace

} // namespace HistoryCommandTest
