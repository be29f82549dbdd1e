// The costs of masking and of the exception type test beside the simplest
// work of the same kind. Ratios (median time per iteration over repetitions)
// are printed after the table:
//   a masking round trip (mask, run nothing, unmask; the return to the
//   unmasked state is a safe point) / one uncontended atomic exchange
//   the type test of a held exception, matching or not / the same test by
//   rethrowing and catching, and / one throw and catch
#include <Kiln/Exception.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/Thread.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <atomic>

namespace {

std::atomic<int> flag{0};

void BM_AtomicExchange(benchmark::State &state) {
  int v = 0;
  for (auto _ : state) {
    v = flag.exchange(v + 1, std::memory_order_acq_rel);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_AtomicExchange);

// The thread has a control block, as every thread that ever waited does.
void BM_MaskRoundTrip(benchmark::State &state) {
  (void)Kiln::myThreadId();
  for (auto _ : state)
    Kiln::maskAsyncExceptions([] { benchmark::ClobberMemory(); });
}
BENCHMARK(BM_MaskRoundTrip);

void BM_UninterruptibleMaskRoundTrip(benchmark::State &state) {
  (void)Kiln::myThreadId();
  for (auto _ : state)
    Kiln::maskUninterruptible([] { benchmark::ClobberMemory(); });
}
BENCHMARK(BM_UninterruptibleMaskRoundTrip);

// The test by rethrow, as a handler table without an ABI type test would
// make it.
template <class E> [[gnu::noinline]] const E *byRethrow(const Kiln::SomeException &se) {
  try {
    se.rethrow();
  } catch (const E &e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

const Kiln::SomeException held = Kiln::toException(Kiln::ErrorCall("held"));

void BM_TypeTestHit(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Kiln::fromException<Kiln::Exception>(held));
}
BENCHMARK(BM_TypeTestHit);

void BM_TypeTestMiss(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Kiln::fromException<Kiln::IOError>(held));
}
BENCHMARK(BM_TypeTestMiss);

void BM_RethrowTestHit(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(byRethrow<Kiln::Exception>(held));
}
BENCHMARK(BM_RethrowTestHit);

void BM_RethrowTestMiss(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(byRethrow<Kiln::IOError>(held));
}
BENCHMARK(BM_RethrowTestMiss);

[[gnu::noinline]] void throwError() {
  throw Kiln::ErrorCall("thrown");
}

void BM_ThrowAndCatch(benchmark::State &state) {
  for (auto _ : state) {
    try {
      throwError();
    } catch (const Kiln::Exception &e) {
      benchmark::DoNotOptimize(&e);
    }
  }
}
BENCHMARK(BM_ThrowAndCatch);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv,
                                  {{"BM_MaskRoundTrip", "BM_AtomicExchange"},
                                   {"BM_UninterruptibleMaskRoundTrip", "BM_AtomicExchange"},
                                   {"BM_TypeTestHit", "BM_RethrowTestHit"},
                                   {"BM_TypeTestMiss", "BM_RethrowTestMiss"},
                                   {"BM_TypeTestHit", "BM_ThrowAndCatch"},
                                   {"BM_TypeTestMiss", "BM_ThrowAndCatch"}});
}
