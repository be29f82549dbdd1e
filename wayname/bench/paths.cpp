// wayname's POSIX operations on text paths and on PosixStrings, each beside
// the nearest operation of std::filesystem::path, measured in the same run
// over the same paths. The ratios (wayname time / std::filesystem time) are
// printed at the end; with --benchmark_repetitions=N they are ratios of the
// medians.
//
// The paths are realistic ones: 3 to 10 components of 1 to 10 letters, some
// with one or two extensions, some "." and ".." components, some doubled
// separators, half of them absolute, some with a trailing separator.
#include <System/OsPath/Posix.hpp>
#include <System/Wayname/Posix.hpp>

#include <Kiln/Utf8.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace P = System::Wayname::Posix;
namespace OP = System::OsPath::Posix;
namespace fs = std::filesystem;

// Times path operations over 100000 generated paths held in three forms: Text, PosixString and
// std::filesystem::path. One corpus is generated on first use and converted once per form into
// function-local statics, which the benchmarks only read. main fills these tables before any
// benchmark runs, so generation and conversion stay out of the timings. It then pairs each wayname
// benchmark with its std::filesystem counterpart by name, so a renamed benchmark function needs
// the same change in main's strings.
constexpr std::size_t count = 100000;

// The two vectors have equal length and belong together by index: roots[i] is the root used with
// paths[i].
struct Corpus {
  std::vector<std::string> paths;
  // A root for each path: one of its own leading parts half of the time,
  // otherwise another path of the corpus.
  std::vector<std::string> roots;
};

// Makes one component, never an empty one. Of 20 equally likely kinds, 0 gives "." and 1 gives
// "..", so about one in ten is a dot component; the rest are letters, with an extension in two of
// six cases. All draws come from the shared rng, so adding or reordering one changes the paths
// that follow.
std::string component(std::mt19937 &rng) {
  std::uniform_int_distribution<int> kind(0, 19), len(1, 10), letter(0, 25), ext(0, 5);
  const int k = kind(rng);
  if (k == 0)
    return ".";
  if (k == 1)
    return "..";
  std::string c;
  // The length is drawn once, as the start value of the countdown.
  for (int j = len(rng); j > 0; --j)
    c += static_cast<char>('a' + letter(rng));
  const int e = ext(rng);
  if (e == 1)
    c += ".txt";
  else if (e == 2)
    c += ".tar.gz";
  return c;
}

const Corpus &corpus() {
  static const Corpus c = [] {
    // The fixed seed makes runs comparable. The engine's output is set by the standard but the
    // distributions' mapping is not, so another standard library may produce other paths.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> parts(3, 10), coin(0, 1), sep(0, 9), trailing(0, 7);
    Corpus out;
    out.paths.reserve(count);
    out.roots.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::string p = coin(rng) ? "/" : "";
      // ends[k] is the length of p up to the end of component k, before any separator that
      // follows, so cutting there keeps whole components. For "/ab//c" it holds 3 and 6.
      std::vector<std::size_t> ends;
      const int n = parts(rng);
      for (int k = 0; k < n; ++k) {
        if (k > 0)
          p += sep(rng) == 0 ? "//" : "/";
        p += component(rng);
        ends.push_back(p.size());
      }
      if (trailing(rng) == 0)
        p += '/';
      out.paths.push_back(p);
      // Leaves out the last component, so a root cut from the path is a proper leading part. A
      // path has at least 3 components, so the unsigned subtraction cannot wrap.
      std::uniform_int_distribution<std::size_t> prefix(0, ends.size() - 2);
      // An empty string marks a root to be filled in below. A cut prefix cannot be mistaken for
      // one, since the first component has at least one character.
      out.roots.push_back(coin(rng) ? p.substr(0, ends[prefix(rng)]) : std::string());
    }
    // A second pass, because the path picked may come later in the corpus. 7919 shares no factor
    // with 100000, so each index picks a different path: 0 takes 13, 1 takes 7932, 13 takes 102960
    // % 100000 = 2960. No index picks itself, as 7918 * i + 13 is odd and so no multiple of
    // 100000.
    for (std::size_t i = 0; i < count; ++i)
      if (out.roots[i].empty())
        out.roots[i] = out.paths[(i * 7919 + 13) % count];
    return out;
  }();
  return c;
}

template <class T, class F> std::vector<T> convert(const std::vector<std::string> &xs, F f) {
  std::vector<T> out;
  out.reserve(xs.size());
  // Input order is kept, which keeps roots and paths aligned by index in every form.
  for (const std::string &x : xs)
    out.push_back(f(x));
  return out;
}
const std::vector<Kiln::Text> &textPaths() {
  // The corpus is pure ASCII, so the decoder meets no invalid bytes.
  static const auto v = convert<Kiln::Text>(corpus().paths, Kiln::decodeUtf8);
  return v;
}
const std::vector<Kiln::Text> &textRoots() {
  static const auto v = convert<Kiln::Text>(corpus().roots, Kiln::decodeUtf8);
  return v;
}
const std::vector<OP::PosixString> &posixPaths() {
  static const auto v = convert<OP::PosixString>(
      corpus().paths, [](const std::string &s) { return OP::PosixString(s); });
  return v;
}
const std::vector<OP::PosixString> &posixRoots() {
  static const auto v = convert<OP::PosixString>(
      corpus().roots, [](const std::string &s) { return OP::PosixString(s); });
  return v;
}
const std::vector<fs::path> &fsPaths() {
  static const auto v =
      convert<fs::path>(corpus().paths, [](const std::string &s) { return fs::path(s); });
  return v;
}
const std::vector<fs::path> &fsRoots() {
  static const auto v =
      convert<fs::path>(corpus().roots, [](const std::string &s) { return fs::path(s); });
  return v;
}

// One pass of f over every path of a flavour.
template <class Paths, class F> void overPaths(benchmark::State &state, const Paths &paths, F f) {
  // DoNotOptimize keeps the compiler from dropping a call whose result is unused. Building and
  // destroying that result is part of the time measured.
  for (auto _ : state)
    for (const auto &p : paths)
      benchmark::DoNotOptimize(f(p));
  // Counts paths, not passes, so the reported rate is paths per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
// One pass of f over every (root, path) pair of a flavour.
template <class Paths, class F>
void overPairs(benchmark::State &state, const Paths &roots, const Paths &paths, F f) {
  // The index runs to paths.size() for both vectors, so roots must be at least as long.
  for (auto _ : state)
    for (std::size_t i = 0; i < paths.size(); ++i)
      benchmark::DoNotOptimize(f(roots[i], paths[i]));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}

// The three flavours of one operation: text, PosixString and the
// std::filesystem baseline.
#define WAYNAME_BENCH_UNARY(name, fsExpr)                                                          \
  void name##Text(benchmark::State &state) {                                                       \
    overPaths(state, textPaths(), [](const Kiln::Text &p) { return P::name(p); });                 \
  }                                                                                                \
  void name##PosixString(benchmark::State &state) {                                                \
    overPaths(state, posixPaths(), [](const OP::PosixString &p) { return OP::name(p); });          \
  }                                                                                                \
  void name##Filesystem(benchmark::State &state) {                                                 \
    overPaths(state, fsPaths(), [](const fs::path &p) { return fsExpr; });                         \
  }                                                                                                \
  BENCHMARK(name##Text)->Unit(benchmark::kMillisecond);                                            \
  BENCHMARK(name##PosixString)->Unit(benchmark::kMillisecond);                                     \
  BENCHMARK(name##Filesystem)->Unit(benchmark::kMillisecond);

// The name is pasted into three function names and also called in both P and OP, while fsExpr sees
// its path as p. Commas in fsExpr must stay inside parentheses, or the preprocessor splits the
// argument. replace_extension changes its object, so this baseline works on a copy and the copy is
// timed too. The pairs are near equivalents only: lexically_normal turns "a/b/../c" into "a/c",
// where normalise keeps the "..".
WAYNAME_BENCH_UNARY(splitExtension, std::make_pair(fs::path(p).replace_extension(), p.extension()))
WAYNAME_BENCH_UNARY(takeExtension, p.extension())
WAYNAME_BENCH_UNARY(takeFileName, p.filename())
WAYNAME_BENCH_UNARY(takeDirectory, p.parent_path())
WAYNAME_BENCH_UNARY(splitDirectories, std::vector<fs::path>(p.begin(), p.end()))
WAYNAME_BENCH_UNARY(normalise, p.lexically_normal())

void combineText(benchmark::State &state) {
  // Built before the timed loop, so the calls pay for the join alone. The combine benchmarks are
  // written out because the macro passes a single argument.
  const Kiln::Text name = U"file.txt";
  overPaths(state, textPaths(), [&](const Kiln::Text &p) { return P::combine(p, name); });
}
void combinePosixString(benchmark::State &state) {
  const OP::PosixString name("file.txt");
  overPaths(state, posixPaths(), [&](const OP::PosixString &p) { return OP::combine(p, name); });
}
void combineFilesystem(benchmark::State &state) {
  const fs::path name("file.txt");
  overPaths(state, fsPaths(), [&](const fs::path &p) { return p / name; });
}
BENCHMARK(combineText)->Unit(benchmark::kMillisecond);
BENCHMARK(combinePosixString)->Unit(benchmark::kMillisecond);
BENCHMARK(combineFilesystem)->Unit(benchmark::kMillisecond);

void makeRelativeText(benchmark::State &state) {
  overPairs(state, textRoots(), textPaths(),
            [](const Kiln::Text &r, const Kiln::Text &p) { return P::makeRelative(r, p); });
}
void makeRelativePosixString(benchmark::State &state) {
  overPairs(
      state, posixRoots(), posixPaths(),
      [](const OP::PosixString &r, const OP::PosixString &p) { return OP::makeRelative(r, p); });
}
// lexically_relative is called on the path and takes the root as its argument, the reverse of
// makeRelative's order. For a root that is not a leading part it can answer with ".." steps or an
// empty path.
void makeRelativeFilesystem(benchmark::State &state) {
  overPairs(state, fsRoots(), fsPaths(),
            [](const fs::path &r, const fs::path &p) { return p.lexically_relative(r); });
}
BENCHMARK(makeRelativeText)->Unit(benchmark::kMillisecond);
BENCHMARK(makeRelativePosixString)->Unit(benchmark::kMillisecond);
BENCHMARK(makeRelativeFilesystem)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  (void)textPaths(), (void)textRoots(), (void)posixPaths(), (void)posixRoots();
  (void)fsPaths(), (void)fsRoots();
  // Each pair is (measured, baseline), the order in which the reporter divides: "combineText" goes
  // with "combineFilesystem". Eight operations in two flavours give 16 pairs. If either name has
  // no median, for example because a filter skipped that benchmark, the reporter leaves the pair
  // out without a message.
  std::vector<std::pair<std::string, std::string>> pairs;
  // op is a std::string so that + joins the names; two character pointers could not be added.
  for (const std::string op : {"splitExtension", "takeExtension", "takeFileName", "takeDirectory",
                               "combine", "splitDirectories", "normalise", "makeRelative"})
    for (const char *flavour : {"Text", "PosixString"})
      pairs.emplace_back(op + flavour, op + "Filesystem");
  return KilnBench::runWithRatios(argc, argv, std::move(pairs));
}
