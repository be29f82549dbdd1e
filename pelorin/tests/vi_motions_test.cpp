// The vi motions and kill targets: character classes, the motion commands
// with counts and target keys, and the extents handed to the operators.
#include "CommandInterpreter.hpp"
#include "LineHelpers.hpp"
#include "ViHelpers.hpp"

#include <KilnTest/SmallStack.hpp>

#include <System/Console/Pelorin/Vi.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ViMotionsTest {

namespace {

namespace Vi = System::Console::Pelorin::Vi;
namespace LS = System::Console::Pelorin::LineState;
namespace Cmd = System::Console::Pelorin::Command;
namespace KR = System::Console::Pelorin::Command::KillRing;
using LineHelpers::describe;
using PelorinTest::charKeys;
using PelorinTest::End;
using PelorinTest::runCommand;
using System::Console::Pelorin::Key::Key;
using System::Console::Pelorin::Key::simpleChar;
using System::Console::Pelorin::Key::simpleKey;
using ViHelpers::cmAt;
using ViHelpers::cursorOf;

// Escape is written as a character key holding the control code 0x1B. As the key after 'f' it
// shows that a control character is turned down as a target, which a key with no character at all
// would not show.
const Key esc = simpleChar(0x1B);

// The rows keep one relation between the classes: a big-word character is a word character or an
// other character, and no row is both of these. White space belongs to none of the three.
TEST(ViClasses, WordBigWordOther) {
  struct Row {
    char32_t c;
    bool word, big, other;
  };
  // The non-ASCII rows pin the classes to Unicode properties: U+00E9 is a letter, U+0663 a decimal
  // digit, U+2164 a letter-like numeral, U+20AC a symbol, and U+00A0 and U+3000 are spaces.
  const std::vector<Row> rows = {
      {U'a', true, true, false},    {U'Z', true, true, false},     {U'7', true, true, false},
      {U'_', true, true, false},    {0x00E9, true, true, false},   {0x0663, true, true, false},
      {0x2164, true, true, false},  {U'.', false, true, true},     {U'(', false, true, true},
      {U'-', false, true, true},    {0x20AC, false, true, true},   {U' ', false, false, false},
      {U'\t', false, false, false}, {0x00A0, false, false, false}, {0x3000, false, false, false},
  };
  for (const Row &r : rows) {
    // The cast makes the trace print the code point as a number, which stays readable for the
    // spaces and the non-ASCII rows.
    SCOPED_TRACE(static_cast<unsigned>(r.c));
    EXPECT_EQ(Vi::isWordChar(r.c), r.word);
    EXPECT_EQ(Vi::isBigWordChar(r.c), r.big);
    EXPECT_EQ(Vi::isOtherChar(r.c), r.other);
  }
  // Space fails isWordChar and '.' fails both predicates, so the three checks below cover a match
  // on the left, a match on the right and no match.
  const auto either = Vi::predOr(Vi::isWordChar, [](char32_t c) { return c == U' '; });
  EXPECT_TRUE(either(U'a'));
  EXPECT_TRUE(either(U' '));
  EXPECT_FALSE(either(U'.'));
}

// The lookups go one way: asking for the right partner of a closing brace gives nothing. '%' can
// therefore tell from which lookup succeeds whether to scan forward or backward.
TEST(ViBraces, LookupsAndScan) {
  EXPECT_EQ(Vi::matchingRightBrace(U'('), U')');
  EXPECT_EQ(Vi::matchingRightBrace(U'{'), U'}');
  EXPECT_EQ(Vi::matchingRightBrace(U')'), std::nullopt);
  EXPECT_EQ(Vi::matchingLeftBrace(U']'), U'[');
  EXPECT_EQ(Vi::matchingLeftBrace(U'['), std::nullopt);
  EXPECT_EQ(Vi::matchingLeftBrace(U'x'), std::nullopt);

  // Only the pair's own characters count; the partner comes first.
  const auto found = Vi::scanBraces(U'{', U'}', LineHelpers::gs(U"[}]x"));
  // The scan starts just after an opening '{'. It passes '[' without counting it and stops at '}',
  // so the walked part comes back reversed as "}[" and the unread part is "]x".
  ASSERT_TRUE(found);
  EXPECT_EQ(LineHelpers::text(found->first), "}[");
  EXPECT_EQ(LineHelpers::text(found->second), "]x");
  // One brace is already open when the scan starts. In "()" the '(' makes that two and the ')'
  // brings it back to one, so the text runs out with no partner found.
  EXPECT_FALSE(Vi::scanBraces(U'(', U')', LineHelpers::gs(U"()")));
  EXPECT_FALSE(Vi::scanBraces(U'(', U')', {}));
}

TEST(ViMovements, TableOrderAndKeys) {
  // Collects one letter per table entry, with '#' for a key that holds no character. The tag is
  // tested first because only a character key has a character to read.
  std::string keys;
  for (const auto &[k, m] : Vi::movements())
    keys += k.baseKey.tag() == System::Console::Pelorin::Key::BaseKey::Tag::KeyChar
                ? static_cast<char>(k.baseKey.character())
                : '#';
  // The comparison fixes the order as well as the set of keys, which is what lets the next two
  // checks index the arrow keys as entries 3 and 4.
  EXPECT_EQ(keys, "hl ##0$^%wWbBeE");
  EXPECT_EQ(Vi::movements()[3].first, simpleKey(System::Console::Pelorin::Key::LeftKey));
  EXPECT_EQ(Vi::movements()[4].first, simpleKey(System::Console::Pelorin::Key::RightKey));
}

struct MotionRow {
  std::u32string line;
  // Index of the grapheme under the cursor, counted from 0. A base character and its marks count
  // as one.
  std::size_t cursor;
  std::vector<Key> keys; // the motion key, and its target if any
  std::int64_t count;
  long expected; // the cursor after; -1 for CEmpty
};

// Runs the keys through pureMovements on the counted line.
PelorinTest::Run<LS::CommandMode> move(const MotionRow &r) {
  // The count is put straight into the start state instead of being typed as digits, so no count
  // prompt is drawn and the effects hold only what the motion itself draws.
  return runCommand(Cmd::keyCommand(Vi::pureMovements()),
                    Vi::ArgCommandMode{r.count, cmAt(r.line, r.cursor)}, r.keys);
}

// Gives one key per character, so U"fx" becomes the motion key 'f' followed by its target 'x'.
std::vector<Key> k(Kiln::TextView t) {
  return charKeys(t);
}

// A motion works on insert positions and the result is then held to the last grapheme. From 4 in
// "foo bar", 'w' finds no further word and reaches position 7, which becomes cursor 6. 'e'
// likewise falls through to the last grapheme when no later word ends, as in "foo  " from 2 to 4.
TEST(ViMotions, Examples) {
  // 't' and 'T' skip a target right beside the cursor, since otherwise they could not move: in
  // "axbxc" from 0, 'tx' passes the x at 1, finds the one at 3 and stops at 2. 'f' and 't' without
  // a match go to the last grapheme, 'F' and 'T' to the first. '%' swaps ends on each repetition,
  // so count 2 on "(a)" returns to 0 and count 3 ends on 2.
  const std::vector<MotionRow> rows = {
      {U"abc", 0, k(U"h"), 1, 0},
      {U"abc", 2, k(U"l"), 1, 2},
      {U"abc", 2, k(U" "), 1, 2},
      {U"abc", 1, k(U"l"), 5, 2},
      {U"abc", 2, {simpleKey(System::Console::Pelorin::Key::LeftKey)}, 2, 0},
      {U"abc", 0, {simpleKey(System::Console::Pelorin::Key::RightKey)}, 1, 1},
      {U"abc", 2, k(U"0"), 1, 0},
      {U"abc", 0, k(U"$"), 3, 2},
      {U"foo bar", 0, k(U"w"), 1, 4},
      {U"foo bar", 4, k(U"w"), 1, 6},
      {U"foo.bar", 0, k(U"w"), 1, 3},
      {U"foo.bar", 3, k(U"w"), 1, 4},
      {U"foo  bar", 1, k(U"w"), 1, 5},
      {U"foo bar baz", 0, k(U"w"), 2, 8},
      {U"foo.bar baz", 0, k(U"W"), 1, 8},
      {U"foo.bar baz", 8, k(U"W"), 1, 10},
      {U"foo bar", 0, k(U"b"), 1, 0},
      {U"foo bar", 4, k(U"b"), 1, 0},
      {U"foo bar", 5, k(U"b"), 1, 4},
      {U"foo.bar", 4, k(U"b"), 1, 3},
      {U"  foo", 4, k(U"b"), 1, 2},
      {U"foo.bar baz", 6, k(U"B"), 1, 0},
      {U"foo.bar baz", 8, k(U"B"), 1, 0},
      {U"foo bar", 0, k(U"e"), 1, 2},
      {U"foo bar", 2, k(U"e"), 1, 6},
      {U"a b", 0, k(U"e"), 1, 2},
      {U"foo  ", 2, k(U"e"), 1, 4},
      {U"ab.cd", 1, k(U"e"), 1, 2},
      {U"ab.cd ef", 0, k(U"E"), 1, 4},
      {U"ab.cd ef", 4, k(U"E"), 1, 7},
      {U"   abc", 5, k(U"^"), 1, 3},
      {U"   ", 0, k(U"^"), 1, 2},
      {U"   abc", 5, k(U"^"), 4, 3},
      {U"x(a[b]c)y", 1, k(U"%"), 1, 7},
      {U"x(a[b]c)y", 7, k(U"%"), 1, 1},
      {U"x(a[b]c)y", 3, k(U"%"), 1, 5},
      {U"x(a[b]c)y", 0, k(U"%"), 1, 0},
      {U"(()", 0, k(U"%"), 1, 0},
      {U"{[}]", 0, k(U"%"), 1, 2},
      {U"(a)", 0, k(U"%"), 2, 0},
      {U"(a)", 0, k(U"%"), 3, 2},
      {U"axbxc", 0, k(U"fx"), 1, 1},
      {U"axbxc", 1, k(U"fx"), 1, 3},
      {U"axbxc", 3, k(U"fx"), 1, 4},
      {U"axbxc", 0, k(U"fx"), 2, 3},
      {U"axbxc", 0, k(U"fx"), 3, 4},
      {U"axbxc", 4, k(U"Fx"), 1, 3},
      {U"axbxc", 3, k(U"Fx"), 1, 1},
      {U"axbxc", 1, k(U"Fx"), 1, 0},
      {U"axbxc", 0, k(U"tx"), 1, 2},
      {U"axbxc", 2, k(U"tx"), 1, 4},
      {U"axbxc", 4, k(U"Tx"), 1, 2},
      {U"axbxc", 2, k(U"Tx"), 1, 0},
      {U"axbxc", 3, k(U"Tx"), 1, 2},
      {U"abxxc", 1, k(U"tx"), 1, 2},
      {U"ba\u0301c", 0, k(U"fa"), 1, 1},
  };
  for (const MotionRow &r : rows) {
    SCOPED_TRACE(Kiln::toUtf8(r.line) + " from " + std::to_string(r.cursor) + " keys " +
                 Kiln::show(r.keys) + " count " + std::to_string(r.count));
    const auto run = move(r);
    // This must be an ASSERT, because the checks below dereference the result, which needs a
    // finished run.
    ASSERT_EQ(run.end, End::Finished);
    EXPECT_TRUE(run.unused.empty());
    EXPECT_EQ(cursorOf(*run.result), r.expected);
    EXPECT_EQ(ViHelpers::lineOf(*run.result), Kiln::toUtf8(r.line));
    // One redraw, without the count prompt.
    ASSERT_EQ(run.effects.size(), 1u);
    // The redraw is compared through the insert state, where the command-mode cursor on a grapheme
    // is shown as a bar just before it.
    EXPECT_EQ(run.effects[0], "LineChange " + describe(LS::insertFromCommandMode(*run.result)));
  }
}

TEST(ViMotions, EmptyLineStaysEmptyAndTargetsAreUsedUp) {
  for (const auto &[key, motion] : Vi::movements()) {
    // A repeated motion must leave CEmpty as it is, and the largest count must do so too.
    for (std::int64_t count : {1, 3, 9999}) {
      const auto run = runCommand(Cmd::keyCommand(Vi::pureMovements()),
                                  Vi::ArgCommandMode{count, LS::CEmpty{}}, {key});
      ASSERT_EQ(run.end, End::Finished);
      EXPECT_EQ(cursorOf(*run.result), -1) << Kiln::show(key);
    }
  }
  // The target motions are not entries of movements(), so the loop above does not reach them.
  for (char32_t t : std::u32string_view(U"fFtT")) {
    const auto run =
        runCommand(Cmd::keyCommand(Vi::pureMovements()), Vi::ArgCommandMode{2, LS::CEmpty{}},
                   {simpleChar(t), simpleChar(U'x')});
    ASSERT_EQ(run.end, End::Finished);
    // The target is read even though there is nothing to search. If it were not, the 'x' would be
    // left over and taken as a command of its own.
    EXPECT_EQ(run.keysUsed, 2u);
    EXPECT_EQ(cursorOf(*run.result), -1);
  }
}

TEST(ViMotions, TargetKeyThatIsNoCharacterCancels) {
  // Four ways of being no target: two control characters, a key without a character, and a
  // character with a modifier.
  for (const Key &after :
       {esc, simpleChar(U'\n'), simpleKey(System::Console::Pelorin::Key::LeftKey),
        System::Console::Pelorin::Key::metaChar(U'x')}) {
    SCOPED_TRACE(Kiln::show(after));
    const auto run =
        runCommand(Cmd::keyCommand(Vi::pureMovements()), Vi::ArgCommandMode{3, cmAt(U"axbxc", 0)},
                   {simpleChar(U'f'), after});
    ASSERT_EQ(run.end, End::Finished);
    // The line does hold an x that 'f' could reach, so a cursor still on 0 shows that the search
    // never ran.
    EXPECT_EQ(cursorOf(*run.result), 0);
    // The line is redrawn without the count, and the key is left over.
    EXPECT_EQ(run.effects, std::vector<std::string>{"LineChange |axbxc"});
    // The refused key stays unread, so whatever reads next can still act on it, for example Enter
    // ending the line.
    EXPECT_EQ(run.unused, std::vector<Key>{after});
  }
}

TEST(ViMotions, UnboundKeysAreLeftToOthers) {
  const auto map = Vi::pureMovements();
  // The last two keys are 'w' with a modifier. The bare 'w' is bound, so the lookup has to compare
  // modifiers as well as the base key.
  for (const Key &key : {simpleChar(U'x'), simpleChar(U'1'), esc, simpleChar(U'\n'),
                         System::Console::Pelorin::Key::metaChar(U'w'),
                         System::Console::Pelorin::Key::ctrlKey(simpleChar(U'w'))})
    EXPECT_FALSE(map.lookupKM(key)) << Kiln::show(key);
}

// ---------------------------------------------------------------------------
// Kill targets

// What an operator would act on: the killed text and the rest, with the
// cursor marked.
struct Extent {
  // Plain text without a cursor mark, unlike rest, where '|' shows the insert position left after
  // the kill.
  std::string killed;
  std::string rest;
  friend bool operator==(const Extent &, const Extent &) = default;
  // Lets a failed comparison print both parts of the extent.
  friend std::ostream &operator<<(std::ostream &o, const Extent &e) {
    return o << "{killed '" << e.killed << "', rest '" << e.rest << "'}";
  }
};
using KillResult = std::optional<Extent>; // absent: the operator's fallback ran

// Builds the map the operators use, but with a command that records the extent instead of changing
// a line or the kill ring. The outcome can then be compared directly.
Cmd::KeyCommand<Vi::ArgCommandMode, KillResult> killMap() {
  using C = Cmd::Command<Vi::ArgCommandMode, KillResult>;
  // The empty optional keeps a refused target apart from a motion that kills nothing, which gives
  // an Extent with an empty killed text.
  const C fallback([](const Vi::ArgCommandMode &) { return Cmd::pure(KillResult()); });
  return Vi::useMovementsForKill<KillResult>(fallback, [](KR::KillHelper h) {
    // The helper is captured by value because the command runs later, after the function that made
    // it has returned.
    return C([h](const Vi::ArgCommandMode &a) {
      // The operator's cursor on a grapheme becomes the insert position before it, and the count
      // travels along so that applyArgHelper can repeat the motion.
      auto [killed, rest] = KR::applyArgHelper(
          h, LS::ArgMode<LS::InsertMode>{a.arg, LS::insertFromCommandMode(a.argState)});
      return Cmd::pure(KillResult(Extent{LineHelpers::text(killed), describe(rest)}));
    });
  });
}

struct KillRow {
  std::u32string line;
  std::size_t cursor;
  // Characters are enough here, since no row uses an arrow key.
  std::u32string keys;
  std::int64_t count;
  Extent expected;
};

// Kill extents differ from the cursor motions. 'e' takes the last character of the run and may
// stop in the run under the cursor: from 2 in "foo bar" it kills "o", where the motion goes on to
// 6. '%' takes both brackets, whichever one the cursor is on, and a count does not make it swing
// back.
TEST(ViKillTargets, Examples) {
  // For a kill, 'f' starts looking on the cursor itself: from 1 in "axbxc", 'fx' kills just "x".
  // 't' starts one further on and kills "xb". Without a match 'f' and 't' kill to the end and 'F'
  // and 'T' back to the start. An empty line gives an empty extent, not the fallback.
  const std::vector<KillRow> rows = {
      {U"foo bar", 0, U"e", 1, {"foo", "| bar"}},
      {U"foo bar", 2, U"e", 1, {"o", "fo| bar"}},
      {U"foo bar", 3, U"e", 1, {" bar", "foo|"}},
      {U"foo bar", 0, U"e", 2, {"foo bar", "|"}},
      {U"foo  bar  ", 8, U"e", 1, {"  ", "foo  bar|"}},
      {U"ab-+cd ef", 2, U"e", 1, {"-+", "ab|cd ef"}},
      {U"foo.bar baz", 0, U"E", 1, {"foo.bar", "| baz"}},
      {U"foo.bar baz", 7, U"E", 1, {" baz", "foo.bar|"}},
      {U"a b", 0, U"E", 1, {"a", "| b"}},
      {U"foo bar", 0, U"w", 1, {"foo ", "|bar"}},
      {U"foo bar", 4, U"w", 1, {"bar", "foo |"}},
      {U"foo bar baz", 0, U"w", 2, {"foo bar ", "|baz"}},
      {U"foo bar", 4, U"b", 1, {"foo ", "|bar"}},
      {U"foo.bar baz", 8, U"B", 1, {"foo.bar ", "|baz"}},
      {U"abc", 1, U"$", 1, {"bc", "a|"}},
      {U"abc", 2, U"0", 1, {"ab", "|c"}},
      {U"  abc", 4, U"^", 3, {"ab", "  |c"}},
      {U"abc", 0, U"h", 1, {"", "|abc"}},
      {U"x(a[b]c)y", 1, U"%", 1, {"(a[b]c)", "x|y"}},
      {U"x(a[b]c)y", 7, U"%", 1, {"(a[b]c)", "x|y"}},
      {U"x(a[b]c)y", 7, U"%", 2, {"(a[b]c)", "x|y"}},
      {U"x(a[b]c)y", 0, U"%", 1, {"", "|x(a[b]c)y"}},
      {U"((a)", 0, U"%", 1, {"", "|((a)"}},
      {U"axbxc", 0, U"fx", 1, {"ax", "|bxc"}},
      {U"axbxc", 1, U"fx", 1, {"x", "a|bxc"}},
      {U"axbxc", 0, U"fx", 2, {"axbx", "|c"}},
      {U"axbxc", 3, U"Fx", 1, {"xb", "a|xc"}},
      {U"axbxc", 4, U"Fx", 1, {"x", "axb|c"}},
      {U"axbxc", 0, U"tx", 1, {"a", "|xbxc"}},
      {U"axbxc", 1, U"tx", 1, {"xb", "a|xc"}},
      {U"axbxc", 4, U"Tx", 1, {"bx", "ax|c"}},
      {U"axbxc", 3, U"Tx", 1, {"b", "ax|xc"}},
      {U"abc", 0, U"fx", 1, {"abc", "|"}},
      {U"abc", 0, U"tx", 1, {"abc", "|"}},
      {U"abc", 2, U"Fx", 1, {"ab", "|c"}},
      {U"abc", 2, U"Tx", 1, {"ab", "|c"}},
      {U"xxab", 0, U"tx", 1, {"x", "|xab"}},
      {U"xxab", 2, U"Tx", 1, {"x", "x|ab"}},
      {U"", 0, U"w", 3, {"", "|"}},
      {U"", 0, U"fa", 1, {"", "|"}},
  };
  const auto map = Cmd::keyCommand(killMap());
  for (const KillRow &r : rows) {
    SCOPED_TRACE(Kiln::toUtf8(r.line) + " from " + std::to_string(r.cursor) + " keys " +
                 Kiln::toUtf8(r.keys) + " count " + std::to_string(r.count));
    const auto run =
        runCommand(map, Vi::ArgCommandMode{r.count, cmAt(r.line, r.cursor)}, charKeys(r.keys));
    ASSERT_EQ(run.end, End::Finished);
    EXPECT_TRUE(run.unused.empty());
    // Two optionals are nested: the outer one says that the run produced a result, the inner one
    // that a kill target was found and not the fallback.
    ASSERT_TRUE(*run.result);
    EXPECT_EQ(**run.result, r.expected);
  }
}

TEST(ViKillTargets, TargetKeyThatIsNoCharacterRunsTheFallback) {
  const auto run = runCommand(Cmd::keyCommand(killMap()), Vi::ArgCommandMode{1, cmAt(U"abc", 0)},
                              {simpleChar(U'f'), esc});
  ASSERT_EQ(run.end, End::Finished);
  // The command finishes normally and its value is the empty KillResult, so the fallback ran in
  // place of an operator.
  EXPECT_FALSE(*run.result);
  EXPECT_EQ(run.unused, std::vector<Key>{esc});
}

TEST(ViKillTargets, MarksCountByTheirBase) {
  // 'f' with target a stops on an a with a mark; the kill takes the marks.
  const auto run = runCommand(Cmd::keyCommand(killMap()),
                              Vi::ArgCommandMode{1, cmAt(U"xa\u0301b", 0)}, charKeys(U"fa"));
  ASSERT_TRUE(run.result && *run.result);
  // The grapheme is removed whole, so the killed text holds three code points for two graphemes.
  EXPECT_EQ((*run.result)->killed, "xa\u0301");
  EXPECT_EQ((*run.result)->rest, "|b");
}

TEST(ViKillTargets, WordEraseIsTheBigWordBackMotion) {
  // The cursor is on the final b. The motion goes back over the space and on through the '.' to
  // index 2; the small-word motion would have stopped at 6 and killed only "bar ".
  const auto [killed, rest] = KR::applyHelper(Vi::wordErase(), ViHelpers::imAt(U"a foo.bar b", 10));
  EXPECT_EQ(LineHelpers::text(killed), "foo.bar ");
  EXPECT_EQ(describe(rest), "a |b");
}

} // namespace

// Count 9999 on a line of 100,000 graphemes: every motion and kill target
// ends where its rule says, on a small stack, and costs no more than a few
// walks over the line.
TEST(ViMotions, LongLineWithTheLargestCount) {
  // A walk that recursed once per grapheme would need 100,000 frames here, so the small stack
  // exposes recursion that the short lines above cannot.
  KilnTest::runOnSmallStack([] {
    std::u32string line;
    for (int i = 0; i < 20000; ++i)
      line += U"ab (]";
    // 20,000 copies of five characters. They are all ASCII, so bytes, characters and graphemes
    // have the same count and size() can be compared with it.
    const std::size_t n = line.size();
    const auto map = Cmd::keyCommand(Vi::pureMovements());
    const auto kills = Cmd::keyCommand(killMap());
    const LS::CommandMode start = cmAt(line, 0);
    // This loop checks only that the largest count finishes for each table entry, and that a
    // motion keeps the length. The exact landing places follow below.
    for (const auto &[key, m] : Vi::movements()) {
      const auto run = runCommand(map, Vi::ArgCommandMode{9999, start}, {key});
      ASSERT_EQ(run.end, End::Finished);
      EXPECT_EQ(ViHelpers::lineOf(*run.result).size(), n);
      const auto cut = runCommand(kills, Vi::ArgCommandMode{9999, start}, {key});
      ASSERT_EQ(cut.end, End::Finished);
    }
    // 'w' stops at the "(]" run and at the next "ab" of each "ab (]"; 'W'
    // only at the "(]" run; 'f' at each ']'.
    const auto w = runCommand(map, Vi::ArgCommandMode{9999, start}, charKeys(U"w"));
    // The stops are 3, 5, 8, 10 and so on, two for each five characters. 9999 steps are 4999 full
    // pairs, which reach 24995, and one more step of 3, giving 24998.
    EXPECT_EQ(cursorOf(*w.result), 9999 / 2 * 5 + 3);
    const auto bigW = runCommand(map, Vi::ArgCommandMode{9999, start}, charKeys(U"W"));
    // "(]ab" is a single big word because no space divides it, so the stops are 3, 8, 13 and so
    // on. The 9999th is 3 + 49990 = 49993.
    EXPECT_EQ(cursorOf(*bigW.result), 3 + 9998 * 5);
    const auto f = runCommand(map, Vi::ArgCommandMode{9999, start}, charKeys(U"f]"));
    // The ']' characters stand at 4, 9, 14 and so on, one less than a multiple of five, so the
    // 9999th is at 49994.
    EXPECT_EQ(cursorOf(*f.result), 9999 * 5 - 1);
    const auto dw = runCommand(kills, Vi::ArgCommandMode{9999, start}, charKeys(U"W"));
    // The kill runs from 0 up to the place 'W' reaches but does not include it, so its length
    // equals that cursor index, 49993.
    EXPECT_EQ((*dw.result)->killed.size(), 3u + 9998 * 5);

    // A line of white space only: '^' goes to its end at once.
    const std::u32string blank(100000, U' ');
    const auto caret = runCommand(map, Vi::ArgCommandMode{9999, cmAt(blank, 0)}, charKeys(U"^"));
    // The motion reaches insert position 100,000, and the command-mode cursor is held to the last
    // grapheme.
    EXPECT_EQ(cursorOf(*caret.result), 99999);
    const auto dcaret = runCommand(kills, Vi::ArgCommandMode{9999, cmAt(blank, 0)}, charKeys(U"^"));
    // A kill works on insert positions without that limit, so it takes the last space too: 100,000
    // graphemes, not 99,999.
    EXPECT_EQ((*dcaret.result)->killed.size(), 100000u);
  });
}

} // namespace ViMotionsTest
