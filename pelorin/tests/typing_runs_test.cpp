// Runs of typed keys used up in one step: the command loop hands the keys
// that wait to a map that answers for several at once, and the outcome is
// the same as when the same keys arrive one event each (where no run can
// form). Compared: the lines, the line and cursor drawn, the screen, the
// bells, the kill ring, the undo lists and the keys handed back. (Scripts
// whose outcome depends on the events by design, such as a bell dropping
// the rest of its event, are left out.)
#include "EditKit.hpp"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Emacs.hpp>

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TypingRunsTest {

namespace {

namespace Cmd = System::Console::Pelorin::Command;
namespace Emacs = System::Console::Pelorin::Emacs;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
using EditKit::Case;
using EditKit::Line;
using EditKit::Outcome;
using LS::InsertMode;

// The same keys, one event each.
std::vector<EditKit::Step> oneKeyPerEvent(const std::vector<std::string> &blocks) {
  std::vector<EditKit::Step> steps;
  for (const std::string &b : blocks)
    for (const K::Key &k : EditKit::parseKeys(b))
      steps.emplace_back(std::vector<K::Key>{k});
  return steps;
}

void expectSameOutcome(const Outcome &together, const Outcome &apart) {
  EXPECT_EQ(together.lines, apart.lines);
  EXPECT_EQ(together.finished, apart.finished);
  EXPECT_EQ(together.shown(), apart.shown());
  EXPECT_EQ(together.screen, apart.screen);
  EXPECT_EQ(together.row, apart.row);
  EXPECT_EQ(together.col, apart.col);
  EXPECT_EQ(together.bells, apart.bells);
  EXPECT_EQ(together.killRing, apart.killRing);
  EXPECT_EQ(together.pastUndo, apart.pastUndo);
  EXPECT_EQ(together.futureRedo, apart.futureRedo);
  EXPECT_EQ(together.unused, apart.unused);
}

struct Row {
  const char *name;
  std::vector<std::string> blocks; // each block one event
  std::pair<Kiln::Text, Kiln::Text> line = {};
  std::vector<Kiln::Text> killRing = {};
  std::vector<Kiln::Text> history = {};
};

void checkRows(const std::vector<Row> &rows, const EditKit::Request &request) {
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Case c;
    c.line = row.line;
    c.killRing = row.killRing;
    c.history = row.history;
    c.request = request;
    c.keys.assign(row.blocks.begin(), row.blocks.end());
    const Outcome together = EditKit::run(c);
    c.keys = oneKeyPerEvent(row.blocks);
    const Outcome apart = EditKit::run(c);
    expectSameOutcome(together, apart);
  }
}

TEST(TypingRuns, EmacsKeysTogetherEditAsKeysApart) {
  const std::vector<Row> rows = {
      {"a plain run", {"'hello, world' Enter"}},
      {"a run that is not finished", {"'abc def'"}},
      {"a run broken by bound keys", {"'abc' ctrl-b 'de' ctrl-a 'x' End 'yz' Enter"}},
      {"runs in the middle of a line", {"'XY' Right 'Z' meta-f 'W' Enter"}, {U"ab", U"cd ef"}},
      {"a combining mark joins the grapheme before it", {"'e\xcc\x81x\xcc\x81\xcc\x82' Enter"}},
      {"a combining mark first on an empty line",
       {"'\xcc\x81"
        "ab' Enter"}},
      {"wide characters",
       {"'\xe6\xbc\xa2\xe5\xad\x97"
        "ab\xe6\xbc\xa2' ctrl-b 'c' Enter"}},
      {"a run after the prefix ctrl-x", {"'ab' ctrl-x 'cd' ctrl-x ctrl-u 'ef' Enter"}},
      {"a run after ctrl-x ctrl-u", {"'ab' ctrl-w ctrl-x ctrl-u 'cd' ctrl-_ 'ef' Enter"}},
      {"a run in the delete state", {"'abcd' ctrl-a ctrl-d ctrl-d 'xy' ctrl-d Enter"}},
      {"kills, pastes and rotation between runs",
       {"'one two' ctrl-w 'three' meta-Backspace 'x' ctrl-y meta-y 'yz' ctrl-_ 'w' Enter"},
       {},
       {U"old"}},
      {"a run over a wrapped line", {"'" + std::string(100, 'x') + "' ctrl-a 'yy' Enter"}},
  };
  checkRows(rows, EditKit::emacsRequest());
}

// Characters typed one event each, at the end of the line, are drawn
// alone (Term::drawTyped): the screen and cursor are those of the same
// line drawn from nothing, across the right margin, with wide characters
// and marks, after an undo, around a paste and after a deletion.
TEST(TypingRuns, CharactersTypedOneByOneLeaveTheScreenOfTheWholeLine) {
  struct Row {
    const char *name;
    std::vector<std::string> apart;    // each key one event
    std::vector<std::string> together; // then this block, one event
    std::vector<std::string> after;    // then these keys apart again
    int typedAtLeast;                  // of the keys drawn alone
  };
  const std::string kanji = "\xe6\xbc\xa2";
  std::string wide = "'a";
  for (int i = 0; i < 45; ++i)
    wide += kanji;
  wide += "'";
  const std::vector<Row> rows = {
      {"past the right margin", {"'" + std::string(170, 'x') + "'"}, {}, {}, 160},
      {"wide characters, one of them past the last column", {wide}, {}, {}, 40},
      {"a mark typed after a letter", {"'abe\xcc\x81'"}, {}, {"'cd'"}, 4},
      {"undo after typing", {"'abc def' ctrl-_"}, {}, {"'gh'"}, 8},
      {"a paste after typing", {"'ab'"}, {"'" + std::string(90, 'p') + "'"}, {"'cd'"}, 4},
      {"typing after a deletion", {"'abcdef' Backspace Backspace Backspace 'xy'"}, {}, {}, 7},
      {"typing over the margin after a paste",
       {},
       {"'" + std::string(76, 'p') + "'"},
       {"'abcd'"},
       3},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Case c;
    c.keys = oneKeyPerEvent(row.apart);
    c.keys.insert(c.keys.end(), row.together.begin(), row.together.end());
    const std::vector<EditKit::Step> after = oneKeyPerEvent(row.after);
    c.keys.insert(c.keys.end(), after.begin(), after.end());
    const Outcome typed = EditKit::run(c);
    EXPECT_GE(typed.typedDrawn, row.typedAtLeast);
    ASSERT_EQ(typed.before.substr(0, 2), "> ");
    Case fresh;
    fresh.line = {Kiln::fromUtf8(typed.before.substr(2)), Kiln::fromUtf8(typed.after)};
    const Outcome drawn = EditKit::run(fresh);
    EXPECT_EQ(typed.shown(), drawn.shown());
    EXPECT_EQ(typed.screen, drawn.screen);
    EXPECT_EQ(typed.row, drawn.row);
    EXPECT_EQ(typed.col, drawn.col);
  }
}

TEST(TypingRuns, ViKeysTogetherEditAsKeysApart) {
  const std::vector<Row> rows = {
      {"a plain run", {"'hello' Enter"}},
      {"a run replayed by '.'", {"'abc' Esc 0 . . Enter"}},
      {"a run replayed with a count", {"'xy' Esc 3 . Enter"}},
      {"a count before the insert command", {"'ab' Esc 2 i 'cd' Esc Enter"}},
      {"a count typed as characters in insert mode", {"'12' Esc a '34' Esc 0 . Enter"}},
      {"runs around undo", {"'ab' Esc a 'cd' Esc u a 'ef' Esc u ctrl-r Enter"}},
      {"a run broken by Left and ctrl-w", {"'abc def' Left 'X' ctrl-w 'yz' Enter"}},
      {"replace mode takes keys one at a time", {"'abcd' Esc 0 R 'xyz' Esc Enter"}},
      {"a run after an operator", {"'abc def' Esc 0 c w 'xyz' Esc . Enter"}},
      {"a search typed as a run", {"'abc' Esc / 'zz' Enter A 'q' Enter"}, {}, {}, {U"xzzx"}},
      {"combining marks and wide characters", {"'e\xcc\x81\xe6\xbc\xa2x' Esc 0 . Enter"}},
  };
  checkRows(rows, EditKit::viRequest());
}

// A typing loop whose map counts the entries it makes: every plain character
// inserts itself and waits in the loop again; Enter finishes.
struct Made {
  int single = 0;
  int runs = 0;
};

Cmd::Command<InsertMode, Line> typingLoop(const std::shared_ptr<Made> &made);

Cmd::KeyCommand<InsertMode, Line> typingMap(const std::shared_ptr<Made> &made) {
  using C = Cmd::Command<InsertMode, Line>;
  return Cmd::choiceCmd<C>(
      {Cmd::bindKey(K::simpleChar(U'\n'), C(Cmd::finish<InsertMode>)),
       Cmd::useChars(
           [made](char32_t c) {
             ++made->single;
             return C([made, c](const InsertMode &s) {
               return Cmd::bindCmd(Cmd::setState(LS::insertChar(c, s)), typingLoop(made));
             });
           },
           [made](Kiln::Text cs) {
             ++made->runs;
             return C([made, cs](const InsertMode &s) {
               return Cmd::bindCmd(Cmd::setState(LS::insertTyped(cs, s)), typingLoop(made));
             });
           })});
}

Cmd::Command<InsertMode, Line> typingLoop(const std::shared_ptr<Made> &made) {
  return Cmd::keyCommand(typingMap(made));
}

TEST(TypingRuns, TheLoopUsesUpARunOfWaitingKeysInOneStep) {
  struct Expect {
    const char *name;
    std::vector<EditKit::Step> keys;
    const char32_t *line;
    int single, runs;
  };
  const std::vector<Expect> rows = {
      {"one event", {"'abcd' Enter"}, U"abcd", 0, 1},
      {"one key per event", {"a", "b", "c", "d", "Enter"}, U"abcd", 4, 0},
      {"a lone key before a run", {"a", "'bcd' Enter"}, U"abcd", 1, 1},
      {"a run of two", {"'ab' Enter"}, U"ab", 0, 1},
      // Enter is bound before the characters: a run stops at it, and the
      // next request's keys form a run of their own.
      {"two requests in one event", {"'ab' Enter 'cde' Enter"}, nullptr, 0, 2},
  };
  for (const Expect &row : rows) {
    SCOPED_TRACE(row.name);
    const auto made = std::make_shared<Made>();
    Case c;
    c.keys = row.keys;
    c.request = EditKit::keyMapRequest(typingMap(made));
    if (!row.line)
      c.requests = 2;
    const Outcome o = EditKit::run(c);
    if (row.line)
      EXPECT_EQ(o.lines, std::vector<Line>{Kiln::Text(row.line)});
    else
      EXPECT_EQ(o.lines, (std::vector<Line>{Kiln::Text(U"ab"), Kiln::Text(U"cde")}));
    EXPECT_EQ(made->single, row.single);
    EXPECT_EQ(made->runs, row.runs);
  }
}

// How many of the keys of block m answers for as one run (0: none).
template <class T> int runLength(const Cmd::KeyMap<T> &m, const std::string &block) {
  const std::vector<K::Key> ks = EditKit::parseKeys(block);
  const auto r = m.lookupRun(K::KeyBlock(ks).chars(0));
  return r ? static_cast<int>(r->count) : 0;
}

TEST(TypingRuns, MapsAnswerForRunsOnlyWhereKeysApartWouldGiveTheSame) {
  using C = Cmd::Command<InsertMode, InsertMode>;
  const C same([](const InsertMode &s) { return Cmd::pure(s); });
  const auto chars =
      Cmd::useChars([same](char32_t) { return same; }, [same](const Kiln::Text &) { return same; });
  EXPECT_EQ(runLength(chars, "'abc'"), 3);
  EXPECT_EQ(runLength(chars, "'ab' ctrl-b 'cd'"), 2);
  EXPECT_EQ(runLength(chars, "a ctrl-b 'cd'"), 0) << "a run is two keys or more";
  EXPECT_EQ(runLength(chars, "ctrl-b 'cd'"), 0);
  EXPECT_EQ(runLength(chars, "meta-a 'bc'"), 0);

  // A map before the characters that binds the first key takes it alone.
  const auto shadowed = Cmd::choiceCmd<C>({Cmd::bindKey(K::simpleChar(U'a'), same), chars});
  EXPECT_EQ(runLength(shadowed, "'abc'"), 0);
  EXPECT_EQ(runLength(shadowed, "'bcd'"), 3);

  // Commands after the entries keep runs; a general fmap or doBefore, which
  // may use keys before the entry runs, drops them.
  EXPECT_EQ(runLength(Cmd::andThen(chars, same), "'abc'"), 3);
  EXPECT_EQ(runLength(Cmd::deferKeyMap<C>([chars] { return chars; }), "'abc'"), 3);
  EXPECT_FALSE(Cmd::fmap([](const C &c) { return c; }, chars).hasRuns());
  EXPECT_FALSE(Cmd::doBefore(same, chars).hasRuns());
  EXPECT_FALSE(Cmd::useChar([same](char32_t) { return same; }).hasRuns());
}

TEST(TypingRuns, EmacsAnswersForTypedRunsAlsoInTheDeleteState) {
  EXPECT_EQ(runLength(Emacs::emacsCommands(), "'abc' ctrl-b"), 3);
  EXPECT_EQ(runLength(Emacs::emacsCommands(), "Tab 'abc'"), 0);
  EXPECT_EQ(runLength(Emacs::justDelete(), "'ab' Enter"), 2);
  EXPECT_EQ(runLength(Emacs::justDelete(), "ctrl-d 'ab'"), 0);
}

} // namespace

} // namespace TypingRunsTest
