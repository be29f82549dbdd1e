// UTF-8 decoding beside simpler work on the same bytes, and the costs of a
// Lazy beside the call it memoises. Ratios (median time per iteration over
// repetitions) are printed after the table:
//   strict decoding           / a simple scalar strict decoder (one byte at
//                               a time into a buffer of the input's size);
//                               also measured in pairs (BM_StrictVsScalar,
//                               the median of its "ratio" counter)
//   lossy decoding            / memcpy of the same bytes
//   forcing an evaluated Lazy / a plain call
//   the first force of a Lazy / the call it memoises
#include <Kiln/Lazy.hpp>
#include <Kiln/Utf8.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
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

// A simple scalar strict decoder: one byte at a time, every check made,
// into a buffer of the input's size. The baseline of strict decoding.
[[gnu::noinline]] Kiln::Text scalarDecode(std::string_view s) {
  Kiln::Text out(s.size(), U'\0');
  std::size_t k = 0;
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out[k++] = b;
      ++i;
      continue;
    }
    std::size_t need;
    char32_t c;
    char32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, c = b & 0x07, least = 0x10000;
    } else {
      throw std::runtime_error("invalid lead byte");
    }
    if (need >= n - i)
      throw std::runtime_error("truncated sequence");
    for (std::size_t j = 1; j <= need; ++j) {
      if ((p[i + j] & 0xC0) != 0x80)
        throw std::runtime_error("expected continuation byte");
      c = (c << 6) | (p[i + j] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw std::runtime_error("invalid code point");
    out[k++] = c;
    i += need + 1;
  }
  out.resize(k);
  return out;
}

void BM_ScalarDecode(benchmark::State &state, const std::string &kind) {
  const std::string s = sample(kind, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Kiln::Text t = scalarDecode(s);
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK_CAPTURE(BM_ScalarDecode, ascii, std::string("ascii"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_ScalarDecode, mixed, std::string("mixed"))->Arg(4096)->Arg(1 << 20);

void BM_DecodeStrict(benchmark::State &state, const std::string &kind) {
  const std::string s = sample(kind, static_cast<std::size_t>(state.range(0)));
  if (Kiln::decodeUtf8(s) != scalarDecode(s))
    state.SkipWithError("the decoders disagree");
  for (auto _ : state) {
    Kiln::Text t = Kiln::decodeUtf8(s);
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK_CAPTURE(BM_DecodeStrict, ascii, std::string("ascii"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_DecodeStrict, mixed, std::string("mixed"))->Arg(4096)->Arg(1 << 20);

// Strict decoding and the scalar decoder taking turns on the same text: both
// sides meet the same load, so their ratio (the counter "ratio", kiln /
// scalar) holds still where a moving load on a shared machine shifts the
// separate rows above against each other.
void BM_StrictVsScalar(benchmark::State &state, const std::string &kind) {
  const std::string s = sample(kind, static_cast<std::size_t>(state.range(0)));
  KilnBench::timeInTurns(
      state,
      [&] {
        Kiln::Text t = Kiln::decodeUtf8(s);
        benchmark::DoNotOptimize(t.data());
      },
      [&] {
        Kiln::Text t = scalarDecode(s);
        benchmark::DoNotOptimize(t.data());
      });
}
BENCHMARK_CAPTURE(BM_StrictVsScalar, ascii, std::string("ascii"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_StrictVsScalar, mixed, std::string("mixed"))->Arg(4096)->Arg(1 << 20);

void BM_Memcpy(benchmark::State &state, const std::string &kind) {
  const std::string s = sample(kind, static_cast<std::size_t>(state.range(0)));
  std::vector<char> dst(s.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), s.data(), s.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK_CAPTURE(BM_Memcpy, ascii, std::string("ascii"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Memcpy, mixed, std::string("mixed"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Memcpy, invalid, std::string("invalid"))->Arg(4096)->Arg(1 << 20);

void BM_DecodeLossy(benchmark::State &state, const std::string &kind) {
  const std::string s = sample(kind, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Kiln::Text t = Kiln::decodeUtf8Lossy(s);
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK_CAPTURE(BM_DecodeLossy, ascii, std::string("ascii"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_DecodeLossy, mixed, std::string("mixed"))->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_DecodeLossy, invalid, std::string("invalid"))->Arg(4096)->Arg(1 << 20);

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

// One iteration: a batch of calls, the work that a batch of thunks memoises.
constexpr int batch = 1024;

void BM_PlainCalls(benchmark::State &state) {
  for (auto _ : state)
    for (int i = 0; i < batch; ++i) {
      int r = plainFunction(i);
      benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PlainCalls);

// One iteration: the first force of a batch of thunks (made beforehand,
// outside the timing), each running its call and keeping the result.
void BM_LazyFirstForces(benchmark::State &state) {
  std::vector<Kiln::Lazy<int>> thunks;
  thunks.reserve(batch);
  for (auto _ : state) {
    state.PauseTiming();
    thunks.clear();
    for (int i = 0; i < batch; ++i)
      thunks.emplace_back([i] { return plainFunction(i); });
    state.ResumeTiming();
    for (const Kiln::Lazy<int> &t : thunks)
      benchmark::DoNotOptimize(t.force());
  }
}
BENCHMARK(BM_LazyFirstForces);

// Making a thunk and forcing it once: the whole price of laziness when the
// value is needed exactly once.
void BM_LazyCreateAndForce(benchmark::State &state) {
  int x = 41;
  for (auto _ : state) {
    const Kiln::Lazy<int> value([x] { return plainFunction(x); });
    benchmark::DoNotOptimize(value.force());
  }
}
BENCHMARK(BM_LazyCreateAndForce);

} // namespace

int main(int argc, char **argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char *n : {"4096", "1048576"}) {
    const std::string size = n;
    for (const char *kind : {"ascii", "mixed"})
      pairs.emplace_back(std::string("BM_DecodeStrict/") + kind + "/" + size,
                         std::string("BM_ScalarDecode/") + kind + "/" + size);
    for (const char *kind : {"ascii", "mixed", "invalid"})
      pairs.emplace_back(std::string("BM_DecodeLossy/") + kind + "/" + size,
                         std::string("BM_Memcpy/") + kind + "/" + size);
  }
  pairs.emplace_back("BM_LazyForceEvaluated", "BM_PlainCall");
  pairs.emplace_back("BM_LazyFirstForces", "BM_PlainCalls");
  pairs.emplace_back("BM_LazyCreateAndForce", "BM_PlainCall");
  return KilnBench::runWithRatios(argc, argv, std::move(pairs));
}
