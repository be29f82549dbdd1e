// Building and rendering simpleTable of 10,000 x 10 cells, from the cell
// texts to the compact markup, beside hand-written appends of the same
// markup (escaping included in both). The outputs are checked to be equal
// before anything is measured.
#include <Text/XHtml.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace X = Text::XHtml;
using Kiln::Text;

constexpr int rows = 10000;
constexpr int columns = 10;

// Built on the first call and shared afterwards. The equality check in main makes that call, so
// filling the grid is never timed.
const std::vector<std::vector<Text>> &cells() {
  static const std::vector<std::vector<Text>> c = [] {
    std::vector<std::vector<Text>> v(rows);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) {
        const std::string n = std::to_string(i * columns + j);
        // Columns 0, 3, 6 and 9 get characters that need escaping, so four cells in ten do. Row 2,
        // column 3 has number 23 and gets the suffix; column 4 is plain "cell 24".
        v[i].push_back(U"cell " + Text(n.begin(), n.end()) + (j % 3 == 0 ? U" & <b>" : U""));
      }
    return v;
  }();
  return c;
}

// The nested vectors are rebuilt on each call, so converting the cells counts towards the measured
// time.
Text library() {
  std::vector<std::vector<X::Html>> hs;
  hs.reserve(rows);
  for (const auto &row : cells()) {
    std::vector<X::Html> r;
    r.reserve(row.size());
    for (const Text &c : row)
      r.push_back(X::toHtml(c));
    hs.push_back(std::move(r));
  }
  return X::showHtmlFragment(X::simpleTable({X::border(1)}, {X::align(U"left")}, hs));
}

// Reads s once and appends only to o, so the ampersand that starts a replacement is not itself
// escaped again.
void escapeInto(Text &o, const Text &s) {
  for (const char32_t c : s) {
    switch (c) {
    case U'<':
      o += U"&lt;";
      break;
    case U'>':
      o += U"&gt;";
      break;
    case U'&':
      o += U"&amp;";
      break;
    case U'"':
      o += U"&quot;";
      break;
    default:
      // ASCII is copied as it stands; a code point such as 233 becomes a decimal character
      // reference with the digits 233.
      if (c < 128) {
        o += c;
      } else {
        const std::string n = std::to_string(static_cast<unsigned>(c));
        o += U"&#" + Text(n.begin(), n.end()) + U";";
      }
    }
  }
}

Text handWritten() {
  Text o = U"<table border=\"1\">";
  for (const auto &row : cells()) {
    o += U"<tr>";
    for (const Text &c : row) {
      o += U"<td align=\"left\">";
      escapeInto(o, c);
      o += U"</td>";
    }
    o += U"</tr>";
  }
  o += U"</table>";
  return o;
}

// The text is destroyed inside the loop, so freeing it is timed too; DoNotOptimize keeps the
// otherwise unused result from being optimised away.
void run(benchmark::State &state, Text (*make)()) {
  for (auto _ : state) {
    Text t = make();
    benchmark::DoNotOptimize(t.data());
  }
}

} // namespace

int main(int argc, char **argv) {
  if (library() != handWritten()) {
    std::fprintf(stderr, "simpleTable: the library and the hand-written text differ\n");
    return 1;
  }
  benchmark::RegisterBenchmark("simpleTable", run, library)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("appendTable", run, handWritten)->Unit(benchmark::kMillisecond);
  return KilnBench::runWithRatios(argc, argv, {{"simpleTable", "appendTable"}});
}
