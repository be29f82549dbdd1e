// The vi motions over a long line, against stepping one grapheme at a time.
//
//   GoRight/n       goRight from the start to the end of a line of n graphemes
//                   (the baseline: one step per grapheme)
//   WordForward/n   'w' from the start until it stops moving
//   BigWordBack/n   'B' from the end until it stops moving
//   WordEnd/n       'e' from the start until it stops moving
//   MatchBrace/n    '%' from the first bracket of n/2 nested pairs to its
//                   partner, then '%' from the closing bracket before that
//                   partner (each scan crosses the whole nest)
//
// The line is words of four letters and punctuation between blanks, so each
// word motion passes about five graphemes per step. Every ratio should stay
// flat as n grows: a motion costs time in proportion to what it passes.
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Vi.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

namespace LS = System::Console::Pelorin::LineState;
namespace Vi = System::Console::Pelorin::Vi;
using System::Console::Pelorin::Key::simpleChar;

LS::InsertMode wordsLine(std::int64_t n) {
  std::u32string t;
  const std::u32string pieces[] = {U"abcd ", U"ef.g ", U"h_ij ", U"(k) "};
  for (std::size_t i = 0; static_cast<std::int64_t>(t.size()) < n; ++i)
    t += pieces[i % 4];
  t.resize(static_cast<std::size_t>(n));
  return LS::InsertMode{{}, LS::stringToGraphemes(t)};
}

const Vi::Motion &motion(char32_t k) {
  for (const auto &[key, m] : Vi::movements())
    if (key == simpleChar(k))
      return m;
  throw std::logic_error("no such motion");
}

// Applies m until the cursor reaches the last grapheme or the end (forward)
// or the start (backward), at most n times; gives the number of steps.
std::int64_t runOut(const Vi::Motion &m, LS::InsertMode s, bool backward, std::int64_t n) {
  const auto done = [backward](const LS::InsertMode &t) {
    return backward ? t.before.empty() : t.after.empty() || t.after.tail().empty();
  };
  std::int64_t steps = 0;
  for (; steps < n && !done(s); ++steps)
    s = m(s);
  return steps;
}

void GoRight(benchmark::State &state) {
  const LS::InsertMode line = wordsLine(state.range(0));
  for (auto _ : state) {
    LS::InsertMode s = line;
    for (std::int64_t i = 0; i < state.range(0); ++i)
      s = LS::goRight(s);
    benchmark::DoNotOptimize(s);
  }
}

void motionAcross(benchmark::State &state, char32_t k, bool fromEnd) {
  const LS::InsertMode line =
      fromEnd ? LS::moveToEnd(wordsLine(state.range(0))) : wordsLine(state.range(0));
  const Vi::Motion &m = motion(k);
  for (auto _ : state)
    benchmark::DoNotOptimize(runOut(m, line, fromEnd, state.range(0)));
}

void WordForward(benchmark::State &state) {
  motionAcross(state, U'w', false);
}
void BigWordBack(benchmark::State &state) {
  motionAcross(state, U'B', true);
}
void WordEnd(benchmark::State &state) {
  motionAcross(state, U'e', false);
}

void MatchBrace(benchmark::State &state) {
  const std::size_t pairs = static_cast<std::size_t>(state.range(0)) / 2;
  const std::u32string t = std::u32string(pairs, U'(') + std::u32string(pairs, U')');
  const LS::InsertMode line{{}, LS::stringToGraphemes(t)};
  for (auto _ : state) {
    const LS::InsertMode there = Vi::findMatchingBrace(line);
    benchmark::DoNotOptimize(Vi::findMatchingBrace(LS::goLeft(there)));
  }
}

BENCHMARK(GoRight)->Arg(1000)->Arg(100000);
BENCHMARK(WordForward)->Arg(1000)->Arg(100000);
BENCHMARK(BigWordBack)->Arg(1000)->Arg(100000);
BENCHMARK(WordEnd)->Arg(1000)->Arg(100000);
BENCHMARK(MatchBrace)->Arg(1000)->Arg(100000);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  KilnBench::RatioReporter reporter({{"WordForward/1000", "GoRight/1000"},
                                     {"WordForward/100000", "GoRight/100000"},
                                     {"BigWordBack/1000", "GoRight/1000"},
                                     {"BigWordBack/100000", "GoRight/100000"},
                                     {"WordEnd/1000", "GoRight/1000"},
                                     {"WordEnd/100000", "GoRight/100000"},
                                     {"MatchBrace/1000", "GoRight/1000"},
                                     {"MatchBrace/100000", "GoRight/100000"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
