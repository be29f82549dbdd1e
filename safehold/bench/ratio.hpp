// A console reporter that, after the usual table, prints each benchmark's
// time per iteration as a ratio to a named baseline benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Collects one time per benchmark during the run and afterwards prints the quotient for each
// requested pair. runWithRatios hands the reporter to the library, which calls ReportRuns as
// results arrive and Finalize after the last one, so perIteration_ is filled before it is read. A
// pair is left out when either name has no time, as under a filter.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // pairs of (benchmark, baseline)
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    // Aggregate rows are skipped, and a repetition overwrites the one before it. The adjusted time
    // is in the run's own time unit, so both members of a pair must use the same unit.
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        perIteration_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratio to baseline (time per iteration):\n");
    for (const auto &[name, base] : pairs_) {
      const auto a = perIteration_.find(name);
      const auto b = perIteration_.find(base);
      if (a != perIteration_.end() && b != perIteration_.end() && b->second > 0)
        std::printf("  %-40s / %-28s = %6.2f\n", name.c_str(), base.c_str(), a->second / b->second);
    }
  }

private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> perIteration_;
};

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
