// The history log and the searches as values: stepping, laziness, matching
// within a line and the search prompt.
#include <System/Console/Pelorin/Command/History.hpp>

#include "HistoryHelpers.hpp"
#include "LineHelpers.hpp"

#include <KilnTest/SmallStack.hpp>

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace HistoryLogTest {

namespace {

using namespace System::Console::Pelorin::Command::History;
namespace H = System::Console::Pelorin::History;
namespace LS = System::Console::Pelorin::LineState;
using LineHelpers::describe;
using LineHelpers::gs;
using LineHelpers::im;
using LineHelpers::text;

using HistoryHelpers::describe;
using HistoryHelpers::hist;

// A history whose log counts the lines it splits.
struct Counted {
  // The lambda inside the log captures its own copy of this pointer, so the count stays reachable
  // however the log is copied. It must stay declared before log: members are initialised in
  // declaration order, and the lambda copies splits while log is being built.
  std::shared_ptr<int> splits = std::make_shared<int>(0);
  HistLog log;
  explicit Counted(const H::History &h)
      : log(histLogWith(h, [n = splits](Kiln::TextView t) {
          ++*n;
          return LS::stringToGraphemes(t);
        })) {}
};

// The text form gives the past stack, a bar, then the future stack, each with its nearest line
// first. A step takes the front line of the past and puts the line it leaves on the front of the
// future.
TEST(HistoryLog, StepsMoveOneLineBetweenTheStacks) {
  const HistLog start = histLog(hist({U"c1", U"c2", U"c3"}));
  EXPECT_EQ(describe(start), "c1,c2,c3 | ");
  auto [s1, h1] = prevHistory(im(U"x"), start);
  EXPECT_EQ(describe(s1), "c1|");
  auto [s2, h2] = prevHistory(im(U"c1", U"z"), h1); // edited while shown
  EXPECT_EQ(describe(s2), "c2|");
  // The edited c1z was pushed, not the c1 that was recalled, so stepping forward brings the edit
  // back. The line typed before the first step, x, lies at the bottom of the same stack.
  EXPECT_EQ(describe(h2), "c3 | c1z,x");
  // Forward is the backward step on the mirrored log.
  auto [s3, h3] = prevHistory(s2, swapped(h2));
  EXPECT_EQ(describe(s3), "c1z|");
  EXPECT_EQ(describe(swapped(h3)), "c2,c3 | x");
  // The start log is a value: it still holds every line.
  EXPECT_EQ(describe(start), "c1,c2,c3 | ");
}

TEST(HistoryLog, JumpsToEitherEnd) {
  const HistLog start = histLog(hist({U"c1", U"c2", U"c3"}));
  // The first step is run twice, once for its line and once for its log, which works because
  // prevHistory leaves start unchanged. The second step then shows c2.
  const auto [s2, h2] =
      prevHistory(prevHistory(im(U"x"), start).first, prevHistory(im(U"x"), start).second);
  ASSERT_EQ(describe(h2), "c3 | c1,x");
  const auto [oldest, hOld] = firstHistory(s2, h2);
  EXPECT_EQ(describe(oldest), "c3|");
  EXPECT_EQ(describe(hOld), " | c2,c1,x");
  // The past is empty now, so another step gives the same line and the same log; c3 must not be
  // pushed onto the future.
  const auto [again, hAgain] = prevHistory(oldest, hOld);
  EXPECT_EQ(describe(again), "c3|");
  EXPECT_EQ(describe(hAgain), " | c2,c1,x");
  // On the mirrored log the past is c1,x, so its far end is the typed line x. The lines left
  // behind, c2 and then c1, land in front of c3, which restores the starting order.
  const auto [newest, hNew] = firstHistory(s2, swapped(h2));
  EXPECT_EQ(describe(newest), "x|");
  EXPECT_EQ(describe(swapped(hNew)), "c1,c2,c3 | ");
}

TEST(HistoryLog, NothingToStepToRebuildsTheLine) {
  const HistLog empty = histLog(H::emptyHistory);
  // With no line to move to, the graphemes are kept but the cursor still moves, from after the a
  // to the end.
  const auto [s, h] = prevHistory(im(U"a", U"bc"), empty);
  EXPECT_EQ(describe(s), "abc|");
  EXPECT_EQ(describe(h), " | ");
  const auto [f, hf] = firstHistory(im(U"", U"abc"), empty);
  EXPECT_EQ(describe(f), "abc|");
  // Command mode: the cursor lands on the last character, or CEmpty.
  const HistLog one = histLog(hist({U"", U"xyz"}));
  const auto [c1, hc1] = prevHistory(LineHelpers::cm(U"a", U'b'), one);
  EXPECT_EQ(describe(c1), "CEmpty");
  EXPECT_EQ(describe(prevHistory(c1, hc1).first), "xy[z]");
}

TEST(HistoryLog, LeadingCombiningMarkIsDropped) {
  // A combining mark joins the grapheme before it, and at the start of a line there is none, so
  // the split gives a and b alone.
  const auto [s, h] = prevHistory(im(U""), histLog(hist({U"\u0301ab"})));
  EXPECT_EQ(describe(s), "ab|");
}

TEST(HistoryLog, TextForm) {
  const HistLog start = histLog(hist({U"c1", U"c2", U"c3"}));
  const auto [s2, h2] =
      prevHistory(prevHistory(im(U"x"), start).first, prevHistory(im(U"x"), start).second);
  EXPECT_EQ(Kiln::show(h2),
            "HistLog {pastHistory = [[\"c\",\"3\"]], futureHistory = [[\"c\",\"1\"],[\"x\"]]}");
  // Precedence 11 is that of an argument, so the record form gets parentheses.
  EXPECT_EQ(Kiln::showsPrec(11, histLog(H::emptyHistory)),
            "(HistLog {pastHistory = [], futureHistory = []})");
}

TEST(HistoryLog, SteppingSequenceElementsAndTheirLogs) {
  const HistLog start = histLog(hist({U"a", U"b", U"c"}));
  std::vector<std::string> got;
  // Each element pairs a line with the log as it stands while that line is shown, so the line
  // itself is in neither stack. The starting line x is not an element, but it is the first one
  // pushed onto the future.
  for (const auto &[line, log] : prevHistories(gs(U"x"), start))
    got.push_back(text(line.graphemes()) + " @ " + describe(log));
  EXPECT_EQ(got, (std::vector<std::string>{"a @ b,c | x", "b @ c | a,x", "c @  | b,a,x"}));
}

TEST(HistoryLog, BuildingAndOneStepSplitOneLineOfAMillion) {
  Counted c(H::History{H::Lines::fromNewestFirst(std::vector<std::u32string>(1000000, U"cmd")),
                       std::nullopt});
  EXPECT_EQ(*c.splits, 0);
  const auto [s, h] = prevHistory(im(U"x"), c.log);
  EXPECT_EQ(*c.splits, 1);
  EXPECT_EQ(describe(s), "cmd|");
}

TEST(HistoryLog, JumpingToTheOldestSplitsOnlyThatLine) {
  Counted c(hist(std::vector<std::u32string>(1000, U"cmd")));
  const auto [oldest, h] = firstHistory(im(U"x"), c.log);
  // The 999 lines jumped over move to the other stack unsplit; a jump made of single steps would
  // count 1000.
  EXPECT_EQ(*c.splits, 1);
  EXPECT_EQ(describe(oldest), "cmd|");
  // Stepping forward again shows lines passed over: each is split then.
  const auto [next, h2] = prevHistory(oldest, swapped(h));
  EXPECT_EQ(describe(next), "cmd|");
  EXPECT_EQ(*c.splits, 2);
}

// Long walks and the release of long logs take no stack depth per line.
TEST(HistoryLog, LongWalksRunOnASmallStack) {
  const H::History h = hist(std::vector<std::u32string>(20000, U"a"));
  KilnTest::runOnSmallStack([&] {
    // The log is declared inside the lambda so that its release, too, runs on the small stack.
    HistLog log = histLog(h);
    const auto [oldest, back] = firstHistory(im(U"x"), log);
    const auto [newest, forth] = firstHistory(oldest, swapped(back));
    EXPECT_EQ(describe(newest), "x|");
    // No line holds zz, so this search has to pass over all 20000 entries before it gives up.
    const auto miss =
        searchBackwards(false, SearchMode{gs(U"zz"), im(U""), Direction::Reverse}, histLog(h));
    EXPECT_FALSE(miss);
  });
}

TEST(HistoryLog, SearchSplitsOnlyTheLinesItReaches) {
  // Each of the first two entries holds the text "ab", but as 'b' with an
  // accent: they are split and tested, and do not match.
  Counted c(hist({U"ab\u0301", U"xab\u0301", U"ab", U"ab", U"ab"}));
  const SearchMode forAb{gs(U"ab"), im(U""), Direction::Reverse};
  const auto third = searchBackwards(false, forAb, c.log);
  ASSERT_TRUE(third);
  // Two candidates that fail and the one that matches make three; the last two entries stay
  // unsplit. The entries of c.log remember their graphemes, which is why the repeated search below
  // adds nothing to the count.
  EXPECT_EQ(*c.splits, 3);
  // The same search over the same log splits nothing again.
  searchBackwards(false, forAb, c.log);
  EXPECT_EQ(*c.splits, 3);
  // (Describing the log splits the rest.)
  EXPECT_EQ(describe(third->second), "ab,ab | xab\u0301,ab\u0301,");
}

TEST(HistoryLog, EntriesThatCannotHoldTheTermAreNotSplit) {
  Counted c(hist({U"one", U"two", U"three", U"four", U"five"}));
  const auto h =
      searchBackwards(false, addChar(U'h', startSearchMode(Direction::Reverse, im(U""))), c.log);
  ASSERT_TRUE(h);
  // The texts of one and two hold no h, so both are passed over unsplit; three is the first
  // candidate, and the cursor goes before its h.
  EXPECT_EQ(describe(h->first.foundHistory), "t|hree");
  EXPECT_EQ(*c.splits, 1);
  // An empty term can be held by any entry: the first one is split.
  ASSERT_TRUE(searchBackwards(false, startSearchMode(Direction::Reverse, im(U"")), c.log));
  // The search starts from c.log again, where the first entry is one. It was passed over before,
  // so it is split now and the count goes from 1 to 2.
  EXPECT_EQ(*c.splits, 2);
  // An entry holding the prompt-marker characters is always split: its
  // graphemes do not follow its text.
  Counted m(hist({U"a\x01"
                  U"b",
                  U"zz"}));
  // The entry splits into the graphemes a and b, which match the term although its text never has
  // a directly before b. A test on the text alone would miss it.
  const auto ab = searchBackwards(false, SearchMode{gs(U"ab"), im(U""), Direction::Reverse}, m.log);
  ASSERT_TRUE(ab);
  EXPECT_EQ(describe(ab->first.foundHistory), "|ab");
  EXPECT_EQ(*m.splits, 1);
}

// The search passes over entries that cannot hold the term without
// splitting them; whatever holds the lines, and wherever the log stands
// (recalled lines edited, stacks exchanged), it finds what a walk through
// every line finds.
TEST(HistoryLog, SearchFindsWhatTheSteppingSequenceFinds) {
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 rng(11);
  const std::u32string alphabet = U"ab\u00E9\u0301 ";
  const auto randomLine = [&] {
    std::u32string l;
    for (std::size_t n = rng() % 5; n > 0; --n)
      l += alphabet[rng() % alphabet.size()];
    return l;
  };
  // The marked a is one grapheme, so the plain term a must not match it. No generated line can
  // hold zz, which covers the search that finds nothing.
  const std::vector<std::u32string> terms = {U"", U"a", U"b", U"ab", U"\u00E9", U"a\u0301", U"zz"};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::u32string> lines(1 + rng() % 8);
    for (auto &l : lines)
      l = randomLine();
    if (round % 10 == 0)
      lines[rng() % lines.size()] += U"\x01"; // a line whose graphemes skip text
    std::string bytes;
    for (const auto &l : lines)
      bytes += Kiln::toUtf8(l) + "\n";
    // The same lines are held as text, as file bytes, and as file bytes behind one added line.
    // Expected results are worked out per history, so the extra line needs no allowance.
    const H::History kinds[] = {
        hist(lines),
        H::History{H::Lines::fromFileBytes(bytes), std::nullopt},
        H::addHistory(U"ab", H::History{H::Lines::fromFileBytes(bytes), std::nullopt}),
    };
    for (const H::History &h : kinds) {
      HistLog log = histLog(h);
      LS::InsertMode shown = im(U"b");
      // Up to five random moves leave lines in both stacks. A forward step works on the mirrored
      // log and mirrors it back, so log has the older lines as its past again before the next
      // move.
      for (std::size_t n = rng() % 6; n > 0; --n) {
        switch (rng() % 3) {
        case 0:
          std::tie(shown, log) = prevHistory(shown, log);
          break;
        case 1:
          std::tie(shown, log) = prevHistory(shown, swapped(log));
          log = swapped(log);
          break;
        default:
          // This changes the shown line alone; the edit enters the log when a later step or the
          // search pushes that line.
          shown = LS::insertChar(U'a', shown);
        }
      }
      const Direction d = rng() % 2 ? Direction::Reverse : Direction::Forward;
      const SearchMode sm{gs(terms[rng() % terms.size()]), shown, d};
      const HistLog walked = d == Direction::Reverse ? log : swapped(log);
      const auto fast = searchBackwards(false, sm, walked);
      // Neither way tries the shown line: searchBackwards is given false, and the sequence begins
      // at the first past line. Starting from saveSM(sm) makes both push the same line onto the
      // future, so the resulting logs can be compared.
      const auto steps = searchHistories(d, sm.searchTerm, prevHistories(saveSM(sm), walked));
      ASSERT_EQ(fast.has_value(), steps.has_value()) << Kiln::show(sm) << " " << describe(walked);
      if (fast) {
        EXPECT_EQ(describe(fast->first.foundHistory), describe(steps->first.foundHistory));
        EXPECT_EQ(describe(fast->second), describe(steps->second));
      }
    }
  }
}

struct FindCase {
  const char *name;
  std::u32string term;
  std::u32string line;
  std::optional<std::string> found; // "before|after"
};

class FindTable : public testing::TestWithParam<FindCase> {};

// Matching goes by whole graphemes: a bare e is not found in a marked e followed by x, while the
// marked term is found after the a. An empty term matches at the start of a line with text but not
// in an empty line.
TEST_P(FindTable, CursorBeforeTheLeftmostMatch) {
  const FindCase &c = GetParam();
  const auto got = findInLine(gs(c.term), gs(c.line));
  EXPECT_EQ(got ? std::optional<std::string>(describe(*got)) : std::nullopt, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    HistoryLog, FindTable,
    testing::Values(FindCase{"EmptyTermEmptyLine", U"", U"", std::nullopt},
                    FindCase{"EmptyTermAtStart", U"", U"ab", "|ab"},
                    FindCase{"Leftmost", U"ls", U"ls; ls", "|ls; ls"},
                    FindCase{"Inside", U"ls", U"cd /tmp; ls -l", "cd /tmp; |ls -l"},
                    FindCase{"AtEnd", U"l", U"all", "a|ll"},
                    FindCase{"Whole", U"abc", U"abc", "|abc"},
                    FindCase{"Longer", U"abcd", U"abc", std::nullopt},
                    FindCase{"CaseCounts", U"A", U"abc", std::nullopt},
                    FindCase{"MarksCount", U"e", U"e\u0301x", std::nullopt},
                    FindCase{"MarkedTerm", U"e\u0301", U"ae\u0301", "a|e\u0301"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(HistorySearch, SearchModeValues) {
  SearchMode sm = startSearchMode(Direction::Reverse, im(U"cd ", U"x"));
  sm = addChar(U'\u0301', sm); // a mark on an empty term is dropped
  EXPECT_TRUE(sm.searchTerm.empty());
  sm = addChar(U'l', addChar(U'l', sm));
  sm = addChar(U'\u0301', sm);
  EXPECT_EQ(text(sm.searchTerm), "ll\u0301");
  // The mark joined the second l, so three code points make two graphemes. Deleting the last one
  // takes the l and its mark together and leaves a single l.
  EXPECT_EQ(sm.searchTerm.size(), 2u);
  EXPECT_EQ(text(delLastChar(sm).searchTerm), "l");
  EXPECT_TRUE(delLastChar(startSearchMode(Direction::Forward, im(U""))).searchTerm.empty());
  // Both ways of ending the search give the whole found line, the parts on either side of the
  // cursor joined, without the search term.
  EXPECT_EQ(text(saveSM(sm)), "cd x");
  EXPECT_EQ(Kiln::toUtf8(LS::toResult(sm)), "cd x");
  EXPECT_EQ(Kiln::toUtf8(directionName(Direction::Forward)), "i-search");
  EXPECT_EQ(Kiln::toUtf8(directionName(Direction::Reverse)), "reverse-i-search");
}

TEST(HistorySearch, PromptReplacesTheRequestPrompt) {
  SearchMode sm{gs(U"ls"), im(U"cd /tmp; ", U"ls -l"), Direction::Reverse};
  EXPECT_EQ(text(LS::beforeCursor(gs(U"prompt> "), sm)), "(reverse-i-search)`ls': cd /tmp; ");
  EXPECT_EQ(text(LS::afterCursor(sm)), "ls -l");
  // The direction affects just the label here; the term and the found line stay as they were.
  sm.direction = Direction::Forward;
  EXPECT_EQ(text(LS::beforeCursor(gs(U"> "), sm)), "(i-search)`ls': cd /tmp; ");
}

TEST(HistorySearch, TextForms) {
  const SearchMode sm{gs(U"l"), im(U"a", U"l"), Direction::Reverse};
  EXPECT_EQ(Kiln::show(sm), "SearchMode {searchTerm = [\"l\"], foundHistory = IMode [\"a\"] "
                            "[\"l\"], direction = Reverse}");
  EXPECT_EQ(Kiln::showsPrec(11, sm).front(), '(');
  // A bare name without fields takes no parentheses, even at the precedence that wraps the record
  // above.
  EXPECT_EQ(Kiln::showsPrec(11, Direction::Forward), "Forward");
}

TEST(HistorySearch, BackwardsTriesTheShownLineOnlyWhenAllowed) {
  const HistLog start = histLog(hist({U"ls -l", U"cd src", U"make"}));
  const SearchMode onCat{gs(U"f"), im(U"cat ", U"file"), Direction::Reverse};
  // With true the shown line is itself a candidate. Its f is already at the cursor, so the
  // position stays the same and no line moves in the log.
  const auto here = searchBackwards(true, onCat, start);
  ASSERT_TRUE(here);
  EXPECT_EQ(describe(here->first.foundHistory), "cat |file");
  EXPECT_EQ(describe(here->second), "ls -l,cd src,make | ");
  // Not allowed: the older lines are searched, and none holds 'f'.
  EXPECT_FALSE(searchBackwards(false, onCat, start));
  const SearchMode forC{gs(U"c"), im(U"", U"x"), Direction::Reverse};
  const auto older = searchBackwards(false, forC, start);
  ASSERT_TRUE(older);
  EXPECT_EQ(describe(older->first.foundHistory), "|cd src");
  // The shown x was pushed first, then ls -l, which holds no c. The match cd src is now the shown
  // line and is in neither stack.
  EXPECT_EQ(describe(older->second), "make | ls -l,x");
}

} // namespace

} // namespace HistoryLogTest
