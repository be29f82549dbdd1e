// Deep evaluation of 1,000,000 thunks held in a vector and in a persistent
// list, of 1,000,000 pairs of thunks and of 1,000,000 records described
// generically (two thunks, a string and a number), each not yet evaluated
// and already evaluated, beside a hand-written loop that forces the same
// thunks.
#include <Control/Skelder.hpp>

#include <KilnBench/Ratio.hpp>

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Each measurement pairs S::rnf with an overload of hand over data from the same maker function.
// Evaluating a thunk changes its state for good, so the fresh cases go through onFresh, which
// builds new data for every iteration, while the evaluated cases build their data once and walk it
// repeatedly. main first runs sameWork and starts the benchmarks only if it succeeds. The names
// listed in main tie each rnf benchmark to its hand counterpart and have to match the
// registrations.
struct Row {
  Kiln::Lazy<int> id;
  Kiln::Text name;
  Kiln::Lazy<double> score;
  int flags;
};

} // namespace

// The macro specialises a template of Control::Skelder, so it stands at global scope, between the
// two halves of the unnamed namespace. id, name and score are described by reference; flags, being
// arithmetic, is copied into the description and needs no evaluation.
SKELDER_GENERIC(Row, id, name, score, flags);
template <> struct Control::Skelder::NFData<Row> : Control::Skelder::NFDataGeneric<Row> {};

namespace {

namespace S = Control::Skelder;
using Cells = std::vector<Kiln::Lazy<int>>;

constexpr int count = 1'000'000;

// Each thunk captures i by value, because it runs long after the loop variable has gone.
Cells fresh() {
  Cells xs;
  xs.reserve(count);
  for (int i = 0; i < count; ++i)
    xs.emplace_back([i] { return i; });
  return xs;
}

// Forcing goes through a const reference, so callers can also use this just to evaluate a
// container and drop the sum. The total of 0 to 999,999 is 499,999,500,000, beyond a 32-bit int,
// hence the long.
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
    // Built inside the loop because f leaves the thunks evaluated; reusing the data would time a
    // walk over finished values from the second iteration on.
    const auto data = make();
    const auto start = Clock::now();
    f(data);
    // The clock is read before data goes out of scope, which keeps its destruction out of the
    // time. The reported value counts only for benchmarks registered with UseManualTime.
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
  // Evaluates every thunk before the timed loop, so even the first iteration meets finished
  // values.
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

// Pairs of thunks, not yet evaluated or already evaluated.
using Pairs = std::vector<std::pair<Kiln::Lazy<int>, Kiln::Lazy<int>>>;
// The two states hold different numbers: element 3 is (3, 3) when ready but evaluates to (3, -3)
// when fresh. Sums are therefore comparable only between data made with the same flag.
Pairs pairs(bool evaluated) {
  Pairs xs;
  xs.reserve(count);
  for (int i = 0; i < count; ++i) {
    if (evaluated)
      xs.emplace_back(Kiln::Lazy<int>::ready(i), Kiln::Lazy<int>::ready(i));
    else
      xs.emplace_back(Kiln::Lazy<int>([i] { return i; }), Kiln::Lazy<int>([i] { return -i; }));
  }
  return xs;
}
long hand(const Pairs &xs) {
  long sum = 0;
  for (const auto &[a, b] : xs)
    sum += a.force() + b.force();
  return sum;
}

// Records described generically, not yet evaluated or already evaluated.
using Rows = std::vector<Row>;
Rows rows(bool evaluated) {
  Rows xs;
  xs.reserve(count);
  for (int i = 0; i < count; ++i) {
    if (evaluated)
      xs.push_back({Kiln::Lazy<int>::ready(i), U"row", Kiln::Lazy<double>::ready(i), i});
    else
      xs.push_back({Kiln::Lazy<int>([i] { return i; }), U"row",
                    Kiln::Lazy<double>([i] { return i / 2.0; }), i});
  }
  return xs;
}
// Only the two thunks are read, since name and flags have nothing to force. A fresh row 3 adds 3 +
// 1.5 = 4.5.
double hand(const Rows &xs) {
  double sum = 0;
  for (const Row &r : xs)
    sum += r.id.force() + r.score.force();
  return sum;
}

// rnf and the hand-written loop over data that make(evaluated) gives.
template <class Data> void rnfFresh(benchmark::State &state, Data (*make)(bool)) {
  // Data is deduced from the maker's return type, which also selects the matching overload of hand
  // in handFresh.
  onFresh(
      state, [make] { return make(false); },
      [](const Data &xs) { benchmark::DoNotOptimize(S::rnf(xs)); });
}
template <class Data> void handFresh(benchmark::State &state, Data (*make)(bool)) {
  onFresh(
      state, [make] { return make(false); },
      [](const Data &xs) { benchmark::DoNotOptimize(hand(xs)); });
}
// make(true) builds thunks that are ready from the start, so no thunk function ever runs here,
// unlike the vector and list cases, which force theirs beforehand.
template <class Data> void rnfEvaluated(benchmark::State &state, Data (*make)(bool)) {
  const Data xs = make(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(S::rnf(xs));
}
template <class Data> void handEvaluated(benchmark::State &state, Data (*make)(bool)) {
  const Data xs = make(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(hand(xs));
}

// UseManualTime makes the library take the time set by onFresh. The fixed iteration count bounds
// the untimed work of building a million thunks per iteration.
BENCHMARK(BM_VectorRnfFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_VectorHandFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ListRnfFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ListHandFresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
// No manual time here: the loop body holds nothing but the measured call, so the library times it
// and picks the iteration count itself.
BENCHMARK(BM_VectorRnfEvaluated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorHandEvaluated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRnfEvaluated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListHandEvaluated)->Unit(benchmark::kMillisecond);
// The second argument is only a label, giving the name "rnfFresh/Pairs" that main refers to; the
// third is the maker function passed as make.
BENCHMARK_CAPTURE(rnfFresh, Pairs, pairs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK_CAPTURE(handFresh, Pairs, pairs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK_CAPTURE(rnfEvaluated, Pairs, pairs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(handEvaluated, Pairs, pairs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rnfFresh, Records, rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK_CAPTURE(handFresh, Records, rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK_CAPTURE(rnfEvaluated, Records, rows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(handEvaluated, Records, rows)->Unit(benchmark::kMillisecond);

// Before timing: rnf leaves every thunk evaluated, as the hand-written
// loops do, and both see the same values.
bool sameWork() {
  const auto allEvaluated = [](const auto &thunks) {
    return std::all_of(thunks.begin(), thunks.end(),
                       [](const auto *t) { return t->isEvaluated(); });
  };
  // The hand copies are never given to rnf, so their sums come from the hand-written loops alone.
  const Cells cells = fresh(), handCells = fresh();
  const auto list = Kiln::listFromVector(fresh());
  const Pairs ps = pairs(false), handPs = pairs(false);
  const Rows rs = rows(false), handRs = rows(false);
  S::rnf(cells), S::rnf(list), S::rnf(ps), S::rnf(rs);
  // Pointers are collected so that the original thunks are inspected; the containers are const and
  // outlive these vectors.
  std::vector<const Kiln::Lazy<int> *> ints;
  std::vector<const Kiln::Lazy<double> *> doubles;
  for (const auto &x : cells)
    ints.push_back(&x);
  for (const auto &x : list)
    ints.push_back(&x);
  for (const auto &[a, b] : ps)
    ints.push_back(&a), ints.push_back(&b);
  for (const Row &r : rs)
    ints.push_back(&r.id), doubles.push_back(&r.score);
  // The order matters: hand would force any thunk rnf had missed, so the isEvaluated checks come
  // first and && stops at the first failure. The list is compared with handCells because both hold
  // the values of fresh(). Comparing the row sums with == is exact, as every partial sum is a
  // multiple of 0.5 small enough for a double.
  return allEvaluated(ints) && allEvaluated(doubles) && hand(cells) == hand(handCells) &&
         hand(list) == hand(handCells) && hand(ps) == hand(handPs) && hand(rs) == hand(handRs);
}

} // namespace

int main(int argc, char **argv) {
  if (!sameWork()) {
    std::fprintf(stderr, "rnf and the hand-written loops do not do the same work\n");
    return 1;
  }
  // Each entry names the rnf benchmark first and its hand-written counterpart second; renaming a
  // registration means changing its string here too.
  return KilnBench::runWithRatios(argc, argv,
                                  {{"BM_VectorRnfFresh", "BM_VectorHandFresh"},
                                   {"BM_ListRnfFresh", "BM_ListHandFresh"},
                                   {"BM_VectorRnfEvaluated", "BM_VectorHandEvaluated"},
                                   {"BM_ListRnfEvaluated", "BM_ListHandEvaluated"},
                                   {"rnfFresh/Pairs", "handFresh/Pairs"},
                                   {"rnfEvaluated/Pairs", "handEvaluated/Pairs"},
                                   {"rnfFresh/Records", "handFresh/Records"},
                                   {"rnfEvaluated/Records", "handEvaluated/Records"}});
}
