#include "core/vector_target.h"

#include <hwy/detect_targets.h>

namespace quillnet {

bool VectorTargetRuns(std::int64_t target) {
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
      break;
  }
#endif
  // Otherwise only the set the whole program is built for (the baseline) is built at all.
  return (target & HWY_STATIC_TARGET) != 0;
}

}  // namespace quillnet
