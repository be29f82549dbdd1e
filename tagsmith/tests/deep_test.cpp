// Deep and long structures are built, rendered and destroyed on a thread
// with a small stack: any walk whose recursion follows the data crashes
// there.
#include "Render.hpp"

#include <Text/XHtml.hpp>

#include <KilnTest/SmallStack.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DeepTest {

namespace {

namespace T = Text::XHtml::Table;
using namespace Text::XHtml;
using KilnTest::runOnSmallStack;
using TagsmithTest::compact;
using TagsmithTest::u8;

constexpr std::size_t depth = 100000;

// depth elements "a", one inside the other, around the text x.
Html nest(std::size_t levels) {
  Html h = toHtml(U"x");
  for (std::size_t i = 0; i < levels; ++i)
    h = tag(U"a", h);
  return h;
}

// Keeps the length of a streamed text (of Char: code points or UTF-8
// bytes) and its first and last characters, so an output too large to hold
// is still checked.
template <class Char> struct Summary {
  static constexpr std::size_t keep = 512;
  std::uint64_t length = 0;
  std::basic_string<Char> head, tail;
  void operator()(std::basic_string_view<Char> piece) {
    length += piece.size();
    if (head.size() < keep)
      head += piece.substr(0, keep - head.size());
    tail += piece.substr(piece.size() - std::min(piece.size(), keep));
    if (tail.size() > 2 * keep)
      tail.erase(0, tail.size() - keep);
  }
};

struct Streamed {
  std::uint64_t length;
  std::string head, tail;
};

Streamed summarise(Layout layout, const Html &h) {
  Summary<char32_t> s;
  writeHtmlFragment(layout, h, std::ref(s));
  s.tail.erase(0, s.tail.size() - std::min(s.tail.size(), s.keep));
  return {s.length, u8(s.head), u8(s.tail)};
}

// The same from the UTF-8 writer.
Streamed summariseUtf8(Layout layout, const Html &h) {
  Summary<char> s;
  writeHtmlFragmentUtf8(layout, h, std::ref(s));
  s.tail.erase(0, s.tail.size() - std::min(s.tail.size(), s.keep));
  return {s.length, s.head, s.tail};
}

bool operator==(const Streamed &a, const Streamed &b) {
  return a.length == b.length && a.head == b.head && a.tail == b.tail;
}

// Checks a streamed text against a unit repeated count times, without
// holding the text.
class Repeats {
public:
  Repeats(Kiln::TextView unit, std::size_t count) : unit_(unit), count_(count) {}
  void operator()(Kiln::TextView piece) {
    for (const char32_t c : piece)
      if (c != unit_[pos_++ % unit_.size()])
        ++mismatches_;
  }
  bool matched() const { return mismatches_ == 0 && pos_ == unit_.size() * count_; }

private:
  Kiln::TextView unit_;
  std::size_t count_;
  std::size_t pos_ = 0, mismatches_ = 0;
};

bool rendersAs(Layout layout, const Html &h, Kiln::TextView unit, std::size_t count) {
  Repeats check(unit, count);
  writeHtmlFragment(layout, h, std::ref(check));
  return check.matched();
}

// The whitespace of the indented layout at indentation n >= 0.
std::string ws(std::size_t n) {
  return "\n" + std::string(n / 8, '\t') + std::string(n % 8, ' ');
}

TEST(Deep, NestingInEveryLayout) {
  runOnSmallStack([] {
    const Html h = nest(depth);
    Kiln::Text open, close;
    for (std::size_t i = 0; i < depth; ++i)
      open += U"<a>", close += U"</a>";
    EXPECT_TRUE(showHtmlFragment(h) == open + U"x" + close);
    EXPECT_TRUE(showHtmlFragmentUtf8(h) == u8(open + U"x" + close));

    // Indented: the whitespace grows with the depth, so the text is far too
    // large to hold; its length, beginning and end are checked instead.
    std::uint64_t length = 1;
    std::string head, tail;
    for (std::size_t d = 0; d < depth; ++d) {
      length += 9 + 2 * ((2 * d) / 8 + (2 * d) % 8);
      if (head.size() < Summary<char>::keep)
        head += "<a" + ws(2 * d) + ">";
      if (tail.size() < Summary<char>::keep)
        tail = "</a" + ws(2 * d) + ">" + tail;
    }
    const Streamed in = summarise(Layout::Indented, h);
    EXPECT_EQ(in.length, length);
    EXPECT_EQ(in.head, head.substr(0, Summary<char>::keep));
    EXPECT_EQ(in.tail, tail.substr(tail.size() - Summary<char>::keep));
    EXPECT_TRUE(summariseUtf8(Layout::Indented, h) == in);

    // Pretty: one line per tag, indented by three spaces a level.
    length = 3 * depth + 2;
    head.clear(), tail.clear();
    for (std::size_t d = 0; d < depth; ++d) {
      length += (3 * d + 4) + (3 * d + 5);
      if (head.size() < Summary<char>::keep)
        head += std::string(3 * d, ' ') + "<a>\n";
      if (tail.size() < Summary<char>::keep)
        tail = std::string(3 * d, ' ') + "</a>\n" + tail;
    }
    const Streamed pr = summarise(Layout::Pretty, h);
    EXPECT_EQ(pr.length, length);
    EXPECT_EQ(pr.head, head.substr(0, Summary<char>::keep));
    EXPECT_EQ(pr.tail, tail.substr(tail.size() - Summary<char>::keep));
    EXPECT_TRUE(summariseUtf8(Layout::Pretty, h) == pr);

    // The text form and a deep copy's destruction go the same way.
    EXPECT_EQ(Kiln::show(nest(2000)).size(), summarise(Layout::Indented, nest(2000)).length);
  });
}

TEST(Deep, LongJoinsBothWays) {
  runOnSmallStack([] {
    constexpr std::size_t n = 1000000;
    const Html pieces[2] = {br, toHtml(U"x")};
    Html left, right;
    for (std::size_t i = 0; i < n; ++i) {
      left = left + pieces[i % 2];
      right = pieces[(n - 1 - i) % 2] + right;
    }
    for (const Html &h : {left, right}) {
      EXPECT_TRUE(rendersAs(Layout::Compact, h, U"<br />x", n / 2));
      EXPECT_TRUE(rendersAs(Layout::Indented, h, U"<br\n />x", n / 2));
      EXPECT_TRUE(rendersAs(Layout::Pretty, h, U"<br />\nx\n", n / 2));
    }
    EXPECT_TRUE(rendersAs(Layout::Compact, stimes(n, toHtml(U"y")), U"y", n));
    EXPECT_TRUE(rendersAs(Layout::Compact, concatHtml(std::vector<Html>(n, br)), U"<br />", n));
    // The walk over top-level elements, on a shorter left-nested join.
    Html shorter;
    for (std::size_t i = 0; i < n / 10; ++i)
      shorter = shorter + br;
    EXPECT_EQ(getHtmlElements(shorter).size(), n / 10);
    EXPECT_TRUE(
        rendersAs(Layout::Compact, shorter % theclass(U"c"), U"<br class=\"c\" />", n / 10));
  });
}

TEST(Deep, DebugViewOfADeepDocument) {
  runOnSmallStack([] {
    constexpr std::size_t levels = 10000;
    const std::string out = compact(debugHtml(nest(levels)));
    std::size_t rows = 0;
    for (std::size_t at = 0; (at = out.find("<tr>", at)) != std::string::npos; ++at)
      ++rows;
    // Every node has a header row and a footer row around its child's rows.
    EXPECT_EQ(rows, 2 + 2 * levels + 1);
    // The outermost header spans the bars of every level and the leaf.
    EXPECT_NE(out.find("colspan=\"10001\"><span style=\"font-size:x-small\">&lt;a&gt;"),
              std::string::npos);
  });
}

TEST(Deep, LongTables) {
  runOnSmallStack([] {
    constexpr std::size_t n = 100000;
    const std::vector<Html> cells(n, td << U"c");
    Kiln::Text column, row;
    for (std::size_t i = 0; i < n; ++i)
      column += U"<tr><td>c</td></tr>", row += U"<td>c</td>";
    EXPECT_TRUE(showHtmlFragment(T::aboves(cells)) == column);
    EXPECT_TRUE(showHtmlFragment(T::besides(cells)) == U"<tr>" + row + U"</tr>");
    EXPECT_TRUE(showHtmlFragment(T::above(T::besides(cells), td << U"wide")) ==
                U"<tr>" + row + U"</tr><tr><td colspan=\"100000\">wide</td></tr>");
    const std::vector<std::vector<Html>> grid(n / 10, std::vector<Html>(10, toHtml(U"v")));
    EXPECT_EQ(showHtmlFragment(T::simpleTable({}, {}, grid)).size(),
              std::string("<table></table>").size() + (n / 10) * 9 + n * 10);
  });
}

} // namespace

} // namespace DeepTest
