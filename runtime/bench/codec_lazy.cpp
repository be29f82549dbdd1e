// Lossy UTF-8 decoding beside a plain copy of the same bytes, and the cost of
// forcing an evaluated Lazy beside a plain function call.
//
// Each decoding benchmark reports bytes per second; the "ratio" counter of a
// decoding run is its time per byte divided by the time per byte of memcpy
// on the same input, measured in the same run.
#include <Kiln/Lazy.hpp>
#include <Kiln/Utf8.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Text of the given kind, about n bytes long.
std::string sample(const std::string &kind, std::size_t n) {
  std::string unit;
  if (kind == "ascii")
    unit = "The quick brown fox jumps over the lazy dog. 0123456789\n";
  else if (kind == "mixed")
    unit = "Gr\xC3\xBC\xC3\x9F"
           "e aus K\xC3\xB6ln, \xE2\x82\xAC"
           "5, \xF0\x9F\x98\x80 ok\n";
  else // invalid: a bad byte in every few
    unit = "abc\xFF\xC3(\xE2\x82xyz\x80\n";
  std::string s;
  while (s.size() < n)
    s += unit;
  return s;
}

// Nanoseconds per byte of memcpy of s.
double memcpyNsPerByte(const std::string &s) {
  std::vector<char> dst(s.size());
  const int rounds = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(dst.data(), s.data(), s.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
  return t.count() / (double(rounds) * double(s.size()));
}

void decodeLossy(benchmark::State &state, const std::string &kind) {
  const std::string s = sample(kind, static_cast<std::size_t>(state.range(0)));
  const double copyNs = memcpyNsPerByte(s);
  const auto start = std::chrono::steady_clock::now();
  std::size_t iterations = 0;
  for (auto _ : state) {
    Kiln::Text t = Kiln::decodeUtf8Lossy(s);
    benchmark::DoNotOptimize(t.data());
    ++iterations;
  }
  const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
  state.SetBytesProcessed(static_cast<std::int64_t>(iterations * s.size()));
  state.counters["ratio"] = t.count() / (double(iterations) * double(s.size())) / copyNs;
}

void BM_Memcpy(benchmark::State &state) {
  const std::string s = sample("mixed", static_cast<std::size_t>(state.range(0)));
  std::vector<char> dst(s.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), s.data(), s.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Memcpy)->Arg(4096)->Arg(1 << 20);

BENCHMARK_CAPTURE(decodeLossy, ascii, std::string("ascii"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(decodeLossy, mixed, std::string("mixed"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(decodeLossy, invalid, std::string("invalid"))->Arg(4096)->Arg(1 << 20);

// The function a thunk would wrap, kept out of line.
[[gnu::noinline]] int plainFunction(int x) {
  benchmark::DoNotOptimize(x);
  return x + 1;
}

void BM_PlainCall(benchmark::State &state) {
  int x = 41;
  for (auto _ : state) {
    int r = plainFunction(x);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PlainCall);

void BM_LazyForceEvaluated(benchmark::State &state) {
  const Kiln::Lazy<int> value([] { return plainFunction(41); });
  value.force();
  for (auto _ : state) {
    const int &r = value.force();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LazyForceEvaluated);

// Building a thunk and forcing it once: the price of laziness when the value
// is needed exactly once.
void BM_LazyCreateAndForce(benchmark::State &state) {
  int x = 41;
  for (auto _ : state) {
    const Kiln::Lazy<int> value([x] { return plainFunction(x); });
    benchmark::DoNotOptimize(value.force());
  }
}
BENCHMARK(BM_LazyCreateAndForce);

} // namespace

BENCHMARK_MAIN();
