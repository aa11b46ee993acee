#include "core/vector/vector_target.h"

#include <hwy/detect_targets.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/io_error.h"

namespace quillnet {
namespace {

// The code without vectors: Highway's portable set, emulated or one lane at a time.
constexpr std::int64_t kNone = HWY_SCALAR | HWY_EMU128;

struct Path {
  std::int64_t target;
  std::string_view name;
};

// Best first.
constexpr Path kPaths[] = {
    {HWY_AVX3, "avx512"}, {HWY_AVX2, "avx2"}, {HWY_SSE4, "sse4"},
    {HWY_SSSE3, "ssse3"}, {HWY_NEON, "neon"}, {kNone, "none"},
};

std::int64_t FromEnvironment() {
  const char* asked = std::getenv("QUILLNET_SIMD");
  if (asked == nullptr || *asked == '\0') {
    for (const Path& p : kPaths) {
      if (VectorTargetRuns(p.target)) return p.target;
    }
    return kNone;
  }
  std::string names;
  for (const Path& p : kPaths) {
    if (p.name == asked) {
      if (!VectorTargetRuns(p.target)) {
        throw Error("This processor cannot run the vector path \"" + std::string(asked) +
                    "\" that QUILLNET_SIMD asks for");
      }
      return p.target;
    }
    names += (names.empty() ? "" : ", ") + std::string(p.name);
  }
  throw Error("QUILLNET_SIMD asks for the vector path \"" + std::string(asked) +
              "\", which is none of " + names);
}

std::atomic<std::int64_t> path{0};
std::atomic<std::uint64_t> epoch{1};

}  // namespace

bool VectorTargetRuns(std::int64_t target) {
  if ((target & kNone) != 0) return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The features Highway builds each set with. F16C, which its AVX2 set also names, came with
  // every processor that has AVX2 and is not used here.
  switch (target) {
    case HWY_AVX3:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
             VectorTargetRuns(HWY_AVX2);
    case HWY_AVX2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
             VectorTargetRuns(HWY_SSE4);
    case HWY_SSE4:
      return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
             __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes") &&
             VectorTargetRuns(HWY_SSSE3);
    case HWY_SSSE3:
      return __builtin_cpu_supports("ssse3");
    default:
      return false;
  }
#else
  // Elsewhere only the set the whole program is built for (NEON on 64-bit Arm) is built.
  return (target & HWY_STATIC_TARGET) != 0;
#endif
}

std::int64_t VectorPath() {
  std::int64_t p = path.load(std::memory_order_relaxed);
  if (p == 0) {
    p = FromEnvironment();
    path.store(p, std::memory_order_relaxed);
  }
  return p;
}

std::string_view VectorPathName(std::int64_t target) {
  for (const Path& p : kPaths) {
    if ((p.target & target) != 0) return p.name;
  }
  return "unknown";
}

bool WithinPath(std::int64_t target, std::int64_t path_target) {
  // Highway's bits: the better the set, the lower its bit, and the portable sets come last.
  if ((path_target & kNone) != 0) return (target & kNone) != 0;
  return target >= path_target;
}

std::vector<std::int64_t> RunnableVectorPaths() {
  std::vector<std::int64_t> paths;
  for (const Path& p : kPaths) {
    if (VectorTargetRuns(p.target)) paths.push_back(p.target);
  }
  return paths;
}

void UseVectorPathForTest(std::int64_t target) {
  path.store(target, std::memory_order_relaxed);
  ChooseVectorCodeAgainForTest();
}

std::uint64_t VectorChoiceEpoch() {
  VectorPath();
  return epoch.load(std::memory_order_relaxed);
}

void ChooseVectorCodeAgainForTest() { epoch.fetch_add(1, std::memory_order_relaxed); }

}  // namespace quillnet
