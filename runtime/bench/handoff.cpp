// Hand-off latency: an MVar ping-pong between two lightweight threads and
// throwTo delivery to a blocked thread, beside a std::mutex +
// std::condition_variable ping-pong measured in the same run. Prints the
// ratios at the end.
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {
using namespace Kiln;

// One iteration: a value goes to the echo thread and back (two hand-offs).
void BM_MVarRoundTrip(benchmark::State &state) {
  auto ping = newEmptyMVar<int>();
  auto pong = newEmptyMVar<int>();
  const ThreadId echo = forkIO([=] {
    for (;;)
      putMVar(pong, takeMVar(ping));
  });
  int x = 0;
  for (auto _ : state) {
    putMVar(ping, x);
    x = takeMVar(pong) + 1;
  }
  killThread(echo);
  benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_MVarRoundTrip)->UseRealTime();

// The same with a mutex and two condition variables over plain threads.
void BM_CondVarRoundTrip(benchmark::State &state) {
  std::mutex m;
  std::condition_variable toEcho, toMain;
  int slotPing = -1, slotPong = -1;
  bool stop = false;
  std::thread echo([&] {
    std::unique_lock lk(m);
    for (;;) {
      toEcho.wait(lk, [&] { return slotPing >= 0 || stop; });
      if (stop)
        return;
      slotPong = slotPing;
      slotPing = -1;
      toMain.notify_one();
    }
  });
  int x = 0;
  for (auto _ : state) {
    std::unique_lock lk(m);
    slotPing = x;
    toEcho.notify_one();
    toMain.wait(lk, [&] { return slotPong >= 0; });
    x = slotPong + 1;
    slotPong = -1;
  }
  {
    std::lock_guard g(m);
    stop = true;
  }
  toEcho.notify_one();
  echo.join();
  benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_CondVarRoundTrip)->UseRealTime();

struct Ping : AsyncException {
  std::string showsPrec(int) const override { return "Ping"; }
};

// One iteration: throwTo to a thread blocked in takeMVar, until it has been
// raised there (throwTo's own wait included).
void BM_ThrowToBlocked(benchmark::State &state) {
  auto never = newEmptyMVar<int>();
  auto ready = newEmptyMVar<Unit>();
  const ThreadId target = forkIO([=] {
    putMVar(ready, Unit{});
    for (;;) {
      try {
        takeMVar(never);
      } catch (const Ping &) {
      }
    }
  });
  takeMVar(ready);
  for (auto _ : state)
    throwTo(target, Ping());
  killThread(target);
}
BENCHMARK(BM_ThrowToBlocked)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(
      argc, argv,
      {{"BM_MVarRoundTrip", "BM_CondVarRoundTrip"}, {"BM_ThrowToBlocked", "BM_CondVarRoundTrip"}});
}
