// The key-sequence table and the decoding of key blocks.
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/Exception.hpp>

#include <KilnTest/SmallStack.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace BackendKeysTest {

namespace P = System::Console::Pelorin::Backend::Posix;
namespace K = System::Console::Pelorin::Key;
namespace Pr = System::Console::Pelorin::Prefs;
using K::Key;

namespace {

const Key up = K::simpleKey(K::UpKey);
const Key ctrlRight = K::ctrlKey(K::simpleKey(K::RightKey));
// Not the key of a built-in sequence used here, so a result of custom shows that the added entry
// was matched and not the built-in one.
const Key custom = K::simpleKey(K::FunKey(7));
const Key esc = K::simpleChar(0x1B);
Key ch(char32_t c) {
  return K::simpleChar(c);
}
Key meta(char32_t c) {
  return K::metaChar(c);
}

std::string showKeys(const std::vector<Key> &ks) {
  return Kiln::show(ks);
}

P::KeyTree builtins(P::KeySequences extra = {}) {
  // The order of the pointers matters: for the same sequence a later source replaces an earlier
  // one, so extra comes second. With ESC [ A mapped to custom in extra, the tree gives custom and
  // no longer up.
  return P::keyTreeOf({&P::builtinKeySequences(), &extra});
}

TEST(KeyDecoding, EdgeCases) {
  struct Row {
    const char *what;
    P::KeySequences extra; // inserted after the built-in table
    Kiln::Text block;
    std::vector<Key> keys;
  };
  // A sequence matches whole or not at all. ESC [ Z is not in the table, so ESC turns the next
  // character into meta '[' and Z is decoded by itself. With ESC [ 1 added, ESC [ 1 x follows the
  // trie towards ESC [ 1 ; 5 C and fails at x; the shorter match already passed is not taken up
  // again, which leaves meta '[', '1' and 'x'.
  const std::vector<Row> rows = {
      {"up arrow", {}, U"\x1b[A", {up}},
      {"ctrl-right", {}, U"\x1b[1;5C", {ctrlRight}},
      {"the other ctrl-right forms", {}, U"\x1b[5C\x1b[OC", {ctrlRight, ctrlRight}},
      {"ESC before a letter",
       {},
       U"a\x1b"
       U"b",
       {ch(U'a'), meta(U'b')}},
      {"ESC alone", {}, U"\x1b", {esc}},
      {"ESC ESC", {}, U"\x1b\x1b", {K::metaKey(esc)}},
      {"an unknown sequence", {}, U"\x1b[Z", {meta(U'['), ch(U'Z')}},
      {"the second half of a split sequence", {}, U"[A", {ch(U'['), ch(U'A')}},
      {"backspace", {}, U"\b", {K::simpleKey(K::Backspace)}},
      {"control characters stay characters", {}, U"\x01\t\n", {ch(1), ch(U'\t'), ch(U'\n')}},
      {"erase character DEL",
       {{U"\x7f", K::simpleKey(K::Backspace)}},
       U"\x7f",
       {K::simpleKey(K::Backspace)}},
      {"no erase character", {}, U"\x7f", {ch(0x7F)}},
      {"a custom sequence replaces a built-in one", {{U"\x1b[A", custom}}, U"\x1b[A", {custom}},
      {"the longer sequence through a custom one",
       {{U"\x1b[1", custom}},
       U"\x1b[1;5C",
       {ctrlRight}},
      {"a custom sequence at the end of the block", {{U"\x1b[1", custom}}, U"\x1b[1", {custom}},
      {"no fallback to the shorter sequence",
       {{U"\x1b[1", custom}},
       U"\x1b[1x",
       {meta(U'['), ch(U'1'), ch(U'x')}},
      {"a key and a sequence in one block",
       {},
       U"x\x1b[Dy",
       {ch(U'x'), K::simpleKey(K::LeftKey), ch(U'y')}},
      {"an empty block", {}, U"", {}},
  };
  // Each row gets a tree of its own, so an added sequence cannot leak into the next row. Keys are
  // compared in their shown form, which makes a mismatch readable.
  for (const Row &r : rows)
    EXPECT_EQ(showKeys(P::lexKeys(builtins(r.extra), r.block).toVector()), showKeys(r.keys))
        << r.what;
}

TEST(KeyDecoding, LookupAndInsertion) {
  const P::KeyTree t = builtins();
  const Kiln::Text input = U"\x1b[Dzz";
  const auto found = P::lookupChars(t, input);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first, K::simpleKey(K::LeftKey));
  // The second member counts the characters matched: ESC, [ and D are 3 of the 5, and decoding
  // would go on at the first z.
  EXPECT_EQ(found->second, 3u);
  // ESC [ only leads to longer sequences and holds no key itself, so it is no match, just like
  // empty input.
  EXPECT_FALSE(P::lookupChars(t, Kiln::Text(U"\x1b[")).has_value());
  EXPECT_FALSE(P::lookupChars(t, Kiln::Text()).has_value());

  // A key is stored beside the character that ends its sequence. An empty sequence has no such
  // character and the root has no place for a key, hence the error.
  try {
    P::insertIntoTree(Kiln::Text(), up, t);
    FAIL() << "an empty sequence was inserted";
  } catch (const Kiln::ErrorCall &e) {
    EXPECT_EQ(e.message(), "Can't insert empty list into a treemap!");
  }
  // The table builder leaves an empty sequence out instead.
  EXPECT_NO_THROW(builtins({{U"", custom}}));

  // Inserting leaves the old trie as it was.
  const P::KeyTree more = P::insertIntoTree(Kiln::Text(U"\x1b[A"), custom, t);
  EXPECT_EQ(P::lookupChars(t, Kiln::Text(U"\x1b[A"))->first, up);
  EXPECT_EQ(P::lookupChars(more, Kiln::Text(U"\x1b[A"))->first, custom);
}

TEST(KeyDecoding, MapLinesAndTextForm) {
  const P::KeyTree t = P::insertIntoTree(Kiln::Text(U"\x1b[A"), up, P::KeyTree());
  // One sequence gives a chain of three nodes. Each character is followed, one space deeper, by
  // its key or Nothing and then by its children at that same depth: ESC at 0, '[' at 1, 'A' at 2
  // and the key at 3.
  const std::vector<std::string> expected = {
      "'\\ESC'", " Nothing", " '['", "  Nothing", "  'A'", "   " + Kiln::show(std::optional(up))};
  EXPECT_EQ(P::mapLines(t), expected);
  EXPECT_EQ(Kiln::show(P::insertIntoTree(Kiln::Text(U"a"), up, P::KeyTree())),
            "TreeMap (fromList [('a',(" + Kiln::show(std::optional(up)) +
                ",TreeMap (fromList [])))])");
  // Precedence 11 is above that of function application, 10, so the text is put in parentheses, as
  // it would be for a constructor's argument; plain show above adds none.
  EXPECT_EQ(Kiln::showsPrec(11, P::KeyTree()), "(TreeMap (fromList []))");
}

TEST(KeyDecoding, LongSequencesAndBlocksNeedNoStackDepth) {
  // Building, lookup, decoding and the destruction of the tree all happen inside the lambda, so a
  // recursion with one frame a character in any of them would need 200001 or 300001 frames.
  KilnTest::runOnSmallStack([] {
    const Kiln::Text longSeq = Kiln::Text(200000, U'x') + U"!";
    const P::KeyTree t = builtins({{longSeq, custom}});
    EXPECT_EQ(P::lookupChars(t, longSeq)->first, custom);
    // Meta applied again to a meta key changes nothing, so the whole run of ESC and the final a
    // come out as one key.
    const std::vector<Key> keys = P::lexKeys(t, Kiln::Text(300000, 0x1B) + U"a").toVector();
    // Must stop here on failure, since keys[0] is read next; the return leaves only the lambda.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], meta(U'a'));
  });
}

// Sets or unsets TERM for one test.
class TermVariable {
public:
  explicit TermVariable(const char *value) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer that getenv returned.
    if (const char *old = std::getenv("TERM"))
      old_ = old;
    if (value)
      ::setenv("TERM", value, 1);
    else
      ::unsetenv("TERM");
  }
  ~TermVariable() {
    if (old_)
      ::setenv("TERM", old_->c_str(), 1);
    else
      ::unsetenv("TERM");
  }

private:
  // Empty when TERM was unset, which differs from a TERM set to "": the destructor unsets in the
  // first case and sets in the second.
  std::optional<std::string> old_;
};

TEST(KeyTable, CustomSequencesForThisTerminal) {
  Pr::Prefs prefs;
  const Key f1 = K::simpleKey(K::FunKey(1)), f2 = K::simpleKey(K::FunKey(2)),
            f3 = K::simpleKey(K::FunKey(3));
  // The first member names the terminal an entry is for; std::nullopt makes it hold for any
  // terminal, even when TERM is unset.
  prefs.customKeySequences = {{Kiln::Text(U"xterm"), U"\x1b[P", f1},
                              {Kiln::Text(U"vt100"), U"\x1b[Q", f2},
                              {std::nullopt, U"\x1b[R", f3}};
  {
    // f1 matches by name and f3 has no name to match, so two entries remain, in the order of the
    // preferences; f2 is for vt100 and drops out.
    TermVariable term("xterm");
    const P::KeySequences seqs = P::getCustomKeySeqs(prefs);
    ASSERT_EQ(seqs.size(), 2u);
    EXPECT_EQ(seqs[0].second, f1);
    EXPECT_EQ(seqs[1].second, f3);
  }
  {
    TermVariable term("XTERM"); // names compare exactly
    EXPECT_EQ(P::getCustomKeySeqs(prefs).size(), 1u);
  }
  {
    TermVariable term(nullptr);
    const P::KeySequences seqs = P::getCustomKeySeqs(prefs);
    ASSERT_EQ(seqs.size(), 1u);
    EXPECT_EQ(seqs[0].second, f3);
  }
}

TEST(KeyTable, TheUpperOfTwoPreferenceLinesWins) {
  // A writable array, because mkstemp puts the chosen name over the X's.
  char path[] = "/tmp/pelorin-prefs-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before readPrefs opens it.
  std::ofstream(path) << "keyseq: \"\\ESC[A\" f1\nkeyseq: \"\\ESC[A\" f2\n";
  const Pr::Prefs prefs = Pr::readPrefs(std::string_view(path));
  ::unlink(path);
  TermVariable term("xterm");
  const P::KeySequences fromFile = P::getCustomKeySeqs(prefs);
  // Three keys compete for ESC [ A: the built-in up, f1 and f2. If the last line read won, the
  // result would be f2.
  EXPECT_EQ(P::lexKeys(builtins(fromFile), U"\x1b[A"),
            std::vector<Key>{K::simpleKey(K::FunKey(1))});
}

// The erase and kill characters come from the terminal's attributes.
TEST(KeyTable, EraseAndKillCharactersOfARealTerminal) {
  // An empty terminal database, already evaluated, so nothing in the first two tables can come
  // from it.
  const auto none = Kiln::Lazy<P::KeySequences>::ready({});
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios t{};
  // The attributes are read first and only two characters are changed, so the terminal's other
  // settings stay as they were.
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  t.c_cc[VERASE] = 0x7F;
  t.c_cc[VKILL] = 0x15;
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
  EXPECT_EQ(P::ttyControlKeys(slave), (P::KeySequences{{U"\x7f", K::simpleKey(K::Backspace)},
                                                       {U"\x15", K::simpleKey(K::KillLine)}}));
  const P::KeyTree table = P::getKeySequences(slave, none, Pr::defaultPrefs).force();
  EXPECT_EQ(P::lexKeys(table, U"\x7f\x15"),
            (std::vector<Key>{K::simpleKey(K::Backspace), K::simpleKey(K::KillLine)}));

  // This value switches a control character off. It must give no table entry, so only the kill
  // character is left and DEL decodes as a plain character.
  t.c_cc[VERASE] = _POSIX_VDISABLE;
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
  EXPECT_EQ(P::ttyControlKeys(slave).size(), 1u);
  const P::KeyTree noErase = P::getKeySequences(slave, none, Pr::defaultPrefs).force();
  EXPECT_EQ(P::lexKeys(noErase, U"\x7f"), std::vector<Key>{ch(0x7F)});

  // The order of the sources: database, then erase and kill, then custom.
  Pr::Prefs prefs;
  prefs.customKeySequences = {{std::nullopt, U"\x15", custom}};
  const P::KeySequences database = {{U"\x1b[A", K::simpleKey(K::PageUp)},
                                    {U"\x15", K::simpleKey(K::Home)}};
  // ESC [ A gives PageUp, so the database replaces the built-in up arrow. 0x15 has an entry in the
  // database (Home), as the kill character and in the preferences, and the preferences decide.
  const P::KeyTree all =
      P::getKeySequences(slave, Kiln::Lazy<P::KeySequences>::ready(database), prefs).force();
  EXPECT_EQ(P::lexKeys(all, U"\x1b[A\x15"), (std::vector<Key>{K::simpleKey(K::PageUp), custom}));
  ::close(master);
  ::close(slave);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // A pipe has no terminal attributes. The error comes from the call itself, without force, so the
  // attributes are read at once and not when the table is first used.
  EXPECT_THROW(P::getKeySequences(pipeFds[0], none, Pr::defaultPrefs), Kiln::IOError);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

} // namespace

} // namespace BackendKeysTest
