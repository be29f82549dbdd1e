// Chains of 1,000 to 1,000,000 steps, built step by step from an lvalue
// (acc = bind(acc, k)) and run, beside a plain loop that calls the same
// step function as often. Time per step is the time per iteration divided
// by the number of steps (the "per_step" counter); the ratios compare whole
// iterations of equal length, so they are ratios of time per step too.
#include <KilnBench/Ratio.hpp>

#include <Control/Monad/Catch.hpp>
#include <Control/Monad/Catch/Pure.hpp>

#include <string>
#include <utility>
#include <vector>

namespace C = Control::Monad::Catch;

namespace {

long step(long x) {
  benchmark::DoNotOptimize(x);
  return x + 1;
}

void perStep(benchmark::State &state) {
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void PlainLoop(benchmark::State &state) {
  const long n = state.range(0);
  for (auto _ : state) {
    long x = 0;
    for (long i = 0; i < n; ++i)
      x = step(x);
    benchmark::DoNotOptimize(x);
  }
  perStep(state);
}

template <class Ctx> C::Act<Ctx, long> chain(long n) {
  C::Act<Ctx, long> acc = C::pure<Ctx>(0L);
  for (long i = 0; i < n; ++i)
    acc = C::bind(acc, [](long x) { return C::pure<Ctx>(step(x)); });
  return acc;
}

template <class Ctx, class Run> void Chain(benchmark::State &state, Run run) {
  const long n = state.range(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(run(chain<Ctx>(n)));
  perStep(state);
}

void ChainIO(benchmark::State &state) {
  Chain<C::IO>(state, [](const C::Act<C::IO, long> &a) { return a.run(); });
}
void ChainIdentity(benchmark::State &state) {
  Chain<C::Identity>(state, [](const C::Act<C::Identity, long> &a) { return C::runIdentity(a); });
}
using State = C::StateT<long, C::IO>;
void ChainStateOverIO(benchmark::State &state) {
  Chain<State>(state, [](const C::Act<State, long> &a) { return C::evalStateT(a, 0L).run(); });
}
using Reader = C::ReaderT<long, C::IO>;
void ChainReaderOverIO(benchmark::State &state) {
  Chain<Reader>(state, [](const C::Act<Reader, long> &a) { return C::runReaderT(a, 0L).run(); });
}
using Catch = C::Pure::CatchT<C::Identity>;
void ChainCatchT(benchmark::State &state) {
  Chain<Catch>(state, [](const C::Act<Catch, long> &a) { return C::Pure::runCatch(a).right(); });
}
using Cont = C::ContT<long, C::IO>;
void ChainContOverIO(benchmark::State &state) {
  Chain<Cont>(state, [](const C::Act<Cont, long> &a) { return C::evalContT(a).run(); });
}

#define CHAIN_SIZES ->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(PlainLoop) CHAIN_SIZES;
BENCHMARK(ChainIO) CHAIN_SIZES;
BENCHMARK(ChainIdentity) CHAIN_SIZES;
BENCHMARK(ChainReaderOverIO) CHAIN_SIZES;
BENCHMARK(ChainStateOverIO) CHAIN_SIZES;
BENCHMARK(ChainContOverIO) CHAIN_SIZES;
BENCHMARK(ChainCatchT) CHAIN_SIZES;

} // namespace

int main(int argc, char **argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char *bench : {"ChainIO", "ChainIdentity", "ChainReaderOverIO", "ChainStateOverIO",
                            "ChainContOverIO", "ChainCatchT"})
    for (const char *n : {"1000", "10000", "100000", "1000000"})
      pairs.emplace_back(std::string(bench) + "/" + n, std::string("PlainLoop/") + n);
  return KilnBench::runWithRatios(argc, argv, std::move(pairs));
}
