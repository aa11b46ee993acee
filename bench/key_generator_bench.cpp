// The key generator's run of draws against a bare loop of the same recurrence.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/keys/key_generator.h"
#include "ratio_reporter.h"

namespace {

// The longest run of a pass: trunc(599 * pi) * 2023 draws.
constexpr std::uint32_t kLongestRun = 1881u * 2023u;

// The same number of draws as a whole key of longest runs: 32 passes of one draw below 600
// and the run of draws below 2.
void BM_BareRecurrence(benchmark::State& state) {
  std::uint32_t seed = 12345;
  for (auto _ : state) {
    std::uint32_t last = 0;
    for (int pass = 0; pass < 32; ++pass) {
      for (std::uint32_t i = 0; i <= kLongestRun; ++i) {
        seed = seed * 134775813u + 1u;
        last += static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * 2) >> 32);
      }
    }
    benchmark::DoNotOptimize(last);
    benchmark::DoNotOptimize(seed);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 32 * (kLongestRun + 1));
}

// A whole key under a clock that always reads a seed whose first draw gives the longest run,
// so each of the 32 passes makes the longest run of draws.
std::uint32_t SeedOfLongestRun() {
  for (std::uint32_t seed = 0;; ++seed) {
    quillnet::RandomSource random;
    random.Reseed(seed);
    if (random.DrawBelow(600) == 599) return seed;
  }
}

void BM_GenerateKeyLongestRuns(benchmark::State& state) {
  const std::uint32_t seed = SeedOfLongestRun();
  for (auto _ : state) {
    std::string key = quillnet::GenerateKey([seed] { return seed; });
    benchmark::DoNotOptimize(key.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 32 * (kLongestRun + 1));
}

BENCHMARK(BM_BareRecurrence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateKeyLongestRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillnet::bench::RunWithRatios(argc, argv,
                                        {{"BM_GenerateKeyLongestRuns", "BM_BareRecurrence"}});
}
