// Random access to a history's lines and the search through their text,
// over every way a history holds its lines, against a line-by-line search.
#include <System/Console/Pelorin/History.hpp>

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace HistoryIndexTest {

namespace {

using namespace System::Console::Pelorin::History;

// Short lines over a few characters, one of them two bytes long in UTF-8.
std::vector<std::u32string> randomLines(std::mt19937 &rng, std::size_t n) {
  const std::u32string alphabet = U"ab\u00E9 ";
  std::vector<std::u32string> lines(n);
  for (auto &l : lines) {
    const std::size_t len = rng() % 5;
    for (std::size_t i = 0; i < len; ++i)
      l += alphabet[rng() % alphabet.size()];
  }
  return lines;
}

std::string fileBytes(const std::vector<std::u32string> &newestFirst) {
  std::string bytes;
  for (const auto &l : newestFirst)
    bytes += Kiln::toUtf8(l) + "\n";
  return bytes;
}

// The histories a run meets: lines held as text, lines read from a file
// (well-formed, or with a byte that decodes to U+FFFD), lines added in front
// of either (one holding a line feed), and windows cut from them.
std::vector<History> histories(std::mt19937 &rng) {
  const auto older = randomLines(rng, 9);
  std::string invalid = fileBytes(older);
  invalid.insert(invalid.size() / 2, "\xFF");
  std::vector<History> out = {
      History{Lines::fromNewestFirst(older), std::nullopt},
      History{Lines::fromFileBytes(fileBytes(older)), std::nullopt},
      History{Lines::fromFileBytes(invalid), std::nullopt},
  };
  const std::size_t bases = out.size();
  for (std::size_t b = 0; b < bases; ++b) {
    History h = out[b];
    for (const auto &l : randomLines(rng, 4))
      h = addHistory(l, h);
    h = addHistory(U"a\nb", h);
    out.push_back(h);
    out.push_back(stifleHistory(7, h));
    out.push_back(History{h.histLines.dropOldest().dropOldest(), std::nullopt});
  }
  return out;
}

std::optional<std::size_t> byLine(const std::vector<std::u32string> &lines,
                                  const std::u32string &needle, std::size_t from, std::size_t to,
                                  bool up) {
  for (std::size_t k = 0; from + k < to; ++k) {
    const std::size_t i = up ? from + k : to - 1 - k;
    if (lines[i].find(needle) != std::u32string::npos)
      return i;
  }
  return std::nullopt;
}

TEST(HistoryIndex, FindsWhatALineByLineSearchFinds) {
  std::mt19937 rng(7);
  const std::vector<std::u32string> needles = {U"",
                                               U"a",
                                               U"b",
                                               U"ab",
                                               U"\u00E9",
                                               U"a\u00E9",
                                               U"\uFFFD",
                                               U"\n",
                                               U"a\nb",
                                               U"zz",
                                               std::u32string(1, char32_t{0xD800})};
  for (int round = 0; round < 4; ++round) {
    for (const History &h : histories(rng)) {
      const std::vector<std::u32string> lines = historyLines(h);
      const LineIndex index(h.histLines);
      ASSERT_EQ(index.size(), lines.size());
      for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(index.text(i), lines[i]) << i;
      for (const auto &needle : needles)
        for (std::size_t from = 0; from <= lines.size(); ++from)
          for (std::size_t to = from; to <= lines.size(); ++to)
            for (const bool up : {true, false})
              ASSERT_EQ(index.findHolding(needle, from, to, up),
                        byLine(lines, needle, from, to, up))
                  << Kiln::toUtf8(needle) << " in [" << from << ", " << to << ") "
                  << (up ? "up" : "down") << ": " << Kiln::show(h);
    }
  }
}

TEST(HistoryIndex, LongFileSearchedBothWays) {
  // Matches far apart in a long file: the downward search goes through
  // blocks of growing size.
  std::vector<std::u32string> lines(20000, U"entry");
  lines[3] = U"needle one";
  lines[19000] = U"needle two";
  const History h{Lines::fromFileBytes(fileBytes(lines)), std::nullopt};
  const LineIndex index(h.histLines);
  EXPECT_EQ(index.findHolding(U"needle", 0, 20000, true), 3u);
  EXPECT_EQ(index.findHolding(U"needle", 4, 20000, true), 19000u);
  EXPECT_EQ(index.findHolding(U"needle", 0, 20000, false), 19000u);
  EXPECT_EQ(index.findHolding(U"needle", 0, 19000, false), 3u);
  EXPECT_EQ(index.findHolding(U"needle", 4, 19000, false), std::nullopt);
  EXPECT_EQ(index.text(19000), U"needle two");
}

} // namespace

} // namespace HistoryIndexTest
