// Editing a long line one keystroke at a time.
//
//   InsertChars/n      insert n characters one at a time (per_op: time per key)
//   MoveAcross/n       on a line of n graphemes, goLeft to the start and
//                      goRight back to the end (per_op: time per motion)
//   KeystrokeAt/n      one insertChar and one deletePrev in the middle of a line
//                      of n graphemes (should not grow with n)
//   MoveToStart/n      moveToStart and moveToEnd of a line of n (linear by nature)
//
// The complexity fits show how the cost grows from 1,000 to 100,000.
#include <System/Console/Pelorin/LineState.hpp>

#include <benchmark/benchmark.h>

using namespace System::Console::Pelorin::LineState;

namespace {

InsertMode lineOf(std::int64_t n) {
  InsertMode s = emptyIM;
  for (std::int64_t i = 0; i < n; ++i)
    s = insertChar(static_cast<char32_t>(U'a' + i % 26), s);
  return s;
}

benchmark::Counter perOp(double opsPerIteration) {
  return benchmark::Counter(opsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

void InsertChars(benchmark::State &state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    InsertMode s = emptyIM;
    for (std::int64_t i = 0; i < n; ++i)
      s = insertChar(static_cast<char32_t>(U'a' + i % 26), s);
    benchmark::DoNotOptimize(s);
  }
  state.counters["per_op"] = perOp(static_cast<double>(n));
  state.SetComplexityN(n);
}
BENCHMARK(InsertChars)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void MoveAcross(benchmark::State &state) {
  const std::int64_t n = state.range(0);
  InsertMode s = lineOf(n);
  for (auto _ : state) {
    for (std::int64_t i = 0; i < n; ++i)
      s = goLeft(s);
    for (std::int64_t i = 0; i < n; ++i)
      s = goRight(s);
    benchmark::DoNotOptimize(s);
  }
  state.counters["per_op"] = perOp(2.0 * static_cast<double>(n));
  state.SetComplexityN(n);
}
BENCHMARK(MoveAcross)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void KeystrokeAt(benchmark::State &state) {
  const std::int64_t n = state.range(0);
  InsertMode s = lineOf(n);
  for (std::int64_t i = 0; i < n / 2; ++i)
    s = goLeft(s);
  for (auto _ : state) {
    s = deletePrev(insertChar(U'x', s));
    benchmark::DoNotOptimize(s);
  }
  state.counters["per_op"] = perOp(2.0);
  state.SetComplexityN(n);
}
BENCHMARK(KeystrokeAt)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::o1);

void MoveToStart(benchmark::State &state) {
  const std::int64_t n = state.range(0);
  InsertMode s = lineOf(n);
  for (auto _ : state) {
    s = moveToEnd(moveToStart(s));
    benchmark::DoNotOptimize(s);
  }
  state.SetComplexityN(n);
}
BENCHMARK(MoveToStart)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

} // namespace

BENCHMARK_MAIN();
