// Undo and redo, step by step, in insert and command mode.
#include "CommandInterpreter.hpp"
#include "LineHelpers.hpp"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CommandUndoTest {

namespace {

using namespace System::Console::Pelorin::Command;
using LineHelpers::cm;
using LineHelpers::describe;
using LineHelpers::im;
using PelorinTest::interpret;
using System::Console::Pelorin::Command::Undo::commandRedo;
using System::Console::Pelorin::Command::Undo::commandUndo;
using System::Console::Pelorin::Command::Undo::runUndoT;
using System::Console::Pelorin::Command::Undo::saveForUndo;
using System::Console::Pelorin::Command::Undo::Undo;
using System::Console::Pelorin::LineState::ArgMode;
using System::Console::Pelorin::LineState::CommandMode;
using System::Console::Pelorin::LineState::InsertMode;
using System::Console::Pelorin::Monads::get;
using System::Console::Pelorin::Monads::put;
using Lines = std::vector<std::string>;

Lines describeAll(const Kiln::List<InsertMode> &xs) {
  Lines out;
  for (const InsertMode &x : xs)
    out.push_back(describe(x));
  return out;
}

struct UndoState {
  Lines past;
  Lines future;
};

UndoState undoState(Ctx c) {
  const Undo u = get<Undo>(c);
  return {describeAll(u.pastUndo), describeAll(u.futureRedo)};
}

TEST(CommandUndo, SavingTheEmptyLineAtTheStartChangesNothing) {
  runUndoT(Ctx{}, [](Ctx c) {
    auto r = interpret(saveForUndo(im(U"")), c, {});
    EXPECT_TRUE(r.effects.empty());
    EXPECT_EQ(undoState(c).past, Lines{"|"});
  });
}

TEST(CommandUndo, TheSequenceOfUndoAndRedo) {
  runUndoT(Ctx{}, [](Ctx c) {
    // A request that starts from the line "a": saved above the empty line.
    interpret(saveForUndo(im(U"a")), c, {});
    EXPECT_EQ(undoState(c).past, (Lines{"a|", "|"}));

    auto u1 = interpret(commandUndo(im(U"ab")), c, {}); // the line was edited to "ab"
    EXPECT_EQ(u1.effects, Lines{"LineChange a|"});
    EXPECT_EQ(undoState(c).past, Lines{"|"});
    EXPECT_EQ(undoState(c).future, Lines{"ab|"});

    auto u2 = interpret(commandUndo(*u1.result), c, {});
    EXPECT_EQ(u2.effects, Lines{"LineChange |"});
    EXPECT_TRUE(undoState(c).past.empty());
    EXPECT_EQ(undoState(c).future, (Lines{"a|", "ab|"}));

    auto u3 = interpret(commandUndo(*u2.result), c, {}); // nothing left: still drawn
    EXPECT_EQ(u3.effects, Lines{"LineChange |"});
    EXPECT_EQ(undoState(c).future, (Lines{"a|", "ab|"}));

    auto r1 = interpret(commandRedo(*u3.result), c, {});
    EXPECT_EQ(r1.effects, Lines{"LineChange a|"});
    EXPECT_EQ(undoState(c).past, Lines{"|"});
    EXPECT_EQ(undoState(c).future, Lines{"ab|"});

    auto r2 = interpret(commandRedo(*r1.result), c, {});
    auto r3 = interpret(commandRedo(*r2.result), c, {}); // nothing ahead: still drawn
    EXPECT_EQ(r3.effects, Lines{"LineChange ab|"});
    EXPECT_EQ(undoState(c).past, (Lines{"a|", "|"}));
    EXPECT_TRUE(undoState(c).future.empty());
  });
}

TEST(CommandUndo, ANewSnapshotEmptiesTheRedoList) {
  struct Row {
    InsertMode saved;
    Lines future;
  };
  const Row rows[] = {
      {im(U"a"), {"ab|"}}, // equal to the newest snapshot: redo survives
      {im(U"", U"a"), {}}, // only the cursor differs: a new snapshot
      {im(U"b"), {}},      // another line
  };
  for (const Row &row : rows) {
    runUndoT(Ctx{}, [&](Ctx c) {
      put(c, Undo{{im(U"a"), im(U"")}, {im(U"ab")}});
      interpret(saveForUndo(row.saved), c, {});
      EXPECT_EQ(undoState(c).future, row.future) << describe(row.saved);
    });
  }
}

TEST(CommandUndo, CommandModeLinesComeBackInCommandMode) {
  struct Row {
    InsertMode snapshot;
    std::string shown;
  };
  const Row rows[] = {
      {im(U"a", U"bc"), "a[b]c"}, // on the grapheme after the insert cursor
      {im(U"abc"), "ab[c]"},      // on the last grapheme when the cursor was at the end
      {im(U""), "CEmpty"},
  };
  for (const Row &row : rows) {
    runUndoT(Ctx{}, [&](Ctx c) {
      put(c, Undo{{row.snapshot}, {}});
      auto r = interpret(commandUndo(cm(U"x", U'y')), c, {});
      ASSERT_TRUE(r.result);
      EXPECT_EQ(describe(*r.result), row.shown);
      // The command-mode line went to the redo list in insert form.
      EXPECT_EQ(undoState(c).future, Lines{"x|y"});
    });
  }
}

TEST(CommandUndo, CountsAreNotSaved) {
  runUndoT(Ctx{}, [](Ctx c) {
    interpret(saveForUndo(ArgMode<InsertMode>{4, im(U"ab")}), c, {});
    EXPECT_EQ(undoState(c).past, (Lines{"ab|", "|"}));
    auto r = interpret(commandUndo(ArgMode<InsertMode>{4, im(U"abc")}), c, {});
    EXPECT_EQ(r.result->arg, 0);
    EXPECT_EQ(describe(r.result->argState), "ab|");
  });
}

} // namespace

} // namespace CommandUndoTest
