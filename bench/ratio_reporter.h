#pragma once

// Runs the registered benchmarks and then prints, for named pairs, the ratio of their median CPU
// times per iteration over repeated runs, so a run shows at a glance how an operation compares
// with its baseline on a shared, noisy machine.
//
// Unless the command line says otherwise, every benchmark is repeated (kRepetitions times) and
// the repetitions of all benchmarks run in a random order, so that both sides of a pair meet the
// same disturbances. CPU time (user and system, page faults included) is what a busy machine
// disturbs least; the median leaves out the odd repetition a neighbour slowed down. Every other
// counter a benchmark reports (such as page faults per call) is summed up by its median too.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillnet::bench {

inline constexpr int kRepetitions = 9;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0) continue;
      Samples& samples = samples_[run.benchmark_name()];
      samples.cpu_seconds.push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations));
      for (const auto& [name, counter] : run.counters) {
        samples.counters[name].push_back(counter.value);
      }
    }
    // On the console, the statistics of the repetitions rather than each of them.
    std::vector<Run> shown;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(shown), [](const Run& run) {
      return run.run_type == Run::RT_Aggregate || run.repetitions <= 1;
    });
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    std::printf(
        "\nMedian CPU time per iteration over each benchmark's repetitions (interleaved: %s), "
        "and the ratio of each pair:\n",
        interleaved_ ? "yes" : "no");
    for (const auto& [name, baseline] : pairs) {
      auto a = samples_.find(name), b = samples_.find(baseline);
      if (a == samples_.end() || b == samples_.end()) continue;
      const double mine = Median(a->second.cpu_seconds), theirs = Median(b->second.cpu_seconds);
      if (theirs <= 0) continue;
      std::printf("  %-26s %s %s\n", name.c_str(), Time(mine).c_str(), Counters(a->second).c_str());
      std::printf("  %-26s %s %s\n", baseline.c_str(), Time(theirs).c_str(),
                  Counters(b->second).c_str());
      std::printf("  ratio %.2f over %zu and %zu repetitions\n\n", mine / theirs,
                  a->second.cpu_seconds.size(), b->second.cpu_seconds.size());
    }
  }

  void SetInterleaved(bool interleaved) { interleaved_ = interleaved; }

 private:
  struct Samples {
    std::vector<double> cpu_seconds;
    std::map<std::string, std::vector<double>> counters;
  };

  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  static std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1e-3) {
      std::snprintf(text, sizeof text, "%9.3f ms", seconds * 1e3);
    } else {
      std::snprintf(text, sizeof text, "%9.3f us", seconds * 1e6);
    }
    return text;
  }

  static std::string Counters(const Samples& samples) {
    std::string text;
    for (const auto& [name, values] : samples.counters) {
      if (name == "bytes_per_second" || name == "items_per_second") continue;
      char figure[64];
      std::snprintf(figure, sizeof figure, "%s%s %.4g", text.empty() ? "(median " : ", ",
                    name.c_str(), Median(values));
      text += figure;
    }
    return text.empty() ? text : text + ")";
  }

  std::map<std::string, Samples> samples_;
  bool interleaved_ = false;
};

// Runs the benchmarks with repetitions in random order unless the command line sets them, and
// prints the ratios of `pairs` (name, baseline).
inline int RunWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    return std::any_of(args.begin(), args.end(),
                       [flag](const char* arg) { return std::strstr(arg, flag) == arg; });
  };
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  if (!given("--benchmark_repetitions")) args.insert(args.begin() + 1, repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) {
    args.insert(args.begin() + 1, interleaving.data());
  }
  bool interleaved = false;
  for (const char* arg : args) {
    if (std::strstr(arg, "--benchmark_enable_random_interleaving=") == arg) {
      const char* value = std::strchr(arg, '=') + 1;
      interleaved = std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  reporter.SetInterleaved(interleaved);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quillnet::bench
