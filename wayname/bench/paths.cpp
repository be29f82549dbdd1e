// splitExtension, takeFileName and combine over 1,000,000 paths, beside the
// nearest operations of std::filesystem::path, measured in the same run. The
// ratios (wayname time / std::filesystem time) are printed at the end.
#include <System/OsPath/Posix.hpp>
#include <System/Wayname/Posix.hpp>

#include <Kiln/Utf8.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace P = System::Wayname::Posix;
namespace OP = System::OsPath::Posix;
namespace fs = std::filesystem;

constexpr std::size_t count = 1000000;

// Paths of one to six components of 1 to 10 letters, some with extensions.
const std::vector<std::string> &bytePaths() {
  static const std::vector<std::string> paths = [] {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> parts(1, 6), len(1, 10), letter(0, 25), ext(0, 3);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::string p = (i % 2) ? "/" : "";
      const int n = parts(rng);
      for (int k = 0; k < n; ++k) {
        if (k > 0)
          p += '/';
        const int l = len(rng);
        for (int j = 0; j < l; ++j)
          p += static_cast<char>('a' + letter(rng));
      }
      for (int e = ext(rng); e > 0; --e)
        p += e == 1 ? ".txt" : ".gz";
      out.push_back(p);
    }
    return out;
  }();
  return paths;
}
const std::vector<Kiln::Text> &textPaths() {
  static const std::vector<Kiln::Text> paths = [] {
    std::vector<Kiln::Text> out;
    for (const auto &p : bytePaths())
      out.push_back(Kiln::decodeUtf8(p));
    return out;
  }();
  return paths;
}
const std::vector<OP::PosixString> &posixPaths() {
  static const std::vector<OP::PosixString> paths(bytePaths().begin(), bytePaths().end());
  return paths;
}
const std::vector<fs::path> &fsPaths() {
  static const std::vector<fs::path> paths(bytePaths().begin(), bytePaths().end());
  return paths;
}

void splitExtensionText(benchmark::State &state) {
  for (auto _ : state)
    for (const auto &p : textPaths())
      benchmark::DoNotOptimize(P::splitExtension(p));
}
void splitExtensionPosixString(benchmark::State &state) {
  for (auto _ : state)
    for (const auto &p : posixPaths())
      benchmark::DoNotOptimize(OP::splitExtension(p));
}
void splitExtensionFilesystem(benchmark::State &state) {
  for (auto _ : state)
    for (const auto &p : fsPaths()) {
      auto stem = fs::path(p).replace_extension();
      auto ext = p.extension();
      benchmark::DoNotOptimize(stem);
      benchmark::DoNotOptimize(ext);
    }
}

void takeFileNameText(benchmark::State &state) {
  for (auto _ : state)
    for (const auto &p : textPaths())
      benchmark::DoNotOptimize(P::takeFileName(p));
}
void takeFileNamePosixString(benchmark::State &state) {
  for (auto _ : state)
    for (const auto &p : posixPaths())
      benchmark::DoNotOptimize(OP::takeFileName(p));
}
void takeFileNameFilesystem(benchmark::State &state) {
  for (auto _ : state)
    for (const auto &p : fsPaths())
      benchmark::DoNotOptimize(p.filename());
}

void combineText(benchmark::State &state) {
  const Kiln::Text name = U"file.txt";
  for (auto _ : state)
    for (const auto &p : textPaths())
      benchmark::DoNotOptimize(P::combine(p, name));
}
void combinePosixString(benchmark::State &state) {
  const OP::PosixString name("file.txt");
  for (auto _ : state)
    for (const auto &p : posixPaths())
      benchmark::DoNotOptimize(OP::combine(p, name));
}
void combineFilesystem(benchmark::State &state) {
  const fs::path name("file.txt");
  for (auto _ : state)
    for (const auto &p : fsPaths())
      benchmark::DoNotOptimize(p / name);
}

} // namespace

BENCHMARK(splitExtensionText)->Unit(benchmark::kMillisecond);
BENCHMARK(splitExtensionPosixString)->Unit(benchmark::kMillisecond);
BENCHMARK(splitExtensionFilesystem)->Unit(benchmark::kMillisecond);
BENCHMARK(takeFileNameText)->Unit(benchmark::kMillisecond);
BENCHMARK(takeFileNamePosixString)->Unit(benchmark::kMillisecond);
BENCHMARK(takeFileNameFilesystem)->Unit(benchmark::kMillisecond);
BENCHMARK(combineText)->Unit(benchmark::kMillisecond);
BENCHMARK(combinePosixString)->Unit(benchmark::kMillisecond);
BENCHMARK(combineFilesystem)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  (void)fsPaths(), (void)textPaths(), (void)posixPaths();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string op : {"splitExtension", "takeFileName", "combine"})
    for (const char *flavour : {"Text", "PosixString"})
      pairs.emplace_back(op + flavour, op + "Filesystem");
  return KilnBench::runWithRatios(argc, argv, std::move(pairs));
}
