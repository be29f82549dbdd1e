// The library's semaphore operations beside the raw sem_* calls on the same
// semaphore: a wait and release pair, a try-wait that finds no token, and a
// value read. The ratios show what the runtime's interruptible wait, the
// masking of a release and the error checks cost.
#include <System/Semaphore.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <semaphore.h>
#include <string>
#include <unistd.h>

namespace {

namespace S = System::Semaphore;

void waitRelease(benchmark::State &state, const S::Semaphore &s) {
  for (auto _ : state) {
    S::waitOnSemaphore(s);
    S::releaseSemaphore(s, 1);
  }
}

void rawWaitPost(benchmark::State &state, const S::Semaphore &s) {
  sem_t *h = s.semaphore.native();
  for (auto _ : state) {
    ::sem_wait(h);
    ::sem_post(h);
  }
}

void tryWaitEmpty(benchmark::State &state, const S::Semaphore &s) {
  for (auto _ : state)
    benchmark::DoNotOptimize(S::tryWaitOnSemaphore(s));
}

void rawTryWaitEmpty(benchmark::State &state, const S::Semaphore &s) {
  sem_t *h = s.semaphore.native();
  for (auto _ : state)
    benchmark::DoNotOptimize(::sem_trywait(h));
}

void getValue(benchmark::State &state, const S::Semaphore &s) {
  for (auto _ : state)
    benchmark::DoNotOptimize(S::getSemaphoreValue(s));
}

void rawGetValue(benchmark::State &state, const S::Semaphore &s) {
  sem_t *h = s.semaphore.native();
  int value = 0;
  for (auto _ : state) {
    ::sem_getvalue(h, &value);
    benchmark::DoNotOptimize(value);
  }
}

} // namespace

int main(int argc, char **argv) {
  const std::string prefix = "/quorwell_bench_" + std::to_string(::getpid());
  const S::Semaphore one = S::createSemaphore(prefix + "_one", 1);
  const S::Semaphore empty = S::createSemaphore(prefix + "_empty", 0);
  benchmark::RegisterBenchmark("BM_WaitRelease", waitRelease, one);
  benchmark::RegisterBenchmark("BM_RawWaitPost", rawWaitPost, one);
  benchmark::RegisterBenchmark("BM_TryWaitEmpty", tryWaitEmpty, empty);
  benchmark::RegisterBenchmark("BM_RawTryWaitEmpty", rawTryWaitEmpty, empty);
  benchmark::RegisterBenchmark("BM_GetValue", getValue, one);
  benchmark::RegisterBenchmark("BM_RawGetValue", rawGetValue, one);
  const int status = KilnBench::runWithRatios(argc, argv,
                                              {{"BM_WaitRelease", "BM_RawWaitPost"},
                                               {"BM_TryWaitEmpty", "BM_RawTryWaitEmpty"},
                                               {"BM_GetValue", "BM_RawGetValue"}});
  S::destroySemaphore(one);
  S::destroySemaphore(empty);
  return status;
}
