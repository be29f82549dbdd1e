// The command loop over a scripted terminal: one row per case of drawing,
// keys, bells, resizes, external prints and custom bindings, then the ways a
// request fails.
#include "CommandInterpreter.hpp"
#include "LineHelpers.hpp"
#include "ScriptedTermOps.hpp"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <KilnTest/SmallStack.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace RuncommandLoopTest {

namespace {

using namespace System::Console::Pelorin::Command;
using namespace System::Console::Pelorin::Key;
using namespace System::Console::Pelorin::Term;
namespace LS = System::Console::Pelorin::LineState;
namespace PM = System::Console::Pelorin::Monads;
using LS::InsertMode;
using PelorinTest::charKeys;
using PelorinTest::Log;
using PelorinTest::ScriptedTerm;
using System::Console::Pelorin::Prefs::BellStyle;
using System::Console::Pelorin::Prefs::Prefs;
using System::Console::Pelorin::RunCommand::runCommandLoop;
using Line = std::optional<Kiln::Text>;
using Keys = std::vector<Key>;

// The left operand is a copy, so joining leaves both inputs as they were; the order of the keys is
// the order in which the loop gets them.
Keys operator+(Keys a, const Keys &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Inserts the whole string as one line change. The view is copied into a Text because the command
// runs after this call has returned, when the characters behind the view may be gone.
Command<InsertMode, InsertMode> appending(Kiln::TextView t) {
  return Command<InsertMode, InsertMode>(
      [text = Kiln::Text(t)](const InsertMode &s) { return setState(LS::insertString(text, s)); });
}

// The request's key command: characters are inserted, Enter finishes; a few
// keys run the effects under test.
KeyCommand<InsertMode, Line> editor() {
  using IC = Command<InsertMode, InsertMode>;
  // All of these yield an InsertMode, so the map below can go on to the next key after any of
  // them. The special letters stand ahead of changeFromChar, which would otherwise insert them as
  // text: the table expects z to give "12", not "z".
  const KeyCommand<InsertMode, InsertMode> edits = choiceCmd({
      bindKey(simpleChar(U'z'), seqCmd(appending(U"1"), appending(U"2"))),
      bindKey(simpleChar(U'w'), IC([](const InsertMode &s) {
                // The bell sits between two line changes, so the loop can't fold them into one
                // draw: the log must show "> 1|", then the bell, then "> 12|". Compare z, which
                // makes two changes with nothing between them and draws once.
                return bindCmd(setState(LS::insertChar(U'1', s)), [](const InsertMode &t) {
                  return seqRight(effect(RingBell{}), setState(LS::insertChar(U'2', t)));
                });
              })),
      bindKey(simpleChar(U'p'), IC([](const InsertMode &s) {
                // The effect's own result is dropped and the line handed on unchanged; putting the
                // line back on screen after the print is left to the loop.
                return seqRight(effect(PrintLines{{U"x"}}), pure(s));
              })),
      bindKey(ctrlChar(U'l'), clearScreenCmd<InsertMode>),
      bindKey(ctrlChar(U'e'), IC([](const InsertMode &) -> CmdM<InsertMode> {
                // The throw happens when the loop runs the action, not while the command is being
                // built. The return type has to be spelled out because the lambda has no return
                // statement to deduce it from.
                return cmdM(
                    [](Ctx) -> CmdM<InsertMode> { throw std::runtime_error("action failed"); });
              })),
      // Commands run in the request's context, below the drawing layer.
      bindKey(simpleChar(U'q'), IC([](const InsertMode &s) {
                return cmdM([s](Ctx m) {
                  // Two is the number of layers that request() sets up, the preferences and the
                  // layout. If the loop ran actions with a layer of its own on top, the depth
                  // would differ and "?" would be inserted instead of "m". Adding a layer to
                  // request() means changing this number.
                  const bool drawingLayerSeen = m.depth() != 2;
                  return setState(LS::insertString(drawingLayerSeen ? U"?" : U"m", s));
                });
              })),
      changeFromChar(LS::insertChar),
  });
  const KeyCommand<InsertMode, Line> done = bindKey(simpleChar(U'\n'), finish<InsertMode>);
  // self is the finished map, so each edit is followed by a wait for the next key in the same map.
  // The done branch has no such continuation and yields the Line, which is what ends the request.
  return fixKeyMap<Command<InsertMode, Line>>(
      [edits, done](const KeyCommand<InsertMode, Line> &self) {
        return choiceCmd({done, andThen(edits, keyCommand(self))});
      });
}

const LS::Prefix prompt = LineHelpers::gs(U"> ");

// Marks the line with '*' on the first key without using it up; the key then
// reaches the editor.
KeyCommand<InsertMode, Line> markFirst() {
  return withoutConsuming(Command<InsertMode, Line>([](const InsertMode &s) {
    // Goes on with editor() and not with this map, so the star is added once, however many keys
    // follow.
    return bindCmd(setState(LS::insertChar(U'*', s)),
                   [](const InsertMode &t) { return keyCommand(editor())(t); });
  }));
}

// One request on t, in a context of prefs and the stored layout.
Line request(const ScriptedTerm &t, const Prefs &prefs, KeyCommand<InsertMode, Line> kc = editor(),
             InsertMode initial = {}, Layout stored = Layout{80, 24}) {
  // The preferences and layout are built anew for each call, so a changed layout does not carry
  // over to a later request. What does carry over is in t: its script, log and saved keys.
  return PM::runReaderT_(prefs, Ctx{}, [&](Ctx r) {
    return PM::evalStateT_(stored, r,
                           [&](Ctx m) { return runCommandLoop(t.ops(), prompt, kc, initial, m); });
  });
}

// Other preferences keep their defaults. Rows with plain Prefs() expect "ringBell True";
// VisualBell gives "ringBell False" and NoBell gives no log entry.
Prefs withBell(BellStyle b) {
  Prefs p;
  p.bellStyle = b;
  return p;
}

// A key bound to an empty list is swallowed, while a key missing from the map stands for itself.
Prefs withBindings(std::map<Key, std::vector<Key>> bs) {
  Prefs p;
  p.customBindings = std::move(bs);
  return p;
}

// The defaults describe a plain request. A saved value of {{}} means one save holding no keys,
// which differs from no save at all; the error tests below check for the latter.
struct Row {
  const char *name;
  std::vector<Event> script;
  Line line;
  Log log;
  std::vector<Keys> saved = {{}};
  Prefs prefs = Prefs();
  std::vector<Layout> layouts = {Layout{80, 24}};
};

// Equal to the key that charKeys makes from a line feed, so a row may end its line in either way.
const Key enter = simpleChar(U'\n');

TEST(RunCommandLoop, Table) {
  // A log entry gives the call, then the old and the new line with '|' at the cursor:
  // "drawLineDiff > | -> > a|" goes from the bare prompt to the prompt and a. An old side of just
  // "|" means that no line is taken to be on screen, as at the start, after clearLayout and after
  // printed lines. An unbound key drops the rest of its own block: with F1 between a and b, the b
  // is lost and the line is "a".
  const Row rows[] = {
      {"typing, one event per key",
       {KeyInput{charKeys(U"a")}, KeyInput{{enter}}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "moveToNextLine > a|"}},
      {"a paste draws once",
       {KeyInput{charKeys(U"abc\n")}},
       Line(U"abc"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > abc|", "moveToNextLine > abc|"}},
      {"an event without keys waits on",
       {KeyInput{}, KeyInput{charKeys(U"a\n")}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "moveToNextLine > a|"}},
      {"unbound key in the middle of a block",
       {KeyInput{charKeys(U"a") + Keys{simpleKey(FunKey(1))} + charKeys(U"b")}, KeyInput{{enter}}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "ringBell True",
        "moveToNextLine > a|"}},
      {"keys after Enter are saved",
       {KeyInput{charKeys(U"a\nbc")}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "moveToNextLine > a|"},
       {charKeys(U"bc")}},
      {"two line changes in a row draw once",
       {KeyInput{charKeys(U"z\n")}},
       Line(U"12"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > 12|", "moveToNextLine > 12|"}},
      {"a bell between line changes draws both",
       {KeyInput{charKeys(U"w\n")}},
       Line(U"12"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > 1|", "ringBell True",
        "drawLineDiff > 1| -> > 12|", "moveToNextLine > 12|"}},
      {"printing moves below a drawn line",
       {KeyInput{charKeys(U"p\n")}},
       Line(U""),
       {"drawLineDiff | -> > |", "moveToNextLine > |", "printLines [\"x\"]",
        "drawLineDiff | -> > |", "moveToNextLine > |"}},
      {"clear screen redraws the line",
       {KeyInput{charKeys(U"a") + Keys{ctrlChar(U'l'), enter}}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "clearLayout",
        "drawLineDiff | -> > a|", "moveToNextLine > a|"}},
      {"resize to the same size draws nothing",
       {KeyInput{charKeys(U"a")}, WindowResize{}, KeyInput{{enter}}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "moveToNextLine > a|"}},
      {"resize to another size repositions",
       {KeyInput{charKeys(U"a")}, WindowResize{}, WindowResize{}, KeyInput{{enter}}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|",
        "reposition Layout {width = 80, height = 24} -> Layout {width = 100, height = 30} > a|",
        "moveToNextLine > a|"},
       {{}},
       Prefs(),
       {Layout{100, 30}}},
      {"a continue after a stop stores the layout and draws the line anew",
       {KeyInput{charKeys(U"a")}, Continued{}, KeyInput{{enter}}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "drawLineDiff | -> > a|",
        "moveToNextLine > a|"},
       {{}},
       Prefs(),
       {Layout{100, 30}}},
      {"external print of nothing redraws and prints no line",
       {KeyInput{charKeys(U"a")}, ExternalPrint{U""}, KeyInput{{enter}}},
       Line(U"a"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "drawLineDiff > a| -> |",
        "printLines []", "drawLineDiff | -> > a|", "moveToNextLine > a|"}},
      {"external print of several lines",
       {ExternalPrint{U"one\ntwo\n"}, ExternalPrint{U"\nthree"}, KeyInput{{enter}}},
       Line(U""),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> |", "printLines [\"one\",\"two\"]",
        "drawLineDiff | -> > |", "drawLineDiff > | -> |", "printLines [\"\",\"three\"]",
        "drawLineDiff | -> > |", "moveToNextLine > |"}},
      {"a binding to no key makes the key vanish",
       {KeyInput{charKeys(U"a") + Keys{simpleKey(FunKey(1))} + charKeys(U"b\n")}},
       Line(U"ab"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > ab|", "moveToNextLine > ab|"},
       {{}},
       withBindings({{simpleKey(FunKey(1)), {}}})},
      {"a binding to several keys feeds them in order",
       {KeyInput{Keys{simpleKey(FunKey(2))} + charKeys(U"c\n")}},
       Line(U"xyc"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > xyc|", "moveToNextLine > xyc|"},
       {{}},
       withBindings({{simpleKey(FunKey(2)), charKeys(U"xy")}})},
      {"bindings apply once",
       {KeyInput{charKeys(U"ab\n")}},
       Line(U"bc"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > bc|", "moveToNextLine > bc|"},
       {{}},
       withBindings({{simpleChar(U'a'), charKeys(U"b")}, {simpleChar(U'b'), charKeys(U"c")}})},
      {"visual bell",
       {KeyInput{{simpleKey(FunKey(3))}}, KeyInput{{enter}}},
       Line(U""),
       {"drawLineDiff | -> > |", "ringBell False", "moveToNextLine > |"},
       {{}},
       withBell(BellStyle::VisualBell)},
      {"no bell",
       {KeyInput{{simpleKey(FunKey(3))}}, KeyInput{{enter}}},
       Line(U""),
       {"drawLineDiff | -> > |", "moveToNextLine > |"},
       {{}},
       withBell(BellStyle::NoBell)},
      {"actions run in the request's context",
       {KeyInput{charKeys(U"q\n")}},
       Line(U"m"),
       {"drawLineDiff | -> > |", "drawLineDiff > | -> > m|", "moveToNextLine > m|"}},
  };
  for (const Row &row : rows) {
    // A new terminal for each row keeps logs, counters and queued events from leaking into the
    // next one.
    ScriptedTerm t;
    t.events(row.script);
    // Has to be in place before request(), which takes the operations from t.
    t.layouts = row.layouts;
    const Line got = request(t, row.prefs);
    // EXPECT and not ASSERT, so one failing row still reports its other mismatches and the later
    // rows still run; the name tells which row it was.
    EXPECT_EQ(got, row.line) << row.name;
    EXPECT_EQ(*t.log, row.log) << row.name;
    EXPECT_EQ(*t.savedKeys, row.saved) << row.name;
    // Entering and leaving must balance: once each per request, whatever resizes or prints
    // happened in between.
    EXPECT_EQ(*t.entered, 1) << row.name;
    EXPECT_EQ(*t.left, 1) << row.name;
    // A larger count would mean that the loop returned before reading every scripted event.
    EXPECT_TRUE(t.script->size() == 1) << row.name; // the saved keys, queued for the next request
  }
}

TEST(RunCommandLoop, ANotConsumedKeyIsOfferedAgain) {
  ScriptedTerm t;
  t.events({KeyInput{charKeys(U"a")}, KeyInput{charKeys(U"\n")}});
  // The a first adds the star and is then inserted by the editor. Had the key been used up, the
  // result would be "*".
  EXPECT_EQ(request(t, Prefs(), markFirst()), Line(U"*a"));
  // Both line changes come from the one key: drawn once.
  EXPECT_EQ(*t.log,
            (Log{"drawLineDiff | -> > |", "drawLineDiff > | -> > *a|", "moveToNextLine > *a|"}));
}

TEST(RunCommandLoop, ResizeStoresTheLayoutEvenWhenEqual) {
  // A command reads the stored layout after two resizes: 100x30, then 80x24.
  ScriptedTerm t;
  // Handed out in order, one for each WindowResize.
  t.layouts = {Layout{100, 30}, Layout{80, 24}};
  t.events({WindowResize{}, WindowResize{}, KeyInput{{enter}}});
  // Takes the place of editor(): Enter returns the stored layout in text form as the request's
  // result, which makes the state visible to the test.
  const auto readLayout =
      bindKey(enter, Command<InsertMode, Line>([](const InsertMode &) {
                return cmdM([](Ctx m) {
                  return pure(Line(Kiln::fromUtf8(Kiln::show(PM::get<Layout>(m)))));
                });
              }));
  const Line got = request(t, Prefs(), readLayout, {}, Layout{80, 24});
  // The second resize returns to the starting size. A loop that kept only the first would give
  // 100x30 here.
  EXPECT_EQ(got, Line(U"Layout {width = 80, height = 24}"));
  // One query per resize and none at the start, where the layout comes from the stored state.
  EXPECT_EQ(*t.layoutQueries, 2u);
  EXPECT_EQ(*t.log,
            (Log{"drawLineDiff | -> > |",
                 "reposition Layout {width = 80, height = 24} -> Layout {width = 100, height = "
                 "30} > |",
                 "reposition Layout {width = 100, height = 30} -> Layout {width = 80, height = "
                 "24} > |",
                 "moveToNextLine > |"}));
}

TEST(RunCommandLoop, SavedKeysReachTheNextRequestAndAreTranslatedAgain) {
  ScriptedTerm t;
  const Prefs p =
      withBindings({{simpleChar(U'c'), charKeys(U"d")}, {simpleChar(U'd'), charKeys(U"e")}});
  // Translation covers the whole block before Enter is handled, so the c is already a d when the
  // leftover keys are saved.
  t.events({KeyInput{charKeys(U"a\nbc")}});
  EXPECT_EQ(request(t, p), Line(U"a"));
  EXPECT_EQ(*t.savedKeys, std::vector<Keys>{charKeys(U"bd")});
  // Queued behind the saved keys, so the second request reads b and d first. The d is translated
  // once more, to e, which gives "be".
  t.events({KeyInput{{enter}}});
  EXPECT_EQ(request(t, p), Line(U"be"));
  // The saves of both requests pile up in the same terminal; the second had nothing left over.
  EXPECT_EQ(*t.savedKeys, (std::vector<Keys>{charKeys(U"bd"), {}}));
}

TEST(RunCommandLoop, StartsFromTheInitialLine) {
  ScriptedTerm t;
  t.events({KeyInput{{simpleKey(FunKey(9)), enter}},
            KeyInput{{enter}}}); // the bell drops the first Enter
  // The cursor stands between b and c, yet Enter returns the text on both sides of it.
  EXPECT_EQ(request(t, Prefs(), editor(), LineHelpers::im(U"ab", U"c")), Line(U"abc"));
  EXPECT_EQ(*t.log, (Log{"drawLineDiff | -> > ab|c", "ringBell True", "moveToNextLine > ab|c"}));
}

// Counts its copies (moves are not copies).
struct Counted {
  // Shared by all instances, so a test must reset it before measuring.
  static inline int copies = 0;
  Counted() = default;
  Counted(const Counted &) { ++copies; }
  // Must be declared: with a user-written copy constructor the compiler adds no move operations,
  // and moves would fall back to copies and be counted.
  Counted(Counted &&) noexcept = default;
  Counted &operator=(const Counted &) {
    ++copies;
    return *this;
  }
  Counted &operator=(Counted &&) noexcept = default;
};

TEST(RunCommandLoop, TheResultIsMovedOutNotCopied) {
  ScriptedTerm t;
  t.events({KeyInput{{simpleChar(U'a'), simpleChar(U'\n')}}});
  // The a already ends this request, through andThen and bindCmd, so the result passes through a
  // chained command and not just a bare pure. The line feed after it is left over.
  const KeyCommand<InsertMode, Counted> kc = choiceCmd<Command<InsertMode, Counted>>({
      bindKey(simpleChar(U'\n'),
              Command<InsertMode, Counted>([](const InsertMode &) { return pure(Counted{}); })),
      andThen(changeFromChar(LS::insertChar),
              [](const InsertMode &s) {
                return bindCmd(setState(s), [](const InsertMode &) { return pure(Counted{}); });
              }),
  });
  // Reset after the key map is built, so that only the run of the loop is counted.
  Counted::copies = 0;
  // The same two layers as in request(), which can't be used here because its result type is Line.
  // The result stays inside the inner function, so the way out through the layers is not measured.
  PM::runReaderT_(Prefs(), Ctx{}, [&](Ctx r) {
    PM::evalStateT_(Layout{80, 24}, r, [&](Ctx m) {
      const Counted c = runCommandLoop(t.ops(), prompt, kc, InsertMode{}, m);
      (void)c;
    });
  });
  EXPECT_EQ(Counted::copies, 0);
}

TEST(RunCommandLoop, ErrorEventEndsTheRequest) {
  ScriptedTerm t;
  // Here the failure arrives as an event that carries the exception; the caller must still catch
  // it under its original type.
  t.events({KeyInput{charKeys(U"a")},
            ErrorEvent{Kiln::toException(
                Kiln::IOError(Kiln::IOErrorType::EndOfFile, "hGetChar", "end of file"))}});
  EXPECT_THROW(request(t, Prefs()), Kiln::IOError);
  EXPECT_EQ(t.log->back(), "moveToNextLine > a|");
  EXPECT_EQ(*t.left, 1);
  // Empty means that no save took place, unlike a normal end, which records a save even with no
  // keys left.
  EXPECT_TRUE(t.savedKeys->empty());
}

TEST(RunCommandLoop, AFailedWaitMovesToANewLineAndRaisesTheSame) {
  ScriptedTerm t;
  t.events({KeyInput{charKeys(U"a")}});
  // This step throws out of the wait itself instead of returning an ErrorEvent; the line must be
  // left in the same way.
  t.then([]() -> Event { throw Interrupt(); });
  EXPECT_THROW(request(t, Prefs()), Interrupt);
  EXPECT_EQ(*t.log,
            (Log{"drawLineDiff | -> > |", "drawLineDiff > | -> > a|", "moveToNextLine > a|"}));
  EXPECT_EQ(*t.left, 1);
}

TEST(RunCommandLoop, AFailedActionLeavesWithoutMoving) {
  ScriptedTerm t;
  t.events({KeyInput{charKeys(U"a") + Keys{ctrlChar(U'e')}}});
  EXPECT_THROW(request(t, Prefs()), std::runtime_error);
  // The a is drawn although the failing key came in the same block. Unlike a failed wait, a failed
  // action adds no moveToNextLine, but the terminal is still left once.
  EXPECT_EQ(*t.log, (Log{"drawLineDiff | -> > |", "drawLineDiff > | -> > a|"}));
  EXPECT_EQ(*t.left, 1);
}

TEST(RunCommandLoop, ALongPasteDrawsOnceWithoutStackDepth) {
  KilnTest::runOnSmallStack([] {
    constexpr std::size_t n = PelorinTest::longRun(100000, 20000);
    ScriptedTerm t;
    // All keys come in one block, so a loop that nested a call for each key would run out of the
    // small stack.
    t.events({KeyInput{Keys(n, simpleChar(U'x')) + Keys{enter}}});
    const Line got = request(t, Prefs());
    // ASSERT, because reading the size of an empty result would be undefined; likewise the log's
    // length is checked before at(1).
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), n);
    ASSERT_EQ(t.log->size(), 3u);
    // The only draw after the prompt holds all n characters, so its length is that of the empty
    // form plus n.
    EXPECT_EQ(t.log->at(1).size(), std::string("drawLineDiff > | -> > |").size() + n);
  });
}

TEST(RunCommandLoop, JunkKeysNeverEndTheLoop) {
  // Every key the back end can decode, modifiers included, fed to the editor:
  // the loop ends only with Enter (or ctrl-m, which is Return where the map
  // does not bind it).
  Keys junk;
  // Left out, and only without modifiers, are the keys that would end the request: the two line
  // ends and ctrl-e, whose action throws.
  for (char32_t c = 0; c < 0x300; ++c)
    for (Modifier m : {Modifier{}, Modifier{true, false, false}, Modifier{false, true, true}})
      if (!(m == Modifier{} &&
            (c == U'\n' || c == U'\r' || c == ctrlChar(U'e').baseKey.character())))
        junk.push_back(Key{m, KeyChar(c)});
  for (BaseKey b : {LeftKey, RightKey, UpKey, DownKey, KillLine, Home, End, PageUp, PageDown,
                    Backspace, Delete, SearchReverse, SearchForward, FunKey(0), FunKey(-5)})
    junk.push_back(simpleKey(b));
  ScriptedTerm t;
  std::vector<Event> events;
  // One event per key, since an unbound key discards the rest of its block and would hide the keys
  // after it.
  for (const Key &k : junk)
    events.push_back(KeyInput{{k}});
  events.push_back(KeyInput{{enter}});
  t.events(events);
  const Line got = request(t, withBell(BellStyle::NoBell));
  ASSERT_TRUE(got);
  // Just the saved keys remain, so the final Enter was reached; an earlier end would leave junk
  // events queued.
  EXPECT_TRUE(t.script->size() == 1);
}

} // namespace

} // namespace RuncommandLoopTest
