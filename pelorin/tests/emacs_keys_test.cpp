// The emacs key map at the scripted terminal: word motions and kills,
// case changes, transpose, yank with rotation, undo, ctrl-d and its delete
// state, ctrl-x, Enter, ctrl-l, and the keys it does not bind.
#include <System/Console/Pelorin/Emacs.hpp>

#include "EditKit.hpp"

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EmacsKeysTest {

namespace {

namespace K = System::Console::Pelorin::Key;
using EditKit::Line;

// One scripted edit and what it must leave behind. The defaults expect an empty kill ring and a
// silent bell, so a row that kills, or starts with a filled ring, has to name the ring it expects.
struct Row {
  const char *name;
  std::u32string left, right; // the initial line, cursor between
  // Each step is one block of input delivered together. Keys in one string share a block, while
  // separate strings arrive as separate blocks, which matters for keys that drop the rest of their
  // block.
  std::vector<EditKit::Step> keys;
  std::string shown; // the line afterwards, "> left|right"
  // Newest entry first.
  std::vector<std::string> killRing = {};
  int bells = 0;
};

// Plays each row on a fresh case, so no kill or undo carries over from one row to the next. The
// ring argument is the kill ring at the start, newest first, and is the same for all rows of a
// call.
void check(const std::vector<Row> &rows, const std::vector<std::u32string> &ring = {}) {
  for (const Row &r : rows) {
    EditKit::Case c;
    c.line = {r.left, r.right};
    c.keys = r.keys;
    c.killRing = ring;
    const EditKit::Outcome o = EditKit::run(c);
    EXPECT_EQ(o.shown(), r.shown) << r.name;
    EXPECT_EQ(o.killRing, r.killRing) << r.name;
    EXPECT_EQ(o.bells, r.bells) << r.name;
    // None of these keys may end the request; the rows that do end one are in EnderKeys.
    EXPECT_FALSE(o.finished) << r.name;
  }
}

// A word is a run of letters and digits. meta-f goes to the end of the current or next word and
// meta-b to the start of the current or previous one, so "foo.bar" counts as two words. With no
// word ahead, meta-f still moves, to the end of the line.
TEST(EmacsKeys, WordMotions) {
  check({
      {"meta-f from 0", U"", U"foo bar", {"meta-f"}, "> foo| bar"},
      {"meta-f twice", U"", U"foo bar", {"meta-f meta-f"}, "> foo bar|"},
      {"meta-f from 4", U"foo ", U"bar", {"meta-f"}, "> foo bar|"},
      {"meta-f at the end", U"foo bar", U"", {"meta-f"}, "> foo bar|"},
      {"meta-b from 7", U"foo bar", U"", {"meta-b"}, "> foo |bar"},
      {"meta-b twice", U"foo bar", U"", {"meta-b meta-b"}, "> |foo bar"},
      {"meta-b from 3", U"foo", U" bar", {"meta-b"}, "> |foo bar"},
      {"a full stop ends a word", U"", U"foo.bar", {"meta-f"}, "> foo|.bar"},
      {"meta-b over a full stop", U"foo.bar", U"", {"meta-b"}, "> foo.|bar"},
      {"ctrl-Right", U"", U"foo bar", {"ctrl-Right"}, "> foo| bar"},
      {"ctrl-Left", U"foo bar", U"", {"ctrl-Left"}, "> foo |bar"},
      {"no word ahead", U"a", U" .. ", {"meta-f"}, "> a .. |"},
      {"digits are word characters", U"", U"x1 y", {"meta-f"}, "> x1| y"},
  });
}

// ctrl-w takes everything back to a blank, "/usr/local" whole, while meta-Backspace stops at the
// slash and takes "local". Both remove just what lies left of the cursor. Trailing blanks go with
// the word, so after "two" is killed the next ctrl-w takes "one " with its space. A kill that
// finds nothing still puts an empty entry on the ring.
TEST(EmacsKeys, KillsAndTheirKillRingEntries) {
  check({
      {"ctrl-w", U"cd /usr/local", U"", {"ctrl-w"}, "> cd |", {"/usr/local"}},
      {"meta-Backspace", U"cd /usr/local", U"", {"meta-Backspace"}, "> cd /usr/|", {"local"}},
      {"ctrl-w inside a word", U"foo ba", U"r", {"ctrl-w"}, "> foo |r", {"ba"}},
      {"ctrl-w over trailing blanks", U"foo bar   ", U"", {"ctrl-w"}, "> foo |", {"bar   "}},
      {"meta-d", U"he", U"llo world", {"meta-d"}, "> he| world", {"llo"}},
      {"ctrl-k", U"ab", U"cd", {"ctrl-k"}, "> ab|", {"cd"}},
      {"KillLine", U"ab", U"cd", {"KillLine"}, "> |cd", {"ab"}},
      {"ctrl-k at the end kills nothing", U"abc", U"", {"ctrl-k"}, "> abc|", {""}},
      {"two kills, newest first", U"one two", U"", {"ctrl-w ctrl-w"}, "> |", {"one ", "two"}},
      {"ctrl-w at the start", U"", U"abc", {"ctrl-w"}, "> |abc", {""}},
  });
}

// The change starts at the cursor and not at the start of the word, so "he|llo" capitalises to
// "heLlo". Blanks ahead are skipped first, and the cursor ends after the changed word. meta-c
// touches one letter and leaves the others as they are: "hELLO" becomes "HELLO". Marks stay on
// their base letters.
TEST(EmacsKeys, CaseChanges) {
  check({
      {"meta-c in a word", U"he", U"llo world", {"meta-c"}, "> heLlo| world"},
      {"meta-u in a word", U"he", U"llo world", {"meta-u"}, "> heLLO| world"},
      {"meta-l", U"", U"HeLLo World", {"meta-l"}, "> hello| World"},
      {"meta-c keeps the rest", U"", U"hELLO", {"meta-c"}, "> HELLO|"},
      {"meta-c skips to the next word", U"ab", U"  cd ef", {"meta-c"}, "> ab  Cd| ef"},
      {"meta-c over blanks only", U"ab", U"   ", {"meta-c"}, "> ab   |"},
      {"a combining mark stays", U"", U"e\u0301x y", {"meta-u"}, "> E\u0301X| y"},
      {"meta-c on a marked letter", U"", U"e\u0301x", {"meta-c"}, "> E\u0301x|"},
      {"non-Latin letters", U"", U"\u00e9t\u00e9", {"meta-u"}, "> \u00c9T\u00c9|"},
  });
}

// Graphemes on either side of the cursor change places and the cursor moves past both; at the end
// of the line the last two are swapped instead. With nothing on the left, or a single grapheme,
// the line stays as it is and no bell rings.
TEST(EmacsKeys, Transpose) {
  check({
      {"between", U"a", U"bc", {"ctrl-t"}, "> ba|c"},
      {"at the end", U"abc", U"", {"ctrl-t"}, "> acb|"},
      {"at the start", U"", U"abc", {"ctrl-t"}, "> |abc"},
      {"one grapheme", U"a", U"", {"ctrl-t"}, "> a|"},
      {"graphemes move whole", U"e\u0301", U"x", {"ctrl-t"}, "> xe\u0301|"},
  });
}

// meta-y works only right after a paste, where it replaces the pasted text with the next older
// entry and wraps round after the oldest. The turning belongs to that paste alone: the ring keeps
// its order, so a ctrl-y after typing starts from "three" again.
TEST(EmacsKeys, YankAndRotation) {
  const std::vector<std::string> three{"three", "two", "one"};
  check(
      {
          {"ctrl-y", U"", U"", {"ctrl-y"}, "> three|", three},
          {"one meta-y", U"", U"", {"ctrl-y meta-y"}, "> two|", three},
          {"two meta-y", U"", U"", {"ctrl-y meta-y meta-y"}, "> one|", three},
          {"round the ring", U"", U"", {"ctrl-y meta-y meta-y meta-y"}, "> three|", three},
          {"each key its own block", U"", U"", {"ctrl-y", "meta-y", "meta-y"}, "> one|", three},
          {"typing ends the paste and the ring is not rotated",
           U"",
           U"",
           {"ctrl-y meta-y meta-y 'x' ctrl-y"},
           "> onexthree|",
           three},
          {"pasted at the cursor", U"a", U"b", {"ctrl-y meta-y"}, "> atwo|b", three},
          {"ctrl-y twice", U"", U"", {"ctrl-y ctrl-y"}, "> threethree|", three},
          {"meta-y after the paste ended", U"", U"", {"ctrl-y 'x' meta-y"}, "> threex|", three, 1},
      },
      {U"three", U"two", U"one"});
  // With one entry, turning the ring comes back to the same text. That counts as a normal key,
  // without a bell.
  check(
      {
          {"a single entry", U"", U"", {"ctrl-y meta-y"}, "> a|", {"a"}},
      },
      {U"a"});
  // ctrl-y on an empty ring does not start a paste, so the meta-y after it is an unbound key and
  // rings once. The second row fills the ring with real kills, to show that they rotate just as
  // the preset entries do.
  check({
      {"an empty ring: nothing, then meta-y is unbound",
       U"x",
       U"",
       {"ctrl-y", "meta-y"},
       "> x|",
       {},
       1},
      {"three real kills",
       U"",
       U"",
       {"'one' ctrl-w 'two' ctrl-w 'three' ctrl-w ctrl-y meta-y meta-y"},
       "> one|",
       {"three", "two", "one"}},
  });
  // ctrl-k at the end of the line puts an empty entry in front of "prev". Pasting it adds nothing
  // to the line but does start a paste, so meta-y can move on to "prev".
  check(
      {
          {"an empty kill pastes nothing, then the kill before",
           U"abc",
           U"",
           {"ctrl-k ctrl-y", "meta-y"},
           "> abcprev|",
           {"", "prev"}},
      },
      {U"prev"});
}

// Typed characters are not undone one by one: undo goes back to the last recorded state, which is
// the empty line if nothing was recorded since. That holds for a preset line as well. Undoing a
// kill restores the text but leaves the entry on the kill ring. ctrl-x waits for the next key,
// even in a later block; ctrl-u then undoes, and a key without a ctrl-x meaning does its usual
// work.
TEST(EmacsKeys, Undo) {
  check({
      {"undo of typing empties the line", U"", U"", {"'abc' ctrl-_"}, "> |"},
      {"a second undo changes nothing", U"", U"", {"'abc' ctrl-_ ctrl-_"}, "> |"},
      {"undo of a kill", U"", U"", {"'abc' ctrl-w ctrl-_"}, "> abc|", {"abc"}},
      {"undo of an initial line", U"ab", U"c", {"ctrl-_"}, "> |"},
      {"ctrl-x ctrl-u undoes", U"", U"", {"'abc' ctrl-x ctrl-u"}, "> |"},
      {"ctrl-x then a inserts a", U"x", U"", {"ctrl-x 'a'"}, "> xa|"},
      {"ctrl-x twice is one", U"", U"", {"'abc' ctrl-x ctrl-x ctrl-u"}, "> |"},
      {"ctrl-x then Left moves", U"ab", U"", {"ctrl-x Left"}, "> a|b"},
      {"ctrl-x in its own block", U"", U"", {"'abc'", "ctrl-x", "ctrl-u"}, "> |"},
  });
}

// The lists hold the states to return to, newest first. Of all the keys here only ctrl-w records
// one, the line "ab|" as it stood before the kill; typing, moving, changing case and transposing
// add nothing. The "|" underneath is the empty line at the bottom of the list.
TEST(EmacsKeys, UndoListsRecordOnlyKillsAndCompletion) {
  EditKit::Case c;
  c.keys = {"'ab' ctrl-w 'cd' Left meta-c ctrl-t"};
  const EditKit::Outcome o = EditKit::run(c);
  EXPECT_EQ(o.pastUndo, (std::vector<std::string>{"ab|", "|"}));
  EXPECT_TRUE(o.futureRedo.empty());
  c.keys = {"'ab' ctrl-w ctrl-_"};
  const EditKit::Outcome undone = EditKit::run(c);
  EXPECT_EQ(undone.pastUndo, (std::vector<std::string>{"|"}));
  // The redo list receives the state that undo left, here the line emptied by the kill.
  EXPECT_EQ(undone.futureRedo, (std::vector<std::string>{"|"}));
}

// Digits are typed as text and do not start a count. A mark joins the character before the cursor
// and vanishes at the start of the line, and one Backspace removes a wide character whole.
TEST(EmacsKeys, TypingAndPlainEditing) {
  check({
      {"digits are characters", U"", U"", {"'12' Left '3'"}, "> 13|2"},
      {"Backspace and Delete", U"abc", U"def", {"Backspace Delete"}, "> ab|ef"},
      {"ctrl-a ctrl-e ctrl-b ctrl-f", U"ab", U"cd", {"ctrl-a ctrl-f ctrl-e ctrl-b"}, "> abc|d"},
      {"Home and End", U"ab", U"cd", {"Home"}, "> |abcd"},
      {"a combining mark joins",
       U"",
       U"",
       {"'e' " + std::string(Kiln::toUtf8(U"'\u0301'"))},
       "> e\u0301|"},
      {"a combining mark at the start is dropped",
       U"",
       U"x",
       {std::string(Kiln::toUtf8(U"'\u0301'"))},
       "> |x"},
      {"wide characters", U"", U"", {Kiln::toUtf8(U"'\u4e00\u4e8c' Left Backspace")}, "> |\u4e8c"},
  });
}

// Each key an event of its own: a typed character alone, not a run of them
// (printable ASCII takes entries made once, other characters their own).
TEST(EmacsKeys, CharactersTypedOneAtATime) {
  // Turns a string into one step per code point, each step holding a single key. In the
  // control-character rows this lets the "b" through, since it is not in the block of the key that
  // rang.
  const auto each = [](std::u32string_view cs) {
    std::vector<EditKit::Step> steps;
    for (const char32_t c : cs)
      steps.emplace_back(std::vector<K::Key>{K::simpleChar(c)});
    return steps;
  };
  check({
      {"the first and last printable ASCII", U"", U"", each(U" ~"), ">  ~|"},
      {"in the middle of the line", U"ab", U"cd", each(U"xy"), "> abxy|cd"},
      {"beyond ASCII", U"", U"", each(U"\u00e9\u4e00\U0001F600"),
       std::string(Kiln::toUtf8(U"> \u00e9\u4e00\U0001F600|"))},
      {"a combining mark joins the character before", U"", U"z", each(U"e\u0301"),
       std::string(Kiln::toUtf8(U"> e\u0301|z"))},
      {"a control character is not typed", U"a", U"", each(U"\u0007b"), "> ab|", {}, 1},
      {"DEL is not typed", U"a", U"", each(U"\u007fb"), "> ab|", {}, 1},
  });
}

// An ended request yields a line, or no value when ctrl-d reports the end of input. Once ctrl-d
// has deleted something, further presses keep deleting and do not end the request even when the
// line runs empty, so holding the key down cannot quit. A different key such as Left leaves that
// state, and ctrl-d on the empty line then ends the request.
TEST(EmacsKeys, EnderKeys) {
  const struct {
    const char *name;
    std::u32string left, right;
    std::vector<EditKit::Step> keys;
    // What the requests returned, with std::nullopt for the end of input. It stays empty while the
    // request is still reading keys.
    std::vector<Line> lines;
    bool finished;
    std::string shown;
  } rows[] = {
      {"Enter mid-line gives the whole line", U"ab", U"cd", {"Enter"}, {U"abcd"}, true, "> ab|cd"},
      {"ctrl-d on an empty line", U"", U"", {"ctrl-d"}, {std::nullopt}, true, "> |"},
      {"ctrl-d deletes, then never ends", U"", U"ab", {"ctrl-d ctrl-d ctrl-d"}, {}, false, "> |"},
      {"the delete state ends with another key",
       U"",
       U"ab",
       {"ctrl-d ctrl-d ctrl-d Left ctrl-d"},
       {std::nullopt},
       true,
       "> |"},
      {"ctrl-d at the end deletes nothing", U"ab", U"", {"ctrl-d", "ctrl-d"}, {}, false, "> ab|"},
      {"Enter in the delete state", U"", U"abc", {"ctrl-d Enter"}, {U"bc"}, true, "> |bc"},
      {"editing in the delete state", U"", U"abc", {"ctrl-d 'x' ctrl-d"}, {}, false, "> x|c"},
  };
  for (const auto &r : rows) {
    EditKit::Case c;
    c.line = {r.left, r.right};
    c.keys = r.keys;
    const EditKit::Outcome o = EditKit::run(c);
    EXPECT_EQ(o.lines, r.lines) << r.name;
    EXPECT_EQ(o.finished, r.finished) << r.name;
    EXPECT_EQ(o.shown(), r.shown) << r.name;
    // Deleting at the end of the line, or moving left on an empty one, has no effect but is still
    // a bound key.
    EXPECT_EQ(o.bells, 0) << r.name;
  }
}

TEST(EmacsKeys, CtrlDOnAnEmptyLineDrawsNothingButThePrompt) {
  EditKit::Case c;
  c.keys = {"ctrl-d"};
  const EditKit::Outcome o = EditKit::run(c);
  EXPECT_EQ(o.lines, (std::vector<Line>{std::nullopt}));
  EXPECT_EQ(o.screen, (std::vector<std::string>{">"}));
  // The cursor has moved below the prompt, to the start of the next row, so later output does not
  // run into it.
  EXPECT_EQ(o.row, 1);
  EXPECT_EQ(o.col, 0);
}

// An unbound key rings once and takes the rest of its block with it, which keeps the tail of an
// unknown sequence from being typed as text. Each row therefore ends in an "x" that must not
// appear, and the "y" sent in a block of its own must.
TEST(EmacsKeys, UnboundKeysRingAndDropTheRestOfTheirBlock) {
  const K::Key shiftLeft{K::Modifier{false, false, true}, K::LeftKey};
  const K::Key shiftA{K::Modifier{false, false, true}, K::KeyChar(U'a')};
  // Built by hand because it differs from what the text "ctrl-a" gives: that key moves to the
  // start of the line, while a plain "a" with the control flag set is bound to nothing.
  const K::Key ctrlA{K::Modifier{true, false, false}, K::KeyChar(U'a')};
  const std::vector<std::vector<EditKit::Step>> unbound = {
      {"meta-y 'x'"},
      {"meta-a 'x'"},
      {"meta-F 'x'"},
      {"PageUp 'x'"},
      {"PageDown 'x'"},
      {"f5 'x'"},
      {"ctrl-c 'x'"},
      {"Esc 'x'"},
      {"ctrl-Up 'x'"},
      {"meta-Left 'x'"},
      {std::vector<K::Key>{shiftLeft, K::simpleChar(U'x')}},
      {std::vector<K::Key>{shiftA, K::simpleChar(U'x')}},
      {std::vector<K::Key>{ctrlA, K::simpleChar(U'x')}},
  };
  for (const auto &keys : unbound) {
    EditKit::Case c;
    c.line = {U"ab", U"cd"};
    c.keys = keys;
    c.keys.push_back("'y'");
    const EditKit::Outcome o = EditKit::run(c);
    EXPECT_EQ(o.bells, 1) << testing::PrintToString(o.shown());
    EXPECT_EQ(o.shown(), "> aby|cd");
  }
}

// Two requests run, both starting from "ab|cd". The first ends with "abfirstcd", and its output is
// on the screen when ctrl-l arrives in the second. Afterwards the prompt and line stand alone on
// the top row, with the cursor at column 4: two for the prompt and two for "ab".
TEST(EmacsKeys, CtrlLClearsTheScreenAndKeepsTheLine) {
  EditKit::Case c;
  c.line = {U"ab", U"cd"};
  c.keys = {"'first' Enter", "ctrl-l"};
  c.requests = 2;
  const EditKit::Outcome o = EditKit::run(c);
  EXPECT_EQ(o.lines, (std::vector<Line>{U"abfirstcd"}));
  EXPECT_EQ(o.cleared, 1);
  EXPECT_EQ(o.shown(), "> ab|cd");
  EXPECT_EQ(o.screen, (std::vector<std::string>{"> abcd"}));
  EXPECT_EQ(o.row, 0);
  EXPECT_EQ(o.col, 4);
}

// At 10 columns, "> abcdefgh" fills the first row exactly and the blank and last word fall on the
// second. After the kill the blank is still there, which puts the cursor on row 1, column 1,
// although the screen shows no text in that row.
TEST(EmacsKeys, AKillOnAWrappedLineRedrawsTheRows) {
  EditKit::Case c;
  c.layout = {10, 24};
  c.line = {U"abcdefgh ijklmnop", U""};
  c.keys = {"ctrl-w"};
  const EditKit::Outcome o = EditKit::run(c);
  EXPECT_EQ(o.shown(), "> abcdefgh |");
  EXPECT_EQ(o.screen, (std::vector<std::string>{"> abcdefgh"}));
  EXPECT_EQ(o.row, 1);
  EXPECT_EQ(o.col, 1);
  // Emptying the whole line must also bring the cursor back up to the first row, right after the
  // prompt.
  c.keys = {"ctrl-a ctrl-k"};
  const EditKit::Outcome all = EditKit::run(c);
  EXPECT_EQ(all.screen, (std::vector<std::string>{">"}));
  EXPECT_EQ(all.row, 0);
  EXPECT_EQ(all.col, 2);
}

// History is listed newest first. Up and Down move through it, and going past the newest entry
// returns to the line being typed. meta-k looks for an entry beginning with the text before the
// cursor and leaves the cursor there, "mi|ddle". The ctrl-r search for "l" passes over "newest"
// and stops in "middle".
TEST(EmacsKeys, HistoryAndCompletionKeys) {
  EditKit::Case c;
  c.history = {U"newest", U"middle", U"oldest"};
  const struct {
    std::vector<EditKit::Step> keys;
    std::string shown;
  } rows[] = {
      {{"Up"}, "> newest|"},
      {{"ctrl-p ctrl-p"}, "> middle|"},
      {{"Up Up Down"}, "> newest|"},
      {{"meta-<"}, "> oldest|"},
      {{"meta-< meta->"}, "> |"},
      {{"'mi' meta-k"}, "> mi|ddle"},
      {{"ctrl-r 'l'"}, "(reverse-i-search)`l': midd|le"},
  };
  for (const auto &r : rows) {
    c.keys = r.keys;
    EXPECT_EQ(EditKit::run(c).shown(), r.shown) << testing::PrintToString(r.keys.size());
  }
  // Enter during a search accepts the entry found and ends the request at once.
  c.keys = {"ctrl-r 'l' Enter"};
  EXPECT_EQ(EditKit::run(c).lines, (std::vector<Line>{U"middle"}));
  c.keys = {"'ne' Tab"};
  // The left text arrives reversed, as "en", and dropping its two characters consumes the typed
  // word. A left text shorter than two would make substr throw.
  c.complete = [](Kiln::TextView left, Kiln::TextView) {
    return System::Console::Pelorin::Completion::CompletionResult{
        Kiln::Text(left.substr(2)),
        {System::Console::Pelorin::Completion::simpleCompletion(U"nest")}};
  };
  const EditKit::Outcome completed = EditKit::run(c);
  // The candidate is marked finished, so a space is added after it.
  EXPECT_EQ(completed.shown(), "> nest |");
  EXPECT_EQ(completed.pastUndo, (std::vector<std::string>{"ne|", "|"}));
}

} // namespace

} // namespace EmacsKeysTest
