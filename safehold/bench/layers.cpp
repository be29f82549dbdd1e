// bracket through three layers (reader over strict state over reader over
// the base I/O context) beside the same bracket on the base I/O context.
#include <KilnBench/Ratio.hpp>

#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

namespace {

int counter = 0;

void BracketOnIO(benchmark::State &state) {
  const auto act = C::bracket(
      C::pure<C::IO>(1), [](int) { return C::pure<C::IO>(C::Unit{}); },
      [](int r) {
        return C::io([r] {
          benchmark::DoNotOptimize(counter += r);
          return counter;
        });
      });
  for (auto _ : state)
    benchmark::DoNotOptimize(act.run());
}
BENCHMARK(BracketOnIO);

using L = C::ReaderT<int, C::StateT<int, C::ReaderT<int, C::IO>>>;

void BracketThroughThreeLayers(benchmark::State &state) {
  const auto act = C::bracket(
      C::pure<L>(1), [](int) { return C::pure<L>(C::Unit{}); },
      [](int r) {
        return C::liftIOFn<L>([r] {
          benchmark::DoNotOptimize(counter += r);
          return counter;
        });
      });
  const auto run = C::runReaderT(C::runStateT(C::runReaderT(act, 1), 0), 2);
  for (auto _ : state)
    benchmark::DoNotOptimize(run.run());
}
BENCHMARK(BracketThroughThreeLayers);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv, {{"BracketThroughThreeLayers", "BracketOnIO"}});
}
