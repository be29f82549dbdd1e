// The vi edit mode through the real command loop in an input context's
// request, on the scripted terminal: the bell and the rest of a key block
// after an unbound key, the count display on the screen, the kill ring and
// the history of the input context, and a vi state that each request starts
// afresh.
#include "EditKit.hpp"

#include <System/Console/Pelorin/Completion.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ViKitTest {

namespace {

namespace C = System::Console::Pelorin::Completion;
using EditKit::Case;
using EditKit::Line;
using EditKit::Outcome;

Case viCase(std::vector<EditKit::Step> keys, Kiln::Text line = U"") {
  Case c;
  c.keys = std::move(keys);
  c.line = {std::move(line), U""};
  c.request = EditKit::viRequest();
  return c;
}

TEST(ViAtTheCommandLoop, UnboundKeysRingOnceAndDropTheirBlock) {
  struct Row {
    const char *name;
    std::vector<EditKit::Step> keys;
    const char *line;
    int bells;
  };
  const std::vector<Row> rows = {
      {"z in command mode", {"'abc' Esc", "z x x", "Enter"}, "abc", 1},
      {"meta-x in command mode", {"'abc' Esc", "meta-x x", "Enter"}, "abc", 1},
      {"PageUp in insert mode", {"'abc' PageUp x", "Enter"}, "abc", 1},
      {"Tab in command mode", {"'abc' Esc", "Tab x", "Enter"}, "abc", 1},
      // The count is dropped before the bell: the next x deletes one.
      {"a count before z", {"'abc' Esc", "3 z x", "x Enter"}, "ab", 1},
      {"Backspace ends replace mode", {"'abc' Esc h R x Backspace x", "Enter"}, "axc", 1},
      // Keys that cancel a pending operator or count ring nothing.
      {"d then Enter", {"'abc' Esc d Enter"}, "abc", 0},
      {"c then Esc", {"'abc' Esc 2 c Esc x Enter"}, "ab", 0},
      {"r then Esc", {"'abc' Esc r Esc Enter"}, "abc", 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = EditKit::run(viCase(row.keys));
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.lines, std::vector<Line>{Kiln::Text(Kiln::fromUtf8(row.line))});
    EXPECT_EQ(o.bells, row.bells);
  }
}

TEST(ViAtTheCommandLoop, RepeatWithNothingRecordedRingsNoBell) {
  const Outcome o = EditKit::run(viCase({"Esc . Enter"}, U"abc"));
  EXPECT_EQ(o.lines, std::vector<Line>{Kiln::Text(U"abc")});
  EXPECT_EQ(o.bells, 0);
}

TEST(ViAtTheCommandLoop, EachRequestStartsWithAFreshState) {
  // Within one request '.' repeats the x ...
  EXPECT_EQ(EditKit::run(viCase({"Esc 0 x . Enter"}, U"abcd")).lines,
            std::vector<Line>{Kiln::Text(U"cd")});
  // ... but not in the next one, nor the search text.
  Case c = viCase({"Esc 0 x Enter", "Esc 0 . Enter"}, U"abcd");
  c.requests = 2;
  EXPECT_EQ(EditKit::run(c).lines, (std::vector<Line>{Kiln::Text(U"bcd"), Kiln::Text(U"abcd")}));

  Case s = viCase({"Esc / 'b' Enter Enter", "Esc n Enter"});
  s.history = {U"xy", U"ab"};
  s.requests = 2;
  const Outcome o = EditKit::run(s);
  // The second request's 'n' searches with an empty text, not "b": the
  // newest line.
  EXPECT_EQ(o.lines, (std::vector<Line>{Kiln::Text(U"ab"), Kiln::Text(U"xy")}));
}

TEST(ViAtTheCommandLoop, TheScreenShowsCountsAndTheSearchEntry) {
  const Outcome count = EditKit::run(viCase({"'abc' Esc 1 2"}));
  EXPECT_FALSE(count.finished);
  EXPECT_EQ(count.screen, std::vector<std::string>{"(arg: 12) abc"});
  EXPECT_EQ(count.col, 12);

  const Outcome search = EditKit::run(viCase({"'abc' Esc / 'fo' Left"}));
  EXPECT_EQ(search.screen, std::vector<std::string>{"> /fo"});
  EXPECT_EQ(search.col, 4);

  // A long line in command mode: the cursor on the last grapheme.
  const Outcome wrapped = EditKit::run(viCase({EditKit::typed(std::string(85, 'x')), "Esc"}));
  EXPECT_EQ(wrapped.screen,
            (std::vector<std::string>{"> " + std::string(78, 'x'), std::string(7, 'x')}));
  EXPECT_EQ(wrapped.row, 1);
  EXPECT_EQ(wrapped.col, 6);
}

TEST(ViAtTheCommandLoop, KillRingHistoryAndEndOfInput) {
  Case paste = viCase({"Esc p Enter"});
  paste.killRing = {U"xy"};
  EXPECT_EQ(EditKit::run(paste).lines, std::vector<Line>{Kiln::Text(U"xy")});

  const Outcome killed = EditKit::run(viCase({"'ab cd' Esc b D Esc Enter"}));
  EXPECT_EQ(killed.killRing, std::vector<std::string>{"cd"});

  Case recall = viCase({"Esc k k Enter"});
  recall.history = {U"one", U"two"};
  EXPECT_EQ(EditKit::run(recall).lines, std::vector<Line>{Kiln::Text(U"two")});

  EXPECT_EQ(EditKit::run(viCase({"ctrl-d"})).lines, std::vector<Line>{std::nullopt});
  EXPECT_EQ(EditKit::run(viCase({"Esc ctrl-d"})).lines, std::vector<Line>{std::nullopt});
  EXPECT_EQ(EditKit::run(viCase({"Esc 0 ctrl-d"}, U"abc")).lines,
            std::vector<Line>{Kiln::Text(U"abc")});
}

TEST(ViAtTheCommandLoop, TabCompletesInInsertMode) {
  Case c = viCase({"'fo' Tab Enter"});
  c.complete = C::completeWord(std::nullopt, U" ", [](Kiln::TextView w) {
    std::vector<C::Completion> cs;
    if (Kiln::Text(U"foo").starts_with(w))
      cs.push_back(C::simpleCompletion(U"foo"));
    return cs;
  });
  EXPECT_EQ(EditKit::run(c).lines, std::vector<Line>{Kiln::Text(U"foo ")});
}

} // namespace

} // namespace ViKitTest
