// Benchmark reporting shared by the project's benchmark programs: after the
// usual table, each benchmark's time per iteration is printed as a ratio to a
// named baseline measured in the same run.
//
// With --benchmark_repetitions=N every benchmark runs N times; the ratio is
// then taken between the medians of the repetitions, so one noisy repetition
// does not decide the figure. Names are the benchmarks' base names (the name
// given to BENCHMARK, with its arguments, e.g. "BM_Insert/1000"), without the
// "_median" or "_mean" suffix of the aggregates.
//
// A benchmark that measures a pair itself, timing both sides in turns within
// its iterations (timeInTurns), reports their ratio in a counter named
// "ratio"; the median of that counter over the repetitions is printed after
// the pairs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
        samples_[name].push_back(r.GetAdjustedRealTime());
        if (const auto c = r.counters.find("ratio"); c != r.counters.end())
          pairedRatios_[name].push_back(c->second.value);
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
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
    return medianOf(s->second);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!pairs_.empty()) {
      std::printf("\nratio to baseline (median time per iteration; lower is faster):\n");
      for (const auto &[name, base] : pairs_) {
        const auto a = median(name);
        const auto b = median(base);
        if (a && b && *b > 0)
          std::printf("  %-44s / %-32s = %7.3f\n", name.c_str(), base.c_str(), *a / *b);
      }
    }
    if (!pairedRatios_.empty()) {
      std::printf("\nratio measured in pairs (median of the repetitions, lowest-highest):\n");
      for (const auto &[name, ratios] : pairedRatios_)
        std::printf("  %-44s = %7.3f (%.3f-%.3f)\n", name.c_str(), medianOf(ratios),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    std::fflush(stdout);
  }

private:
  static double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  // The function name and its arguments, without the time-type, repetition
  // and thread suffixes that options add to the displayed name.
  static std::string baseName(const Run &r) {
    return r.run_name.args.empty() ? r.run_name.function_name
                                   : r.run_name.function_name + "/" + r.run_name.args;
  }

  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> pairedRatios_;
};

// The body of a benchmark that measures a pair itself: each iteration runs
// `measured` and `baseline` once, each timed on its own, the order swapped
// every iteration, so that both sides meet the same load; the ratio of their
// summed times goes into the counter "ratio".
template <class Measured, class Baseline>
void timeInTurns(benchmark::State &state, Measured measured, Baseline baseline) {
  using Clock = std::chrono::steady_clock;
  Clock::duration measuredTime{}, baselineTime{};
  bool measuredFirst = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool isMeasured = (turn == 0) == measuredFirst;
      const Clock::time_point start = Clock::now();
      if (isMeasured)
        measured();
      else
        baseline();
      (isMeasured ? measuredTime : baselineTime) += Clock::now() - start;
    }
    measuredFirst = !measuredFirst;
  }
  state.counters["ratio"] = std::chrono::duration<double>(measuredTime).count() /
                            std::chrono::duration<double>(baselineTime).count();
}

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
