// The scripted-terminal kit itself, as the edit-mode tables rely on it: key
// names, keys a request leaves to the next one, and a window that changes
// size under the line.
#include "EditKit.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace EmacsKitTest {

namespace {

namespace K = System::Console::Pelorin::Key;
using EditKit::Line;

TEST(EditKit, KeyNamesAndQuotedText) {
  EXPECT_EQ(EditKit::parseKeys("ctrl-a meta-f 'a b' Enter"),
            (std::vector<K::Key>{K::ctrlChar(U'a'), K::metaChar(U'f'), K::simpleChar(U'a'),
                                 K::simpleChar(U' '), K::simpleChar(U'b'), K::simpleChar(U'\n')}));
  // Inside quotes a doubled quote stands for one apostrophe, so this script gives four keys: i, t,
  // ', s.
  EXPECT_EQ(EditKit::parseKeys("'it''s'"),
            (std::vector<K::Key>{K::simpleChar(U'i'), K::simpleChar(U't'), K::simpleChar(U'\''),
                                 K::simpleChar(U's')}));
  // Both sides go through parseKeys, so typed is held to the keys it yields and not to the way it
  // writes the quotes.
  EXPECT_EQ(EditKit::parseKeys(EditKit::typed("a'b")), EditKit::parseKeys("'a''b'"));
  EXPECT_THROW(EditKit::parseKeys("ctrl-a nosuchkey"), std::invalid_argument);
  EXPECT_THROW(EditKit::parseKeys("'open"), std::invalid_argument);
}

TEST(EditKit, KeysLeftByARequestGoToTheNext) {
  EditKit::Case c;
  c.keys = {"'ab' Enter 'cd' Enter"};
  const EditKit::Outcome one = EditKit::run(c);
  EXPECT_EQ(one.lines, (std::vector<Line>{U"ab"}));
  EXPECT_TRUE(one.finished);
  // The first Enter ends the only request asked for; the keys after it, the second Enter included,
  // come back unused.
  EXPECT_EQ(one.unused,
            (std::vector<K::Key>{K::simpleChar(U'c'), K::simpleChar(U'd'), K::simpleChar(U'\n')}));
  c.requests = 2;
  const EditKit::Outcome two = EditKit::run(c);
  EXPECT_EQ(two.lines, (std::vector<Line>{U"ab", U"cd"}));
  EXPECT_TRUE(two.unused.empty());
  EXPECT_EQ(two.screen, (std::vector<std::string>{"> ab", "> cd"}));
}

TEST(EditKit, AScriptThatRunsOutLeavesTheRequestWaiting) {
  EditKit::Case c;
  c.keys = {"'abc' Left"};
  const EditKit::Outcome o = EditKit::run(c);
  EXPECT_FALSE(o.finished);
  EXPECT_TRUE(o.lines.empty());
  EXPECT_EQ(o.shown(), "> ab|c");
  EXPECT_EQ(o.screen, (std::vector<std::string>{"> abc"}));
  EXPECT_EQ(o.row, 0);
  // Columns count from 0: two for the prompt, then a and b, which leaves the cursor on c at column
  // 4.
  EXPECT_EQ(o.col, 4);
}

TEST(EditKit, ANarrowerWindowRedrawsTheLineOnItsRows) {
  EditKit::Case c;
  c.line = {U"abcdefghijklmnop", U""};
  c.keys = {EditKit::Resize{10, 24}, "'q'"};
  const EditKit::Outcome o = EditKit::run(c);
  EXPECT_EQ(o.shown(), "> abcdefghijklmnopq|");
  // Guards the end() - 2 below; more rows than two are accepted, and just the last two are
  // compared.
  ASSERT_GE(o.screen.size(), 2u);
  const std::vector<std::string> last(o.screen.end() - 2, o.screen.end());
  // At 10 columns the prompt and eight letters fill the first row; the nine letters left, with the
  // typed q, put the cursor at column 9.
  EXPECT_EQ(last, (std::vector<std::string>{"> abcdefgh", "ijklmnopq"}));
  EXPECT_EQ(o.row, std::int64_t(o.screen.size()) - 1);
  EXPECT_EQ(o.col, 9);
}

} // namespace

} // namespace EmacsKitTest
