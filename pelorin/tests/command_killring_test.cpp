// The kill ring, and the kill, copy and paste commands with their effects on
// the line, the ring and the undo history.
#include "CommandInterpreter.hpp"
#include "LineHelpers.hpp"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace CommandKillringTest {

namespace {

using namespace System::Console::Pelorin::Command;
namespace KR = System::Console::Pelorin::Command::KillRing;
using KR::applyArgHelper;
using KR::applyHelper;
using KR::copyFromArgHelper;
using KR::deleteFromDiff_;
using KR::emptyStack;
using KR::killAll;
using KR::killFromArgHelper;
using KR::killFromHelper;
using KR::KillRing;
using KR::pasteCommand;
using KR::peek;
using KR::push;
using KR::rotate;
using KR::runKillRing;
using KR::SimpleMove;
using KR::Stack;
using System::Console::Pelorin::Command::Undo::runUndoT;
using System::Console::Pelorin::LineState::ArgMode;
using System::Console::Pelorin::LineState::CommandMode;
using System::Console::Pelorin::LineState::InsertMode;
using System::Console::Pelorin::Monads::get;
using System::Console::Pelorin::Monads::put;
namespace LS = System::Console::Pelorin::LineState;
using LineHelpers::cm;
using LineHelpers::describe;
using LineHelpers::gs;
using LineHelpers::im;
using PelorinTest::interpret;
using Lines = std::vector<std::string>;
using UndoT = System::Console::Pelorin::Command::Undo::Undo;

// The ring's entries from the top.
Lines entries(const KillRing &r) {
  // Reads the ring without changing the one in the context: rotate returns a new stack, so only
  // the local copy st moves on. Each round takes the top entry and then rotates the next one up.
  Lines out;
  KillRing st = r;
  // The number of entries is fixed before the loop, because a rotating ring never runs out. With
  // an empty ring it is 0, so the body, which dereferences peek, does not run.
  for (std::size_t n = st.front.size() + st.back.size(); n > 0; --n) {
    out.push_back(LineHelpers::text(*peek(st)));
    st = rotate(st);
  }
  return out;
}

Lines past(Ctx c) {
  // Lists the saved lines newest first. A fresh history already holds one empty line, which is why
  // the expectations in these tests end in "|".
  Lines out;
  for (const InsertMode &s : get<UndoT>(c).pastUndo)
    out.push_back(describe(s));
  return out;
}

// Runs body in a context with a fresh kill ring and undo history.
template <class F> void withRingAndUndo(F body) {
  // The ring is the outer layer and the history the inner one. The body gets the inner context,
  // and get finds both the KillRing and the Undo state through it.
  runKillRing(Ctx{}, [&](Ctx k) { runUndoT(k, body); });
}

TEST(KillRingStack, PushPeekRotate) {
  using St = Stack<char32_t>;
  // An empty stack has no top, and rotating it must leave it empty instead of failing.
  EXPECT_FALSE(peek(emptyStack<char32_t>()));
  EXPECT_TRUE(peek(rotate(emptyStack<char32_t>())) == std::nullopt);
  EXPECT_EQ(peek(push(U'x', St{})), U'x');
  const St one = push(U'x', St{});
  // With a single entry, rotation brings the same entry back to the top, however often it is
  // repeated.
  EXPECT_EQ(peek(rotate(one)), U'x');
  EXPECT_EQ(peek(rotate(rotate(one))), U'x');

  // Pushed in the order a, b, c, so c is on top. The rotations show b, then a, and the third one
  // comes round to c again.
  const St abc = push(U'c', push(U'b', push(U'a', St{})));
  const St r1 = rotate(abc);
  const St r2 = rotate(r1);
  const St r3 = rotate(r2);
  EXPECT_EQ(peek(r1), U'b');
  EXPECT_EQ(peek(r2), U'a');
  EXPECT_EQ(peek(r3), U'c');
}

TEST(KillRingStack, TextForm) {
  // Built from its two lists directly, front and then back, since the text form shows how the
  // entries are split between them and not just their order.
  const Stack<char32_t> st{{U'a'}, {U'b', U'c'}};
  EXPECT_EQ(Kiln::show(st), "Stack ['a'] ['b','c']");
  // Precedence 11 is that of a constructor argument, so the form gains parentheses there, while
  // the plain show has none.
  EXPECT_EQ(Kiln::showsPrec(11, st), "(Stack ['a'] ['b','c'])");
  EXPECT_EQ(Kiln::show(emptyStack<Kiln::Text>()), "Stack [] []");
}

TEST(KillRingHelpers, WhatAKillRemoves) {
  // A kill is described by a motion: what lies between the cursor before and after it is removed.
  // The motions here are pure functions on the line, so no context is needed.
  const auto toStart = SimpleMove{[](const InsertMode &s) { return LS::moveToStart(s); }};
  const auto right = SimpleMove{[](const InsertMode &s) { return LS::goRight(s); }};
  struct Row {
    const char *name;
    // The removed graphemes come first and the line that is left second.
    std::pair<LS::GraphemeList, InsertMode> got;
    std::string killed;
    std::string rest;
  };
  // A count repeats the motion before the difference is taken: 2 steps right from |abcd remove
  // "ab" as one piece. A count of 0 still moves once and removes "a" from |ab. Equal lines on both
  // sides of the difference remove nothing and keep the cursor where it was.
  const Row rows[] = {
      {"killAll", applyHelper(killAll(), im(U"a", U"b")), "ab", "|"},
      {"to start", applyHelper(toStart, im(U"ab", U"cd")), "ab", "|cd"},
      {"right twice", applyArgHelper(right, ArgMode<InsertMode>{2, im(U"", U"abcd")}), "ab", "|cd"},
      {"right, count 3", applyArgHelper(right, ArgMode<InsertMode>{3, im(U"", U"abcde")}), "abc",
       "|de"},
      {"right, count 0", applyArgHelper(right, ArgMode<InsertMode>{0, im(U"", U"ab")}), "a", "|b"},
      {"killAll ignores the count",
       applyArgHelper(killAll(), ArgMode<InsertMode>{3, im(U"a", U"b")}), "ab", "|"},
      {"no motion", deleteFromDiff_(im(U"ab", U"c"), im(U"ab", U"c")), "", "ab|c"},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(LineHelpers::text(r.got.first), r.killed) << r.name;
    EXPECT_EQ(describe(r.got.second), r.rest) << r.name;
  }
}

TEST(KillRingCommands, KillAtTheEndPushesAnEmptyEntry) {
  withRingAndUndo([](Ctx c) {
    const auto toEnd = SimpleMove{[](const InsertMode &s) { return LS::moveToEnd(s); }};
    // The cursor is already at the end, so the motion covers nothing. The command still runs in
    // full: it saves the line, pushes and redraws.
    auto r = interpret(killFromHelper<InsertMode>(toEnd)(im(U"ab")), c, {});
    EXPECT_EQ(r.effects, Lines{"LineChange ab|"});
    // One entry with no text, which is different from an empty ring.
    EXPECT_EQ(entries(get<KillRing>(c)), Lines{""});
    EXPECT_EQ(past(c), (Lines{"ab|", "|"}));
  });
}

TEST(KillRingCommands, KillsStackUpAndPasteGivesTheNewest) {
  withRingAndUndo([](Ctx c) {
    const auto toStart = SimpleMove{[](const InsertMode &s) { return LS::moveToStart(s); }};
    // From ab|cd the motion to the start removes "ab" and leaves |cd.
    auto k1 = interpret(killFromHelper<InsertMode>(toStart)(im(U"ab", U"cd")), c, {});
    EXPECT_EQ(k1.effects, Lines{"LineChange |cd"});
    // Starts from the line the first kill returned, in the same context, so "cd" lands above "ab"
    // in the ring.
    auto k2 = interpret(killFromHelper<InsertMode>(killAll())(*k1.result), c, {});
    EXPECT_EQ(k2.effects, Lines{"LineChange |"});
    EXPECT_EQ(entries(get<KillRing>(c)), (Lines{"cd", "ab"}));
    // Each kill saved the line as it stood before the kill: ab|cd for the first and |cd for the
    // second, above the initial empty line.
    EXPECT_EQ(past(c), (Lines{"|cd", "ab|cd", "|"}));

    const auto paste = pasteCommand<InsertMode>(LS::insertGraphemes);
    // Takes the top entry "cd" and inserts it at the cursor of x|. The line is a new one, so only
    // the ring and the history carry over from the kills.
    auto p1 = interpret(paste(ArgMode<InsertMode>{1, im(U"x")}), c, {});
    EXPECT_EQ(p1.effects, Lines{"LineChange xcd|"});
    auto p2 = interpret(paste(ArgMode<InsertMode>{1, *p1.result}), c, {});
    EXPECT_EQ(describe(*p2.result), "xcdcd|"); // the same entry again
    // Pasting neither removes nor rotates entries, so the ring is as the kills left it.
    EXPECT_EQ(entries(get<KillRing>(c)), (Lines{"cd", "ab"}));
    EXPECT_EQ(past(c), (Lines{"xcd|", "x|", "|cd", "ab|cd", "|"}));
  });
}

TEST(KillRingCommands, KillWithACount) {
  withRingAndUndo([](Ctx c) {
    const auto right = SimpleMove{[](const InsertMode &s) { return LS::goRight(s); }};
    // Three steps right from |abcde cover "abc", which goes into the ring as one entry and not as
    // three.
    auto r = interpret(
        killFromArgHelper<InsertMode>(right)(ArgMode<InsertMode>{3, im(U"", U"abcde")}), c, {});
    EXPECT_EQ(r.effects, Lines{"LineChange |de"}); // the count prompt is gone
    EXPECT_EQ(entries(get<KillRing>(c)), Lines{"abc"});
    EXPECT_EQ(past(c), (Lines{"|abcde", "|"})); // saved without the count

    // The count has no effect with killAll: the text on both sides of the cursor goes, and "xy" is
    // pushed above the "abc" of the first kill.
    auto all = interpret(
        killFromArgHelper<InsertMode>(killAll())(ArgMode<InsertMode>{3, im(U"x", U"y")}), c, {});
    EXPECT_EQ(describe(*all.result), "|");
    EXPECT_EQ(entries(get<KillRing>(c)), (Lines{"xy", "abc"}));
  });
}

TEST(KillRingCommands, CopyLeavesTheLineAndTheUndoHistory) {
  withRingAndUndo([](Ctx c) {
    const auto left = SimpleMove{[](const InsertMode &s) { return LS::goLeft(s); }};
    // Two steps left from abc|d pass over "bc". Only the ring receives the difference; the line
    // that comes back has its cursor at the old place.
    auto r = interpret(
        copyFromArgHelper<InsertMode>(left)(ArgMode<InsertMode>{2, im(U"abc", U"d")}), c, {});
    // The line is redrawn although its text is the same.
    EXPECT_EQ(r.effects, Lines{"LineChange abc|d"});
    EXPECT_EQ(describe(*r.result), "abc|d");
    EXPECT_EQ(entries(get<KillRing>(c)), Lines{"bc"});
    // Only the initial entry is there, so a copy adds no undo step.
    EXPECT_EQ(past(c), Lines{"|"});
  });
}

TEST(KillRingCommands, PasteOnAnEmptyRingDoesNothing) {
  withRingAndUndo([](Ctx c) {
    // With nothing to paste, the count of 3 is dropped and the line comes back with no redraw and
    // no undo entry.
    auto r = interpret(
        pasteCommand<InsertMode>(LS::insertGraphemes)(ArgMode<InsertMode>{3, im(U"ab")}), c, {});
    EXPECT_TRUE(r.effects.empty());
    EXPECT_EQ(describe(*r.result), "ab|");
    EXPECT_TRUE(entries(get<KillRing>(c)).empty());
    EXPECT_EQ(past(c), Lines{"|"});
  });
}

TEST(KillRingCommands, PasteCounts) {
  struct Row {
    std::int64_t count;
    std::string line;
  };
  // A count below 1 pastes once, just as 1 does: 0 and -2 both give abxy|, while 3 gives three
  // copies.
  for (const Row &row : {Row{3, "abxyxyxy|"}, Row{1, "abxy|"}, Row{0, "abxy|"}, Row{-2, "abxy|"}}) {
    withRingAndUndo([&](Ctx c) {
      // Puts the entry into the ring directly, so that no kill adds a redraw or an undo step of
      // its own.
      put(c, push(gs(U"xy"), emptyStack<LS::GraphemeList>()));
      auto r = interpret(
          pasteCommand<InsertMode>(LS::insertGraphemes)(ArgMode<InsertMode>{row.count, im(U"ab")}),
          c, {});
      EXPECT_EQ(describe(*r.result), row.line) << row.count;
      // One redraw for the whole paste, also when three copies go in.
      EXPECT_EQ(r.effects.size(), 1u);
    });
  }
}

TEST(KillRingCommands, PasteInCommandMode) {
  struct Row {
    CommandMode (*insert)(const LS::GraphemeList &, const CommandMode &);
    std::string line;
  };
  // Each copy starts from the cursor the last one left. Pasting after: a[b] becomes abx[y], then
  // abxyx[y]. Pasting before: a[b] becomes ax[y]b, and the second copy goes in front of that y,
  // giving axx[y]yb.
  const Row rows[] = {
      {LS::pasteGraphemesAfter, "abxyx[y]"},  // the copies follow the cursor grapheme
      {LS::pasteGraphemesBefore, "axx[y]yb"}, // each copy before the grapheme left by the last
  };
  for (const Row &row : rows) {
    withRingAndUndo([&](Ctx c) {
      put(c, push(gs(U"xy"), emptyStack<LS::GraphemeList>()));
      auto r = interpret(
          pasteCommand<CommandMode>(row.insert)(ArgMode<CommandMode>{2, cm(U"a", U'b')}), c, {});
      EXPECT_EQ(describe(*r.result), row.line);
      // The history keeps insert mode lines, so a command mode line with its cursor on b is saved
      // as a|b.
      EXPECT_EQ(past(c), (Lines{"a|b", "|"}));
    });
  }
}

TEST(KillRingCommands, KillFromCommandModeToInsertMode) {
  withRingAndUndo([](Ctx c) {
    const auto toEnd = SimpleMove{[](const InsertMode &s) { return LS::moveToEnd(s); }};
    // The grapheme under the command mode cursor counts as text after the cursor: the motion
    // starts from a|bc, so "bc" is killed, b included.
    auto r = interpret(killFromHelper<CommandMode, InsertMode>(toEnd)(cm(U"a", U'b', U"c")), c, {});
    EXPECT_EQ(describe(*r.result), "a|");
    EXPECT_EQ(entries(get<KillRing>(c)), Lines{"bc"});
  });
}

TEST(KillRingCommands, TheRingOutlivesAnAbandonedRequest) {
  runKillRing(Ctx{}, [](Ctx k) {
    // The exception leaves the inner undo layer but is caught inside the outer ring layer, so the
    // context k remains usable afterwards.
    EXPECT_THROW(runUndoT(k,
                          [](Ctx c) {
                            interpret(killFromHelper<InsertMode>(killAll())(im(U"gone")), c, {});
                            throw std::runtime_error("request abandoned");
                          }),
                 std::runtime_error);
    // A second request on the same k: it sees the entry killed before the throw, but gets a new
    // history.
    runUndoT(k, [](Ctx c) {
      EXPECT_EQ(entries(get<KillRing>(c)), Lines{"gone"});
      EXPECT_EQ(past(c), Lines{"|"}); // the undo history was the request's own
    });
  });
}

} // namespace

} // namespace CommandKillringTest
