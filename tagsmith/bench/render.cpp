// Rendering a 10,000-row table document in each layout, beside hand-written
// functions that append the same markup to a Kiln::Text. The document is
// built once; only rendering is timed. The outputs are checked to be equal
// before anything is measured.
#include <Text/XHtml/Strict.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace X = Text::XHtml::Strict;
using Kiln::Text;

constexpr int rows = 10000;

// The escaped texts of the cells, as the document holds them.
struct Row {
  Text label, number;
};
const std::vector<Row> &data() {
  static const std::vector<Row> d = [] {
    std::vector<Row> v;
    for (int i = 0; i < rows; ++i) {
      const std::string n = std::to_string(i);
      v.push_back({X::stringToHtmlString(U"row <" + Text(n.begin(), n.end()) + U"> & more"),
                   Text(n.begin(), n.end())});
    }
    return v;
  }();
  return d;
}

X::Html document() {
  std::vector<X::Html> trs;
  for (const Row &r : data())
    trs.push_back(X::tr << (X::td << X::primHtml(r.label)) +
                               (X::td % X::theclass(U"num") << X::primHtml(r.number)));
  return X::header(X::thetitle << U"Rows") + X::body(X::table % X::border(1) << X::concatHtml(trs));
}

const X::Html &theDocument() {
  static const X::Html d = document();
  return d;
}

// Hand-written: the same markup appended piece by piece.
Text handCompact() {
  Text o(X::docType);
  o += U"<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Rows</title></head><body>"
       U"<table border=\"1\">";
  for (const Row &r : data()) {
    o += U"<tr><td>";
    o += r.label;
    o += U"</td><td class=\"num\">";
    o += r.number;
    o += U"</td></tr>";
  }
  o += U"</table></body></html>";
  return o;
}

Text handIndented() {
  Text o(X::docType);
  o += U"\n<html xmlns=\"http://www.w3.org/1999/xhtml\"\n><head\n  ><title\n    >Rows</title\n    "
       U"></head\n  ><body\n  ><table border=\"1\"\n    >";
  for (const Row &r : data()) {
    o += U"<tr\n      ><td\n\t>";
    o += r.label;
    o += U"</td\n\t><td class=\"num\"\n\t>";
    o += r.number;
    o += U"</td\n\t></tr\n      >";
  }
  o += U"</table\n    ></body\n  ></html\n>\n";
  return o;
}

Text handPretty() {
  Text o(X::docType);
  o += U"\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n   <head>\n      <title>\n         Rows\n"
       U"      </title>\n   </head>\n   <body>\n      <table border=\"1\">\n";
  for (const Row &r : data()) {
    o += U"         <tr>\n            <td>\n               ";
    o += r.label;
    o += U"\n            </td>\n            <td class=\"num\">\n               ";
    o += r.number;
    o += U"\n            </td>\n         </tr>\n";
  }
  o += U"      </table>\n   </body>\n</html>\n";
  return o;
}

Text libCompact() {
  return X::showHtml(theDocument());
}
Text libIndented() {
  return X::renderHtml(theDocument());
}
Text libPretty() {
  return X::prettyHtml(theDocument());
}

void run(benchmark::State &state, Text (*render)()) {
  for (auto _ : state) {
    Text t = render();
    benchmark::DoNotOptimize(t.data());
  }
}

} // namespace

int main(int argc, char **argv) {
  struct Pair {
    const char *layout;
    Kiln::Text (*library)();
    Kiln::Text (*hand)();
  };
  const Pair pairs[] = {{"Compact", libCompact, handCompact},
                        {"Indented", libIndented, handIndented},
                        {"Pretty", libPretty, handPretty}};
  std::vector<std::pair<std::string, std::string>> ratios;
  for (const Pair &p : pairs) {
    if (p.library() != p.hand()) {
      std::fprintf(stderr, "render%s: the library and the hand-written text differ\n", p.layout);
      return 1;
    }
    const std::string lib = std::string("render") + p.layout;
    const std::string hand = std::string("append") + p.layout;
    benchmark::RegisterBenchmark(lib.c_str(), run, p.library)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(hand.c_str(), run, p.hand)->Unit(benchmark::kMillisecond);
    ratios.emplace_back(lib, hand);
  }
  return KilnBench::runWithRatios(argc, argv, std::move(ratios));
}
