// The emacs key map against a plain-string model: random keys (motions,
// typing, deletion, kills, yank and rotation, transposition, unbound keys),
// one block each, over random lines, checking the line, the bells and the
// kill ring after every key; and editing on a very long line.
#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Emacs.hpp>

#include "CommandInterpreter.hpp"
#include "EditKit.hpp"

#include <Kiln/Unicode.hpp>
#include <Kiln/Utf8.hpp>

#include <KilnTest/SmallStack.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace EmacsRandomTest {

namespace {

using Text = std::u32string;

bool isWord(char32_t c) {
  return Kiln::isAlphaNum(c);
}

// The line as a string with a cursor, and the mode's rules written out
// plainly.
struct Model {
  Text line;
  // Index into line in code points, from 0 to line.size(); the cursor stands before line[cur].
  std::size_t cur = 0;
  std::vector<Text> ring; // top first
  int bells = 0;
  // The line and cursor as they were before the yank. Each rotation rebuilds the line from these,
  // so the text pasted before it needs no removal.
  struct Paste {
    Text line;
    std::size_t cur;
    std::vector<Text> ring; // the private copy, top first
  };
  // Set by ctrl-y on a non-empty ring and kept only while meta-y follows; apply drops it on any
  // other key.
  std::optional<Paste> paste;

  // Takes one step whatever it crosses, then goes on until a word character lies behind and a
  // non-word one ahead. In "ab cd" it goes from 0 to 2, and from 2 to 5, the end.
  std::size_t wordRight() const {
    std::size_t c = cur;
    if (c == line.size())
      return c;
    ++c;
    while (c < line.size() && !(isWord(line[c - 1]) && !isWord(line[c])))
      ++c;
    return c;
  }
  // Mirror of wordRight: one step left unconditionally, then on until stop accepts the characters
  // on either side of the position. After that first step c is below line.size(), so both indexes
  // are valid.
  template <class Stop> std::size_t leftUntil(Stop stop) const {
    std::size_t c = cur;
    if (c == 0)
      return c;
    --c;
    while (c > 0 && !stop(line[c - 1], line[c]))
      --c;
    return c;
  }
  std::size_t wordLeft() const {
    return leftUntil([](char32_t a, char32_t b) { return !isWord(a) && isWord(b); });
  }
  // Only white space separates words here. From the end of "a-b" this gives 0, where wordLeft
  // stops at 2.
  std::size_t bigWordLeft() const {
    return leftUntil([](char32_t a, char32_t b) { return Kiln::isSpace(a) && !Kiln::isSpace(b); });
  }
  // Works in both directions, as to may lie on either side of the cursor. Every kill becomes its
  // own ring entry, even an empty one such as ctrl-k at the end of the line, and kills in a row
  // are not joined.
  void killTo(std::size_t to) {
    const std::size_t from = std::min(cur, to), end = std::max(cur, to);
    ring.insert(ring.begin(), line.substr(from, end - from));
    line.erase(from, end - from);
    cur = from;
  }
  // Needs paste to be set with a non-empty ring; ctrl-y checks that before it creates one.
  void pasteTop() {
    line = paste->line;
    line.insert(paste->cur, paste->ring.front());
    cur = paste->cur + paste->ring.front().size();
  }

  void apply(const std::string &key) {
    if (key == "meta-y") {
      if (!paste) {
        ++bells;
        return;
      }
      // Rotates the private copy only: x, y, z becomes y, z, x while the model's own ring keeps
      // its order, and that ring is the one compared after the key.
      std::rotate(paste->ring.begin(), paste->ring.begin() + 1, paste->ring.end());
      pasteTop();
      return;
    }
    paste.reset();
    // The comparison counts as 1 or 0, so the cursor stops at the edge, without a bell.
    if (key == "Left" || key == "ctrl-b")
      cur -= cur > 0;
    else if (key == "Right" || key == "ctrl-f")
      cur += cur < line.size();
    else if (key == "ctrl-a" || key == "Home")
      cur = 0;
    else if (key == "ctrl-e" || key == "End")
      cur = line.size();
    else if (key == "meta-f")
      cur = wordRight();
    else if (key == "meta-b")
      cur = wordLeft();
    else if (key == "Backspace") {
      if (cur > 0)
        line.erase(--cur, 1);
    } else if (key == "Delete") {
      if (cur < line.size())
        line.erase(cur, 1);
    } else if (key == "ctrl-k")
      killTo(line.size());
    else if (key == "KillLine")
      killTo(0);
    else if (key == "ctrl-w")
      killTo(bigWordLeft());
    else if (key == "meta-d")
      killTo(wordRight());
    else if (key == "meta-Backspace")
      killTo(wordLeft());
    else if (key == "ctrl-t") {
      // Inside the line the characters around the cursor change places and the cursor moves on:
      // "abc" at 1 becomes "bac" at 2. At the end the last two are swapped and the cursor stays.
      // At the start, or with a single character, nothing happens.
      if (cur > 0 && cur < line.size()) {
        std::swap(line[cur - 1], line[cur]);
        ++cur;
      } else if (cur > 0 && line.size() >= 2) {
        std::swap(line[cur - 2], line[cur - 1]);
      }
    } else if (key == "ctrl-y") {
      if (!ring.empty()) {
        // The snapshot has to be taken before pasteTop changes line and cur. With an empty ring no
        // paste is set, so ctrl-y does nothing and a meta-y after it rings the bell.
        paste = Paste{line, cur, ring};
        pasteTop();
      }
    } else if (key == "meta-a" || key == "PageUp" || key == "f3") {
      ++bells;
    } else { // a quoted character
      // Strips the two quotes that quoted() put on. No doubled quote has to be undone, since
      // letters() holds no apostrophe.
      const Text c = Kiln::decodeUtf8(key.substr(1, key.size() - 2));
      line.insert(cur, c);
      cur += c.size();
    }
  }
};

// meta-y is listed twice to be drawn more often, as it rotates only right after ctrl-y or another
// meta-y.
const std::vector<std::string> &keyNames() {
  static const std::vector<std::string> names = {
      "Left",           "Right",  "ctrl-b",    "ctrl-f", "ctrl-a", "ctrl-e",   "Home",   "End",
      "meta-f",         "meta-b", "Backspace", "Delete", "ctrl-k", "KillLine", "ctrl-w", "meta-d",
      "meta-Backspace", "ctrl-t", "ctrl-y",    "meta-y", "meta-y", "meta-a",   "PageUp", "f3"};
  return names;
}

// Every entry is a single code point and none is a combining mark, so the model can step by code
// points. The repeated space makes word boundaries more frequent.
const std::vector<Text> &letters() {
  static const std::vector<Text> ls = {U"a", U"b", U"Z", U"1",      U" ",     U" ",
                                       U".", U"-", U"/", U"\u00e9", U"\u4e00"};
  return ls;
}

std::string quoted(const Text &c) {
  return "'" + Kiln::toUtf8(c) + "'";
}

TEST(EmacsRandom, EveryKeyEditsAsThePlainModelDoes) {
  // A fixed seed gives the same keys on each execution, so a failing run number can be reproduced.
  std::mt19937 rng(20240613);
  const std::size_t total = PelorinTest::longRun(100000, 20000);
  const std::size_t perRun = 1000;
  const std::string prompt = "> ";
  for (std::size_t run = 0; run * perRun < total; ++run) {
    Model m;
    for (std::size_t n = rng() % 30; n > 0; --n)
      m.line += letters()[rng() % letters().size()];
    m.cur = rng() % (m.line.size() + 1);
    EditKit::Case c;
    c.line = {m.line.substr(0, m.cur), m.line.substr(m.cur)};
    // Shared by all checks of this run. After the first mismatch the line and the model have
    // parted, so later checks return at once instead of reporting the same fault again.
    auto failed = std::make_shared<bool>(false);
    for (std::size_t i = 0; i < perRun; ++i) {
      const bool typing = rng() % 3 == 0;
      const std::string key = typing ? quoted(letters()[rng() % letters().size()])
                                     : keyNames()[rng() % keyNames().size()];
      // The model runs ahead while the script is being built; EditKit::run comes after the loop.
      // Each check must therefore capture the expected state by value, since m goes on changing.
      m.apply(key);
      c.keys.push_back(key);
      std::vector<std::string> ring;
      for (const Text &e : m.ring)
        ring.push_back(Kiln::toUtf8(e));
      c.keys.push_back(
          EditKit::Check([failed, key, i, before = prompt + Kiln::toUtf8(m.line.substr(0, m.cur)),
                          after = Kiln::toUtf8(m.line.substr(m.cur)), bells = m.bells,
                          ring](const EditKit::Seen &seen) {
            if (*failed)
              return;
            const bool same = seen.before == before && seen.after == after && seen.bells == bells &&
                              seen.killRing == ring;
            EXPECT_TRUE(same) << "key " << i << " " << key << ": drawn " << seen.before << "|"
                              << seen.after << " bells " << seen.bells << ", the model has "
                              << before << "|" << after << " bells " << bells;
            *failed = !same;
          }));
    }
    const EditKit::Outcome o = EditKit::run(c);
    ASSERT_FALSE(*failed) << "run " << run;
    // No key in the script is Enter, so the request must still be waiting when the keys run out.
    EXPECT_FALSE(o.finished);
  }
}

namespace K = System::Console::Pelorin::Key;

// Used to strip such keys from every block, which is what lets the test demand that no request
// finishes.
bool endsARequest(const K::Key &k) {
  // ctrl-m is Return too.
  return k == K::simpleChar(U'\n') || k == K::simpleChar(U'\r') || k == K::ctrlChar(U'd');
}

// Any key at all: every flag, characters of every kind, function keys and
// the named keys.
K::Key anyKey(std::mt19937 &rng) {
  static const char32_t chars[] = {U'a',          U'F',    U'7',    U' ',      U'\t',     U'\x1b',
                                   U'\x7f',       U'\x00', U'\x1f', U'\u0301', U'\u4e00', U'\u00e9',
                                   U'\U0001F600', U'y',    U'<',    U'_'};
  // The three flags are drawn independently, so a key may carry none or several. Braces evaluate
  // left to right, which keeps the order of the draws fixed.
  const K::Modifier m{rng() % 4 == 0, rng() % 3 == 0, rng() % 5 == 0};
  switch (rng() % 4) {
  case 0:
    return K::Key{m, K::FunKey(std::int64_t(rng() % 24))};
  case 1:
    return K::Key{m, K::BaseKey::named(K::BaseKey::Tag(2 + rng() % 13))};
  // Cases 2 and 3 both land here, so half of the keys are characters: some from the table, some
  // any code from 0 to 127.
  default:
    return K::Key{m,
                  K::KeyChar(rng() % 2 ? chars[rng() % std::size(chars)] : char32_t(rng() % 0x80))};
  }
}

TEST(EmacsRandom, NoOtherKeyEndsARequestOrThrows) {
  std::mt19937 rng(7);
  const auto table = System::Console::Pelorin::Backend::Posix::keyTreeOf(
      {&System::Console::Pelorin::Backend::Posix::builtinKeySequences()});
  for (int run = 0; run < 40; ++run) {
    // History, kill ring and text on both sides of the cursor give the random keys something to
    // work on.
    EditKit::Case c;
    c.history = {U"one", U"two words"};
    c.killRing = {U"k"};
    c.line = {U"ab", U"c"};
    for (int block = 0; block < 100; ++block) {
      std::vector<K::Key> keys;
      // Even runs use keys built directly, modifiers and all; odd runs use what the key decoder
      // makes of random bytes.
      if (run % 2 == 0) {
        for (std::size_t n = 1 + rng() % 4; n > 0; --n)
          keys.push_back(anyKey(rng));
      } else {
        // Bytes of junk, decoded as the terminal back end decodes input.
        Kiln::Text bytes;
        for (std::size_t n = 1 + rng() % 8; n > 0; --n)
          bytes += rng() % 4 == 0 ? U'\x1b' : char32_t(rng() % 256);
        keys = System::Console::Pelorin::Backend::Posix::lexKeys(table, bytes).toVector();
      }
      // The filter works on decoded keys, not bytes, because one byte may be part of a longer
      // sequence. A block may end up empty.
      std::erase_if(keys, endsARequest);
      c.keys.push_back(keys);
    }
    EditKit::Outcome o;
    ASSERT_NO_THROW(o = EditKit::run(c)) << "run " << run;
    EXPECT_FALSE(o.finished) << "run " << run;
    EXPECT_TRUE(o.lines.empty()) << "run " << run;
    EXPECT_GT(o.bells, 0) << "run " << run; // the keys did reach the map
  }
}

TEST(EmacsRandom, AVeryLongLineEditsLikeAShortOne) {
  // Edits at both ends of a line whose middle is 100,000 graphemes of
  // words with combining marks and wide characters give what they give on
  // a short line with a short middle.
  const Text head = U"he\u0301ad wo\u0301rd ", tail = U" ta\u0301il \u4e00\u4e8c la\u0301st";
  Text middle;
  const std::size_t n = PelorinTest::longRun(100000, 20000);
  for (std::size_t i = 0; i < n; ++i) {
    // For i from 0 to 6 this gives wide, a, a, a with a mark, a, wide, space.
    middle += i % 7 == 6 ? U' ' : i % 5 == 0 ? U'\u4e00' : U'a';
    if (i % 11 == 3)
      middle += U'\u0301';
  }
  // Makes the middle end in a letter whatever n is, as "mid" does, so the word boundary before the
  // tail is the same in both lines.
  middle += U'b';
  EditKit::Case c;
  c.keys = {"meta-b ctrl-w", "ctrl-y meta-u", "ctrl-a meta-f meta-d ctrl-t", "End 'xyz' Enter"};
  c.line = {head + U"mid" + tail, U""};
  const EditKit::Outcome shortLine = EditKit::run(c);
  ASSERT_TRUE(shortLine.finished);
  ASSERT_TRUE(shortLine.lines.at(0));
  Text expected = *shortLine.lines[0];
  const std::size_t at = expected.find(U"mid");
  // If the edits had touched "mid", find would give npos and replace would throw; the check stops
  // the test first.
  ASSERT_NE(at, Text::npos);
  expected.replace(at, 3, middle);
  // ctrl-a meta-f meta-d killed " wo\u0301rd", ctrl-t exchanged "d" and " ".
  EXPECT_EQ(Kiln::toUtf8(expected.substr(0, at)), Kiln::toUtf8(U"he\u0301a d"));
  // The long line is edited with little stack, so work that recursed once per character would
  // overflow here.
  KilnTest::runOnSmallStack([&] {
    c.line = {head + middle + tail, U""};
    const EditKit::Outcome longLine = EditKit::run(c);
    ASSERT_TRUE(longLine.finished);
    ASSERT_TRUE(longLine.lines.at(0));
    // Compared inside EXPECT_TRUE so that a failure does not print two huge lines.
    EXPECT_TRUE(*longLine.lines[0] == expected);
    EXPECT_EQ(longLine.killRing, shortLine.killRing);
    EXPECT_EQ(longLine.bells, 0);
  });
}

} // namespace

} // namespace EmacsRandomTest
