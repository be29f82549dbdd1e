// What the renderers and the completion listing show for text that does not
// come from the program: control characters as visible text, everything
// else as it is.
#include "LineHelpers.hpp"

#include "Backend/Shown.hpp"

#include <System/Console/Pelorin/Backend/WCWidth.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace BackendShownTest {

namespace S = System::Console::Pelorin::Backend::Shown;
namespace W = System::Console::Pelorin::Backend::WCWidth;
namespace LS = System::Console::Pelorin::LineState;
using LineHelpers::text;

namespace {

TEST(Shown, EachControlCharacterAsVisibleText) {
  struct Row {
    char32_t c;
    const char *shown; // "" when it shows as it is
  };
  const std::vector<Row> rows = {
      {0x00, "^@"},    {0x01, "^A"},    {0x07, "^G"},    {0x09, "^I"}, {0x0A, "^J"},
      {0x0D, "^M"},    {0x1B, "^["},    {0x1F, "^_"},    {0x7F, "^?"}, {0x80, "\\x80"},
      {0x85, "\\x85"}, {0x9B, "\\x9b"}, {0x9F, "\\x9f"}, {U' ', ""},   {U'~', ""},
      {0xA0, ""},      {0xAD, ""},      {0x4E00, ""},    {0x0301, ""},
  };
  for (const Row &r : rows) {
    const std::string expected = *r.shown ? r.shown : Kiln::toUtf8(Kiln::Text(1, r.c));
    const LS::Grapheme g{r.c, {}};
    EXPECT_EQ(S::isControl(r.c), *r.shown != '\0') << int(r.c);
    EXPECT_EQ(Kiln::toUtf8(S::shownText(Kiln::Text(1, r.c))), expected) << int(r.c);
    const LS::GraphemeList shown = S::shownGraphemes(g);
    EXPECT_EQ(text(shown), expected) << int(r.c);
    if (*r.shown) {
      // One cell a character: two for C0 and DEL, four for C1.
      EXPECT_EQ(W::gsWidth(shown), std::int64_t(expected.size())) << int(r.c);
      EXPECT_EQ(shown.size(), expected.size()) << int(r.c);
    } else {
      EXPECT_EQ(shown, LS::GraphemeList{g}) << int(r.c);
    }
  }
  EXPECT_EQ(Kiln::toUtf8(S::shownText(U"a\x1b[2Jb\x1b[7mc\r\n")), "a^[[2Jb^[[7mc^M^J");
}

// Graphemes the line model builds around a control character: an escape
// with the marks of a markup sequence (from a history entry holding one),
// combining marks after a control character, a control character among
// marks.
TEST(Shown, GraphemesHoldingControlCharacters) {
  struct Row {
    const char *what;
    LS::Grapheme g;
    std::vector<LS::Grapheme> shown;
  };
  const std::vector<Row> rows = {
      {"markup", {0x1B, U"[2J"}, {{U'^', {}}, {U'[', {}}, {U'[', {}}, {U'2', {}}, {U'J', {}}}},
      {"markup with a control character",
       {0x1B, U"]0;t\a"},
       {{U'^', {}},
        {U'[', {}},
        {U']', {}},
        {U'0', {}},
        {U';', {}},
        {U't', {}},
        {U'^', {}},
        {U'G', {}}}},
      {"a combining mark", {U'\r', U"\u0301"}, {{U'^', {}}, {U'M', U"\u0301"}}},
      {"a C1 character with a mark",
       {0x9B, U"\u0308"},
       {{U'\\', {}}, {U'x', {}}, {U'9', {}}, {U'b', U"\u0308"}}},
      {"a control character among marks",
       {U'a', U"\u0301\x1b"},
       {{U'a', U"\u0301"}, {U'^', {}}, {U'[', {}}}},
      {"a plain grapheme", {U'e', U"\u0301"}, {{U'e', U"\u0301"}}},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(S::showsAsIs(r.g), r.shown.size() == 1) << r.what;
    EXPECT_EQ(LS::toVector(S::shownGraphemes(r.g)), r.shown) << r.what;
  }
}

LS::Grapheme randomGrapheme(std::mt19937 &rng) {
  static const char32_t cs[] = {U'a', U'b', 0x1B, U'\r', 0x7F, 0x9B, 0x00, U'\u4e00', U'\uff21'};
  // Braced initialisers run in order: the base first, then the mark.
  return LS::Grapheme{cs[rng() % 9], Kiln::Text(rng() % 6 == 0 ? 1 : 0, U'\u0301')};
}

// The front of a line is shown far enough for the widths taken of it, and
// a line that shows as it is comes back itself.
TEST(Shown, ListsAndTheirFronts) {
  const LS::GraphemeList plain = LineHelpers::gs(U"plain \u4e00 e\u0301");
  EXPECT_TRUE(S::shownList(plain).sharesWith(plain));
  EXPECT_TRUE(S::shownFront(3, plain).sharesWith(plain));
  EXPECT_EQ(text(S::shownList(LineHelpers::gs(U"a\x1b[7mb\r"))), "a^[[7mb^M");

  std::mt19937 rng(35);
  for (int i = 0; i < 300; ++i) {
    std::vector<LS::Grapheme> v(rng() % 12);
    for (LS::Grapheme &g : v)
      g = randomGrapheme(rng);
    const LS::GraphemeList gs = LS::listFromVector(v);
    const LS::GraphemeList all = S::shownList(gs);
    for (std::int64_t n = -1; n <= 30; ++n) {
      const LS::GraphemeList front = S::shownFront(n, gs);
      const W::Taken a = W::takeWidth(n, front);
      const W::Taken b = W::takeWidth(n, all);
      ASSERT_EQ(a.prefix, b.prefix) << text(gs) << " " << n;
      ASSERT_EQ(a.used, b.used) << text(gs) << " " << n;
      ASSERT_EQ(W::dropWidth(n, front).used, W::dropWidth(n, all).used) << text(gs) << " " << n;
    }
  }
}

} // namespace

} // namespace BackendShownTest
