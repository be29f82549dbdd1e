// Benchmark reporting shared by the project's benchmark programs: after the
// usual table, each benchmark's time per iteration is printed as a ratio to a
// named baseline measured in the same run.
//
// With --benchmark_repetitions=N every benchmark runs N times; the ratio is
// then taken between the medians of the repetitions, so one noisy repetition
// does not decide the figure. Names are the benchmarks' base names (the name
// given to BENCHMARK, with its arguments, e.g. "BM_Insert/1000"), without the
// "_median" or "_mean" suffix of the aggregates.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KilnBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Pairs of (benchmark, baseline).
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      const std::string name = baseName(r);
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        samples_[name].push_back(r.GetAdjustedRealTime());
      else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time per iteration of a benchmark (in its display unit), if
  // it ran. An aggregate computed by the library wins over our own samples,
  // which are absent when only aggregates are reported.
  std::optional<double> median(const std::string &name) const {
    if (const auto m = medians_.find(name); m != medians_.end())
      return m->second;
    const auto s = samples_.find(name);
    if (s == samples_.end() || s->second.empty())
      return std::nullopt;
    std::vector<double> v = s->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (pairs_.empty())
      return;
    std::printf("\nratio to baseline (median time per iteration; lower is faster):\n");
    for (const auto &[name, base] : pairs_) {
      const auto a = median(name);
      const auto b = median(base);
      if (a && b && *b > 0)
        std::printf("  %-44s / %-32s = %7.3f\n", name.c_str(), base.c_str(), *a / *b);
    }
    std::fflush(stdout);
  }

private:
  // The function name and its arguments, without the time-type, repetition
  // and thread suffixes that options add to the displayed name.
  static std::string baseName(const Run &r) {
    return r.run_name.args.empty() ? r.run_name.function_name
                                   : r.run_name.function_name + "/" + r.run_name.args;
  }

  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
};

// Runs the registered benchmarks and prints the ratios of the given pairs.
// All benchmarks compared must use the same time unit.
inline int runWithRatios(int argc, char **argv,
                         std::vector<std::pair<std::string, std::string>> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

} // namespace KilnBench
