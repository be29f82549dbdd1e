// The usual shapes of commands, written as an edit mode writes them: single
// bindings, sets of bindings, a loop that finishes on Enter, an optional key,
// undo and the kill ring in the context.
#include "CommandInterpreter.hpp"
#include "LineHelpers.hpp"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace CommandShapeTest {

namespace {

using namespace System::Console::Pelorin::Command;
using namespace System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace KR = System::Console::Pelorin::Command::KillRing;
namespace UN = System::Console::Pelorin::Command::Undo;
using LS::InsertMode;
using PelorinTest::charKeys;
using PelorinTest::interpret;
using Lines = std::vector<std::string>;
using Line = std::optional<Kiln::Text>;

using Edit = KeyCommand<InsertMode, InsertMode>;

// An edit that saves the line for undo first.
Command<InsertMode, InsertMode> undoable(InsertMode (*f)(const InsertMode &)) {
  // The order matters: the save has to see the line before f changes it, and it hands that line on
  // to the change. The other way round, undo would give back the edited line.
  return seqCmd(Command(UN::saveForUndo<InsertMode>), change<InsertMode>(f));
}

// A small emacs-like mode.
KeyCommand<InsertMode, Line> editor() {
  // The bindings that return to the loop. They share one result type, the new line, so a single
  // andThen can continue after whichever of them matched. The character binding comes first but
  // takes only plain printable characters, so the control keys still reach the maps below it.
  const Edit edits = choiceCmd({
      doBefore(Command(UN::saveForUndo<InsertMode>), changeFromChar(LS::insertChar)),
      bindKey(simpleKey(LeftKey), change<InsertMode>(LS::goLeft)),
      bindKey(simpleKey(RightKey), change<InsertMode>(LS::goRight)),
      bindKey(ctrlChar(U'a'), change<InsertMode>(LS::moveToStart)),
      bindKey(simpleKey(Backspace), undoable(LS::deletePrev)),
      bindKey(ctrlChar(U'k'), KR::killFromHelper<InsertMode>(KR::SimpleMove{
                                  [](const InsertMode &s) { return LS::moveToEnd(s); }})),
      bindKey(
          ctrlChar(U'y'), Command<InsertMode, InsertMode>([](const InsertMode &s) {
            // pasteCommand works on a line with a count, so the plain line is wrapped with a count
            // of 1.
            return KR::pasteCommand<InsertMode>(LS::insertGraphemes)(LS::ArgMode<InsertMode>{1, s});
          })),
      bindKey(ctrlChar(U'_'), UN::commandUndo<InsertMode>),
      // ctrl-x, then optionally ctrl-x again: moves to the start.
      bindKey(ctrlChar(U'x'), tryCmd(bindKey(ctrlChar(U'x'), change<InsertMode>(LS::moveToStart)))),
  });
  // The bindings that end the loop. They return a Line instead of an InsertMode, so they cannot be
  // part of edits. Enter gives the text, and ctrl-d gives no line, whatever has been typed.
  const KeyCommand<InsertMode, Line> done = choiceCmd({
      bindKey(simpleChar(U'\n'), finish<InsertMode>),
      bindKey(ctrlChar(U'd'), failCmd<Kiln::Text, InsertMode>),
  });
  // The maps are captured by value because the returned map is used after this function has ended.
  return fixKeyMap<Command<InsertMode, Line>>(
      [edits, done](const KeyCommand<InsertMode, Line> &self) {
        // Each edit is followed by a read of the next key with the same map; the bindings in done
        // lead to no further read, which is what stops the loop.
        return choiceCmd({done, andThen(edits, keyCommand(self))});
      });
}

struct Row {
  // Names the row in a failure message, as the rows share one loop.
  const char *name;
  std::vector<Key> keys;
  // An empty value means the end of input, which is not the same as an empty line.
  Line line;
  std::vector<Key> unused;
};

// Takes the left side by value, so a chain of pluses appends to its own temporary and leaves its
// operands as they were.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CommandShapes, ASmallEditMode) {
  const Key enter = simpleChar(U'\n');
  // Undo works per character here: typing "ab" saves the empty line and then "a", so one undo
  // gives "a". In the kill row, ctrl-a and ctrl-k take "hello", x is typed on the empty line, and
  // two yanks insert the same entry twice. When the second ctrl-x is absent, the c that was looked
  // at instead is not lost; the loop reads it as typing.
  const Row rows[] = {
      {"typing", charKeys(U"abc\n"), Line(U"abc"), {}},
      {"keys after Enter are left", charKeys(U"ab\ncd"), Line(U"ab"), charKeys(U"cd")},
      {"moving and inserting",
       charKeys(U"ac") + std::vector<Key>{simpleKey(LeftKey)} + charKeys(U"b\n"),
       Line(U"abc"),
       {}},
      {"backspace",
       charKeys(U"abx") + std::vector<Key>{simpleKey(Backspace), enter},
       Line(U"ab"),
       {}},
      {"kill and yank",
       charKeys(U"hello") + std::vector<Key>{ctrlChar(U'a'), ctrlChar(U'k')} + charKeys(U"x") +
           std::vector<Key>{ctrlChar(U'y'), ctrlChar(U'y'), enter},
       Line(U"xhellohello"),
       {}},
      {"undo", charKeys(U"ab") + std::vector<Key>{ctrlChar(U'_'), enter}, Line(U"a"), {}},
      {"optional second key taken",
       charKeys(U"ab") + std::vector<Key>{ctrlChar(U'x'), ctrlChar(U'x')} + charKeys(U"c\n"),
       Line(U"cab"),
       {}},
      {"optional second key absent",
       charKeys(U"ab") + std::vector<Key>{ctrlChar(U'x')} + charKeys(U"c\n"),
       Line(U"abc"),
       {}},
      {"end of input", std::vector<Key>{ctrlChar(U'd')}, Line(), {}},
  };
  for (const Row &row : rows) {
    // Each row gets its own ring and history, so a kill or a saved line cannot leak into the next
    // row.
    KR::runKillRing(Ctx{}, [&](Ctx k) {
      UN::runUndoT(k, [&](Ctx c) {
        auto r = interpret(keyCommand(editor())(InsertMode{}), c, row.keys);
        // A failed ASSERT returns from this lambda only: it guards the dereference below, and the
        // remaining rows still run.
        ASSERT_EQ(r.end, PelorinTest::End::Finished) << row.name;
        EXPECT_EQ(*r.result, row.line) << row.name;
        EXPECT_EQ(r.unused, row.unused) << row.name;
      });
    });
  }
}

} // namespace

} // namespace CommandShapeTest
