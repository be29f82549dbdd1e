// Rendering a 10,000-row table document in each layout, beside hand-written
// functions that append the same markup to a string: in UTF-8 (the
// library's UTF-8 renderers against std::string appends, and the text
// renderers followed by Kiln::toUtf8 against the same appends) and in code
// points (the text renderers against Kiln::Text appends). The document is
// built once; only rendering is timed. Every output is checked against its
// baseline's before anything is measured.
//
// A last row reads the document without writing anything: it visits every
// node and touches every stored text, which is the least that any renderer
// of this document model does.
#include "Node.hpp"

#include <Text/XHtml/Strict.hpp>

#include <KilnBench/Ratio.hpp>

#include <Kiln/Utf8.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace X = Text::XHtml::Strict;
using Kiln::Text;

constexpr int rows = 10000;

// The escaped texts of the cells, as the document holds them, in both
// encodings.
struct Row {
  Text label, number;
  std::string label8, number8;
};
const std::vector<Row> &data() {
  static const std::vector<Row> d = [] {
    std::vector<Row> v;
    for (int i = 0; i < rows; ++i) {
      const std::string n = std::to_string(i);
      const Text label = X::stringToHtmlString(U"row <" + Text(n.begin(), n.end()) + U"> & more");
      v.push_back({label, Text(n.begin(), n.end()), Kiln::toUtf8(label), n});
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

// A piece of markup as a literal of the string type being built.
template <class Char>
constexpr std::basic_string_view<Char> lit(std::string_view s, std::u32string_view u) {
  if constexpr (sizeof(Char) == 1)
    return s;
  else
    return u;
}
#define MARKUP(s) lit<Char>(s, U"" s)
#define DOCTYPE                                                                                    \
  "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "                                    \
  "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"

template <class Char> const auto &label(const Row &r) {
  if constexpr (sizeof(Char) == 1)
    return r.label8;
  else
    return r.label;
}
template <class Char> const auto &number(const Row &r) {
  if constexpr (sizeof(Char) == 1)
    return r.number8;
  else
    return r.number;
}

// Hand-written: the same markup appended piece by piece.
template <class Char> std::basic_string<Char> handCompact() {
  std::basic_string<Char> o(MARKUP(DOCTYPE));
  o += MARKUP("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Rows</title></head><body>"
              "<table border=\"1\">");
  for (const Row &r : data()) {
    o += MARKUP("<tr><td>");
    o += label<Char>(r);
    o += MARKUP("</td><td class=\"num\">");
    o += number<Char>(r);
    o += MARKUP("</td></tr>");
  }
  o += MARKUP("</table></body></html>");
  return o;
}

template <class Char> std::basic_string<Char> handIndented() {
  std::basic_string<Char> o(MARKUP(DOCTYPE));
  o +=
      MARKUP("\n<html xmlns=\"http://www.w3.org/1999/xhtml\"\n><head\n  ><title\n    >Rows</title\n"
             "    ></head\n  ><body\n  ><table border=\"1\"\n    >");
  for (const Row &r : data()) {
    o += MARKUP("<tr\n      ><td\n\t>");
    o += label<Char>(r);
    o += MARKUP("</td\n\t><td class=\"num\"\n\t>");
    o += number<Char>(r);
    o += MARKUP("</td\n\t></tr\n      >");
  }
  o += MARKUP("</table\n    ></body\n  ></html\n>\n");
  return o;
}

template <class Char> std::basic_string<Char> handPretty() {
  std::basic_string<Char> o(MARKUP(DOCTYPE));
  o += MARKUP("\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n   <head>\n      <title>\n"
              "         Rows\n      </title>\n   </head>\n   <body>\n      <table border=\"1\">\n");
  for (const Row &r : data()) {
    o += MARKUP("         <tr>\n            <td>\n               ");
    o += label<Char>(r);
    o += MARKUP("\n            </td>\n            <td class=\"num\">\n               ");
    o += number<Char>(r);
    o += MARKUP("\n            </td>\n         </tr>\n");
  }
  o += MARKUP("      </table>\n   </body>\n</html>\n");
  return o;
}

// Every node visited and every stored text touched, nothing written.
std::size_t readDocument() {
  namespace D = ::Text::XHtml::Internals::detail;
  using D::Access;
  std::size_t sum = 0;
  const auto touch = [&sum](const D::Stored &s) {
    const std::string_view t = s.ascii();
    sum += s.size() + (t.empty() ? 0 : t.back());
  };
  std::vector<const D::HtmlNode *> pending{Access::node(theDocument())};
  while (!pending.empty()) {
    const D::HtmlNode &n = *pending.back();
    pending.pop_back();
    switch (n.kind) {
    case D::NodeKind::Text:
      touch(D::asText(n).text);
      break;
    case D::NodeKind::Tag:
      touch(D::asTag(n).markup());
      if (const D::HtmlNode *c = Access::node(D::asTag(n).content))
        pending.push_back(c);
      break;
    case D::NodeKind::Join:
      pending.push_back(Access::node(D::asJoin(n).second));
      pending.push_back(Access::node(D::asJoin(n).first));
      break;
    case D::NodeKind::Sequence:
      for (auto it = D::asSequence(n).parts().rbegin(); it != D::asSequence(n).parts().rend(); ++it)
        pending.push_back(Access::node(*it));
      break;
    }
  }
  return sum;
}

void read(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(readDocument());
}

template <class R> void run(benchmark::State &state, R (*render)()) {
  for (auto _ : state) {
    R t = render();
    benchmark::DoNotOptimize(t.data());
  }
}

} // namespace

int main(int argc, char **argv) {
  // Captureless functions for each layout, so that every benchmark calls
  // through a plain function pointer like its baseline.
  static std::string (*const libUtf8[])() = {[] { return X::showHtmlUtf8(theDocument()); },
                                             [] { return X::renderHtmlUtf8(theDocument()); },
                                             [] { return X::prettyHtmlUtf8(theDocument()); }};
  static std::string (*const libEncoded[])() = {
      [] { return Kiln::toUtf8(X::showHtml(theDocument())); },
      [] { return Kiln::toUtf8(X::renderHtml(theDocument())); },
      [] { return Kiln::toUtf8(X::prettyHtml(theDocument())); }};
  static Kiln::Text (*const libText[])() = {[] { return X::showHtml(theDocument()); },
                                            [] { return X::renderHtml(theDocument()); },
                                            [] { return X::prettyHtml(theDocument()); }};
  static std::string (*const hand8[])() = {handCompact<char>, handIndented<char>, handPretty<char>};
  static Kiln::Text (*const hand32[])() = {handCompact<char32_t>, handIndented<char32_t>,
                                           handPretty<char32_t>};
  const char *const layouts[] = {"Compact", "Indented", "Pretty"};

  std::vector<std::pair<std::string, std::string>> ratios;
  for (int i = 0; i < 3; ++i) {
    const std::string l = layouts[i];
    if (libUtf8[i]() != hand8[i]() || libEncoded[i]() != hand8[i]() ||
        libText[i]() != hand32[i]()) {
      std::fprintf(stderr, "%s: the library's and the hand-written texts differ\n", l.c_str());
      return 1;
    }
    const std::string names[] = {"utf8/render" + l, "utf8/renderThenEncode" + l, "utf8/append" + l,
                                 "text/render" + l, "text/append" + l};
    benchmark::RegisterBenchmark(names[0].c_str(), run<std::string>, libUtf8[i])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(names[1].c_str(), run<std::string>, libEncoded[i])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(names[2].c_str(), run<std::string>, hand8[i])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(names[3].c_str(), run<Kiln::Text>, libText[i])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(names[4].c_str(), run<Kiln::Text>, hand32[i])
        ->Unit(benchmark::kMillisecond);
    ratios.emplace_back(names[0], names[2]);
    ratios.emplace_back(names[1], names[2]);
    ratios.emplace_back(names[3], names[4]);
  }
  benchmark::RegisterBenchmark("read/document", read)->Unit(benchmark::kMillisecond);
  ratios.emplace_back("read/document", "utf8/appendCompact");
  return KilnBench::runWithRatios(argc, argv, std::move(ratios));
}
