/*
 * Checks how keys are parsed from names, printed, ordered, built and stored in blocks. The tests
 * are mostly tables: each row pairs an input with its expected result, and a loop checks them in
 * turn. Parsing and printing meet in a round trip, where a key's text is widened from UTF-8 and
 * parsed again. The block tests compare a KeyBlock with a plain vector of the same keys, so the
 * vector serves as the model for slicing, appending and replacing. The tests share constants and a
 * helper but no changing state, so they may run in any order.
 */
#include <System/Console/Pelorin/Key.hpp>

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace KeyTest {

using namespace System::Console::Pelorin::Key;
using Kiln::show;

namespace {

// The flags stand in the order control, meta, shift. The expected keys below spell them out by
// position, so a change of that order would alter their meaning without a compile error.
constexpr Modifier ctrl{true, false, false};
constexpr Modifier shift{false, false, true};

// One row of the parse table. An empty key means that the parser must refuse the name.
struct NameCase {
  Kiln::Text name;
  std::optional<Key> key;
};

// Turns an optional key into text, so that a failed row prints key names and a refused name can be
// compared like any other result.
std::string describe(const std::optional<Key> &k) {
  return k ? show(*k) : "absent";
}

TEST(KeyNames, ParseTable) {
  // Words are split at hyphens and empty ones dropped; the last is the base and the others are
  // modifiers, with unknown ones ignored. So "a--b" gives b, while "ctrl-" leaves "ctrl" itself as
  // the base and is refused. Control and shift are folded into a character where possible:
  // "shift-a" becomes A without a flag. With both, control wins and shift stays a flag, as in
  // "ctrl-shift-a". The largest 64-bit number is accepted after f, and one more is refused.
  const std::vector<NameCase> rows = {
      {U"a", simpleChar(U'a')},
      {U"A", simpleChar(U'A')},
      {U"ctrl-a", simpleChar(0x01)},
      {U"Ctrl-A", simpleChar(0x01)},
      {U"control-a", simpleChar(0x01)},
      {U"CONTROL-a", simpleChar(0x01)},
      {U"ctrl-?", simpleChar(0x7F)},
      {U"ctrl-[", simpleChar(0x1B)},
      {U"ctrl-@", simpleChar(0x00)},
      {U"ctrl-`", simpleChar(0x00)},
      {U"ctrl-1", simpleChar(0x11)},
      {U"ctrl-\u00e9", simpleChar(0x89)},
      {U"shift-a", simpleChar(U'A')},
      {U"meta-shift-a", metaChar(U'A')},
      {U"ctrl-shift-a", Key{shift, KeyChar(0x01)}},
      {U"shift-1", simpleChar(U'1')},
      {U"shift-\u00e9", simpleChar(U'\u00c9')},
      {U"shift-left", Key{shift, LeftKey}},
      {U"ctrl-Left", Key{ctrl, LeftKey}},
      {U"meta-x", metaChar(U'x')},
      {U"meta-ctrl-x", metaChar(0x18)},
      {U"ctrl-ctrl-x", simpleChar(0x18)},
      {U"shift-f3", Key{shift, FunKey(3)}},
      {U"ctrl-meta-shift-Up", Key{{true, true, true}, UpKey}},
      {U"f1", simpleKey(FunKey(1))},
      {U"F12", simpleKey(FunKey(12))},
      {U"f07", simpleKey(FunKey(7))},
      {U"f0", simpleKey(FunKey(0))},
      {U"f9223372036854775807", simpleKey(FunKey(9223372036854775807))},
      {U"f", simpleChar(U'f')},
      {U"F", simpleChar(U'F')},
      {U"Return", simpleChar(0x0A)},
      {U"ENTER", simpleChar(0x0A)},
      {U"tab", simpleChar(0x09)},
      {U"Escape", simpleChar(0x1B)},
      {U"esc", simpleChar(0x1B)},
      {U"left", simpleKey(LeftKey)},
      {U"LEFT", simpleKey(LeftKey)},
      {U"Right", simpleKey(RightKey)},
      {U"down", simpleKey(DownKey)},
      {U"up", simpleKey(UpKey)},
      {U"KillLine", simpleKey(KillLine)},
      {U"home", simpleKey(Home)},
      {U"End", simpleKey(End)},
      {U"pagedown", simpleKey(PageDown)},
      {U"PageUp", simpleKey(PageUp)},
      {U"backspace", simpleKey(Backspace)},
      {U"Delete", simpleKey(Delete)},
      {U"reversesearchhistory", simpleKey(SearchReverse)},
      {U"ForwardSearchHistory", simpleKey(SearchForward)},
      {U"hyper-a", simpleChar(U'a')},
      {U"-a", simpleChar(U'a')},
      {U"a-", simpleChar(U'a')},
      {U"a--b", simpleChar(U'b')},
      {U"f-1", simpleChar(U'1')}, // "f" is an unknown modifier word
      {U"\u00e9", simpleChar(U'\u00e9')},
      // Names that name no key.
      {U"", std::nullopt},
      {U"-", std::nullopt},
      {U"--", std::nullopt},
      {U"ctrl-", std::nullopt},
      {U"ctrl--", std::nullopt},
      {U"fx", std::nullopt},
      {U"f1x", std::nullopt},
      {U"f+1", std::nullopt},
      {U"f0x1", std::nullopt},
      {U"f9223372036854775808", std::nullopt},
      {U"f99999999999999999999999", std::nullopt},
      {U"space", std::nullopt},
      {U"SearchReverse", std::nullopt},
      {U"ctrl-nosuchkey", std::nullopt},
      {U"ab", std::nullopt},
      {U"\t", std::nullopt},
      {U"ctrl-\x01", std::nullopt},
      {U"\u0301x", std::nullopt},
  };
  for (const auto &row : rows)
    EXPECT_EQ(describe(parseKey(row.name)), describe(row.key))
        << "name " << Kiln::showLitString(row.name);
  // The key named esc and ctrl-[ are the same key.
  EXPECT_EQ(parseKey(U"ctrl-["), parseKey(U"esc"));
  // A modifier word never makes the name fail, but a bad base always does.
  EXPECT_EQ(parseKey(U"ctrl-meta-f1x"), std::nullopt);
}

TEST(KeyNames, TextForms) {
  // A control character prints as ctrl- and the character with bits 0x60 set: 0x01 gives a, 0x1C
  // gives | and 0x80 gives U+00E0. Tab, Return and Esc have names that come first. For 0x1F the
  // result would be 0x7F, which is not printable, so a quoted literal appears instead. Texts are
  // not unique: 0x01 and a flagged with control both print as ctrl-a.
  const std::vector<std::pair<Key, std::string>> rows = {
      {simpleChar(U'a'), "a"},
      {simpleChar(U' '), " "},
      {simpleChar(0x01), "ctrl-a"},
      {simpleChar(0x00), "ctrl-`"},
      {simpleChar(0x0D), "ctrl-m"},
      {simpleChar(0x08), "ctrl-h"},
      {simpleChar(0x1C), "ctrl-|"},
      {simpleChar(0x1D), "ctrl-}"},
      {simpleChar(0x1E), "ctrl-~"},
      {simpleChar(0x1F), "'\\US'"},
      {simpleChar(0x7F), "'\\DEL'"},
      {simpleChar(0x80), "ctrl-\u00e0"},
      {simpleChar(0x2028), "'\\8232'"},
      {simpleChar(0x09), "Tab"},
      {simpleChar(0x0A), "Return"},
      {simpleChar(0x1B), "Esc"},
      {simpleChar(U'\u00e9'), "\u00e9"},
      {Key{ctrl, KeyChar(U'a')}, "ctrl-a"},
      {metaChar(U'x'), "meta-x"},
      {metaChar(0x1B), "meta-Esc"},
      {metaChar(0x01), "meta-ctrl-a"},
      {Key{shift, LeftKey}, "shift-Left"},
      {Key{{true, false, true}, KeyChar(U'a')}, "ctrl-shift-a"},
      {Key{{true, true, true}, UpKey}, "ctrl-meta-shift-Up"},
      {simpleKey(FunKey(5)), "f5"},
      {simpleKey(FunKey(-2)), "f-2"},
      {simpleKey(RightKey), "Right"},
      {simpleKey(DownKey), "Down"},
      {simpleKey(KillLine), "KillLine"},
      {simpleKey(Home), "Home"},
      {simpleKey(End), "End"},
      {simpleKey(PageDown), "PageDown"},
      {simpleKey(PageUp), "PageUp"},
      {simpleKey(Backspace), "Backspace"},
      {simpleKey(Delete), "Delete"},
      {simpleKey(SearchReverse), "SearchReverse"},
      {simpleKey(SearchForward), "SearchForward"},
  };
  for (const auto &[key, text] : rows) {
    EXPECT_EQ(show(key), text);
    // By the Haskell convention 11 is the precedence of a function argument, where a compound
    // value would be put in brackets.
    EXPECT_EQ(Kiln::showsPrec(11, key), text) << "keys are never parenthesised";
  }
  // A modifier printed alone has hyphens between its words but none at the end. No flags give an
  // empty text, and a list is joined by commas without spaces.
  EXPECT_EQ(show(Modifier{true, false, true}), "ctrl-shift");
  EXPECT_EQ(show(noModifier), "");
  EXPECT_EQ(show(std::vector<Key>{metaChar(U'x'), simpleKey(FunKey(1))}), "[meta-x,f1]");
  EXPECT_EQ(show(std::vector<Key>{}), "[]");
}

TEST(KeyNames, PrintedNamesReadBack) {
  // Every key without flags on a printable character or a named key reads
  // back from its text, except the two search keys, whose text is no name.
  for (const Key k : {simpleChar(U'q'), simpleChar(0x01), simpleChar(0x0A), simpleChar(0x09),
                      simpleChar(0x1B), metaChar(U'x'), Key{shift, LeftKey},
                      Key{{true, true, true}, UpKey}, simpleKey(FunKey(12)), simpleKey(PageUp)})
    EXPECT_EQ(parseKey(Kiln::fromUtf8(show(k))), k) << show(k);
  // The parser knows this key as reversesearchhistory, so its printed form is refused.
  EXPECT_EQ(parseKey(Kiln::fromUtf8(show(simpleKey(SearchReverse)))), std::nullopt);
}

// Flags compare first, control before meta before shift, with unset below set. That puts shift
// alone below meta alone, and meta with shift below control alone. Under equal flags, characters
// come before function keys, and those before the named keys.
TEST(KeyOrder, FollowsModifierThenAlternativeThenField) {
  // In ascending order.
  const std::vector<Key> ascending = {
      simpleChar(0x00),
      simpleChar(U'a'),
      simpleChar(0x10FFFF),
      simpleChar(0xFFFFFFFF),
      // Numbers of either sign past 32 bits keep their order.
      simpleKey(FunKey(INT64_MIN)),
      simpleKey(FunKey(-(std::int64_t(1) << 32))),
      simpleKey(FunKey(-1)),
      simpleKey(FunKey(1)),
      simpleKey(FunKey(12)),
      simpleKey(FunKey(std::int64_t(1) << 32)),
      simpleKey(FunKey(INT64_MAX)),
      simpleKey(LeftKey),
      simpleKey(RightKey),
      simpleKey(DownKey),
      simpleKey(UpKey),
      simpleKey(KillLine),
      simpleKey(Home),
      simpleKey(End),
      simpleKey(PageDown),
      simpleKey(PageUp),
      simpleKey(Backspace),
      simpleKey(Delete),
      simpleKey(SearchReverse),
      simpleKey(SearchForward),
      Key{shift, KeyChar(U'a')},
      Key{shift, SearchForward},
      metaChar(U'a'),
      Key{{false, true, true}, KeyChar(U'a')},
      Key{ctrl, KeyChar(U'a')},
      Key{ctrl, LeftKey},
      Key{{true, false, true}, KeyChar(0)},
      Key{{true, true, false}, KeyChar(0)},
      Key{{true, true, true}, SearchForward},
  };
  EXPECT_EQ(FunKey(INT64_MIN).number(), INT64_MIN);
  // The number needs its full 64 bits: cut to 32, this one would become -7.
  EXPECT_EQ(FunKey(-(std::int64_t(1) << 32) - 7).number(), -(std::int64_t(1) << 32) - 7);
  // A key answers zero for the field it does not have: a function key has no character, and a
  // character key has no number, whatever its value.
  EXPECT_EQ(FunKey(-(std::int64_t(1) << 32)).character(), U'\0');
  EXPECT_EQ(KeyChar(0xFFFFFFFF).number(), 0);
  // Every pair is tried in both directions and against itself, so a key that compares below
  // itself, or two neighbours that compare equal, would fail.
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j)
          << show(ascending[i]) << " " << show(ascending[j]);
      EXPECT_EQ(ascending[i] == ascending[j], i == j);
    }
}

// Control clears bits 0x60, so 0x31 becomes 0x11 and 0xE9 becomes 0x89. The question mark is the
// exception: clearing would give 0x1F, but the result is 0x7F. U+1F600 has neither bit set and
// comes back unchanged.
TEST(KeyBuilders, ControlBitsAndFlags) {
  EXPECT_EQ(setControlBits(U'a'), 0x01u);
  EXPECT_EQ(setControlBits(U'A'), 0x01u);
  EXPECT_EQ(setControlBits(U'['), 0x1Bu);
  EXPECT_EQ(setControlBits(U'@'), 0x00u);
  EXPECT_EQ(setControlBits(U'`'), 0x00u);
  EXPECT_EQ(setControlBits(U'1'), 0x11u);
  EXPECT_EQ(setControlBits(U'?'), 0x7Fu);
  EXPECT_EQ(setControlBits(0xE9), 0x89u);
  EXPECT_EQ(setControlBits(0x1F600), 0x1F600u & ~0x60u);
  EXPECT_EQ(ctrlChar(U'_'), simpleChar(0x1F));
  // ctrlKey and metaKey only set a flag.
  EXPECT_EQ(ctrlKey(simpleChar(U'a')), (Key{ctrl, KeyChar(U'a')}));
  // The first key is the letter a with the control flag, the second is character 0x01 without
  // flags. They differ although both print as ctrl-a.
  EXPECT_NE(ctrlKey(simpleChar(U'a')), ctrlChar(U'a'));
  EXPECT_EQ(metaKey(Key{shift, LeftKey}), (Key{{false, true, true}, LeftKey}));
  // Canonical form moves control into the character and drops that flag, while meta and shift
  // stay. A function key has no character to take it, so its flags are left alone.
  EXPECT_EQ(canonicalizeKey(Key{{true, true, true}, KeyChar(U'a')}),
            (Key{{false, true, true}, KeyChar(0x01)}));
  EXPECT_EQ(canonicalizeKey(Key{{true, false, true}, FunKey(2)}),
            (Key{{true, false, true}, FunKey(2)}));
}

// A block gives back the keys it was made of, whichever way each is held:
// characters without modifiers inline, every other key aside.
TEST(KeyBlocks, HoldTheKeysInOrder) {
  const Key big = simpleChar(char32_t(0x80000001)); // past what is held inline
  // The rows cover an empty block, one held wholly inline, one held wholly aside, and one that
  // mixes both.
  const std::vector<std::vector<Key>> rows = {
      {},
      {simpleChar(U'a')},
      {simpleChar(U'a'), simpleChar(U'\r'), simpleChar(0)},
      {metaChar(U'x'), simpleKey(LeftKey), simpleKey(FunKey(-7)), big},
      {simpleChar(U'a'), ctrlKey(simpleChar(U'b')), simpleChar(U'c'), simpleKey(FunKey(1LL << 40)),
       simpleChar(U'\U0001F600')},
  };
  for (const std::vector<Key> &keys : rows) {
    SCOPED_TRACE(show(keys));
    const KeyBlock b(keys);
    EXPECT_EQ(b.size(), keys.size());
    EXPECT_EQ(b.toVector(), keys);
    // The index runs up to and including the size, where the rest must be an empty block.
    for (std::size_t i = 0; i <= keys.size(); ++i)
      EXPECT_EQ(b.from(i).toVector(),
                std::vector<Key>(keys.begin() + std::ptrdiff_t(i), keys.end()));
    KeyBlock pushed;
    for (const Key &k : keys)
      pushed.push_back(k);
    // A block grown key by key must equal one made from the whole vector.
    EXPECT_EQ(pushed, b);
  }
  EXPECT_EQ(show(KeyBlock{simpleChar(U'a'), ctrlChar(U'x'), metaChar(U'b')}), "[a,ctrl-x,meta-b]");
  // The character is the same in both, so equality has to look at the modifiers too.
  EXPECT_FALSE(KeyBlock{simpleChar(U'a')} == (KeyBlock{metaChar(U'a')}));
}

// chars(i) is the run of character keys without modifiers from i on, to
// the first other key.
TEST(KeyBlocks, CharactersRunToTheFirstOtherKey) {
  // The control character at index 1 carries no flags and so belongs to the run. The one at index
  // 5 is a character as well, but its meta flag ends the run that starts at index 4.
  const KeyBlock b{simpleChar(U'a'), simpleChar(U'\x01'), simpleChar(U'b'), simpleKey(LeftKey),
                   simpleChar(U'c'), metaChar(U'd'),      simpleChar(U'e')};
  // The literal is split because \x01b would be read as the single character 0x1B.
  EXPECT_EQ(b.chars(0), U"a\x01"
                        U"b");
  EXPECT_EQ(b.chars(2), U"b");
  EXPECT_EQ(b.chars(3), U"");
  EXPECT_EQ(b.chars(4), U"c");
  EXPECT_EQ(b.chars(6), U"e");
  // A start at or past the end gives an empty run rather than an error.
  EXPECT_EQ(b.chars(7), U"");
  EXPECT_EQ(b.chars(99), U"");
}

// replace changes one key, whichever way the old and the new are held.
TEST(KeyBlocks, ReplaceChangesOneKey) {
  const std::vector<Key> keys = {simpleChar(U'\r'), metaChar(U'x'), simpleChar(U'y'),
                                 simpleKey(UpKey)};
  // In turn these go from inline to inline, aside to aside, inline to aside and aside to inline.
  const std::vector<std::pair<std::size_t, Key>> rows = {
      {0, simpleChar(U'\n')}, {1, simpleKey(DownKey)}, {2, metaChar(U'z')}, {3, simpleChar(U'w')}};
  for (const auto &row : rows) {
    KeyBlock b(keys);
    b.replace(row.first, row.second);
    std::vector<Key> expected = keys;
    expected[row.first] = row.second;
    EXPECT_EQ(b.toVector(), expected) << row.first;
    // Equality must not depend on how a block came about: one changed in place equals one built
    // afresh from the same keys.
    EXPECT_EQ(b, KeyBlock(expected)) << row.first;
  }
}

} // namespace

} // namespace KeyTest
