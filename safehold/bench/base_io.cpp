// The cost of the base I/O generalBracket and catch around a trivial action,
// beside a hand-written try/catch of the same action.
#include <KilnBench/Ratio.hpp>

#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

namespace {

int counter = 0;
int trivial() {
  benchmark::DoNotOptimize(++counter);
  return counter;
}

void HandWrittenTryCatch(benchmark::State &state) {
  for (auto _ : state) {
    int r;
    try {
      r = trivial();
    } catch (const Kiln::IOError &) {
      r = -1;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(HandWrittenTryCatch);

void DirectCatch(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        C::IO::catch_<Kiln::IOError>(trivial, [](const Kiln::IOError &) { return -1; }));
}
BENCHMARK(DirectCatch);

void DeferredCatch(benchmark::State &state) {
  const auto act = C::catch_<Kiln::IOError>(
      C::io(trivial), [](const Kiln::IOError &) { return C::pure<C::IO>(-1); });
  for (auto _ : state)
    benchmark::DoNotOptimize(act.run());
}
BENCHMARK(DeferredCatch);

void DirectGeneralBracket(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        C::IO::generalBracket([] { return 1; }, [](int &, const C::ExitCase<int> &) { return 0; },
                              [](int &) { return trivial(); }));
}
BENCHMARK(DirectGeneralBracket);

void DeferredGeneralBracket(benchmark::State &state) {
  const auto act = C::generalBracket(
      C::pure<C::IO>(1), [](int, const C::ExitCase<int> &) { return C::pure<C::IO>(0); },
      [](int) { return C::io(trivial); });
  for (auto _ : state)
    benchmark::DoNotOptimize(act.run());
}
BENCHMARK(DeferredGeneralBracket);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv,
                                  {{"DirectCatch", "HandWrittenTryCatch"},
                                   {"DeferredCatch", "HandWrittenTryCatch"},
                                   {"DirectGeneralBracket", "HandWrittenTryCatch"},
                                   {"DeferredGeneralBracket", "HandWrittenTryCatch"}});
}
