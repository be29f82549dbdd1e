// Deep evaluation of 1,000,000 thunks held in a vector and in a persistent
// list, not yet evaluated and already evaluated, beside a hand-written loop
// that forces the same thunks; and of 1,000,000 pairs of evaluated thunks,
// where each pair's second thunk takes a task of the worklist.
#include <Control/Skelder.hpp>

#include <KilnBench/Ratio.hpp>

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

namespace S = Control::Skelder;
using Cells = std::vector<Kiln::Lazy<int>>;

constexpr int count = 1'000'000;

Cells fresh() {
  Cells xs;
  xs.reserve(count);
  for (int i = 0; i < count; ++i)
    xs.emplace_back([i] { return i; });
  return xs;
}

long hand(const Cells &xs) {
  long sum = 0;
  for (const auto &x : xs)
    sum += x.force();
  return sum;
}
long hand(const Kiln::List<Kiln::Lazy<int>> &xs) {
  long sum = 0;
  for (const auto &x : xs)
    sum += x.force();
  return sum;
}

// Runs f on fresh (unevaluated) data each iteration; only f is timed, not
// building or releasing the data.
template <class Make, class F> void onFresh(benchmark::State &state, Make make, F f) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto data = make();
    const auto start = Clock::now();
    f(data);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_VectorRnfFresh(benchmark::State &state) {
  onFresh(state, fresh, [](const Cells &xs) { benchmark::DoNotOptimize(S::rnf(xs)); });
}
void BM_VectorHandFresh(benchmark::State &state) {
  onFresh(state, fresh, [](const Cells &xs) { benchmark::DoNotOptimize(hand(xs)); });
}
void BM_ListRnfFresh(benchmark::State &state) {
  onFresh(
      state, [] { return Kiln::listFromVector(fresh()); },
      [](const auto &xs) { benchmark::DoNotOptimize(S::rnf(xs)); });
}
void BM_ListHandFresh(benchmark::State &state) {
  onFresh(
      state, [] { return Kiln::listFromVector(fresh()); },
      [](const auto &xs) { benchmark::DoNotOptimize(hand(xs)); });
}

void BM_VectorRnfEvaluated(benchmark::State &state) {
  const Cells xs = fresh();
  hand(xs);
  for (auto _ : state)
    benchmark::DoNotOptimize(S::rnf(xs));
}
void BM_VectorHandEvaluated(benchmark::State &state) {
  const Cells xs = fresh();
  hand(xs);
  for (auto _ : state)
    benchmark::DoNotOptimize(hand(xs));
}
void BM_ListRnfEvaluated(benchmark::State &state) {
  const auto xs = Kiln::listFromVector(fresh());
  hand(xs);
  for (auto _ : state)
    benchmark::DoNotOptimize(S::rnf(xs));
}
void BM_ListHandEvaluated(benchmark::State &state) {
  const auto xs = Kiln::listFromVector(fresh());
  hand(xs);
  for (auto _ : state)
    benchmark::DoNotOptimize(hand(xs));
}

// Elements that take a task of the worklist each: pairs of thunks.
std::vector<std::pair<Kiln::Lazy<int>, Kiln::Lazy<int>>> pairs() {
  std::vector<std::pair<Kiln::Lazy<int>, Kiln::Lazy<int>>> xs;
  xs.reserve(count);
  for (int i = 0; i < count; ++i)
    xs.emplace_back(Kiln::Lazy<int>::ready(i), Kiln::Lazy<int>::ready(i));
  return xs;
}
void BM_PairsRnf(benchmark::State &state) {
  const auto xs = pairs();
  for (auto _ : state)
    benchmark::DoNotOptimize(S::rnf(xs));
}
void BM_PairsHand(benchmark::State &state) {
  const auto xs = pairs();
  for (auto _ : state) {
    long sum = 0;
    for (const auto &[a, b] : xs)
      sum += a.force() + b.force();
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_VectorRnfFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_VectorHandFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ListRnfFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ListHandFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_VectorRnfEvaluated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorHandEvaluated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRnfEvaluated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListHandEvaluated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairsRnf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairsHand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv,
                                  {{"BM_VectorRnfFresh", "BM_VectorHandFresh"},
                                   {"BM_ListRnfFresh", "BM_ListHandFresh"},
                                   {"BM_VectorRnfEvaluated", "BM_VectorHandEvaluated"},
                                   {"BM_ListRnfEvaluated", "BM_ListHandEvaluated"},
                                   {"BM_PairsRnf", "BM_PairsHand"}});
}
