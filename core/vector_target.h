#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillnet {

// The vector path: which of the instruction sets that vector code is built for (Highway's
// target bits, such as HWY_AVX2) the program uses. Code built with Highway for several sets keeps
// a table of them, best first, and takes the best one no better than the path (WithinPath), so
// the program needs only Highway's headers and none of its run-time library.
//
// The path is the best set this processor runs, unless the environment variable QUILLNET_SIMD
// names one: avx512, avx2, sse4 or ssse3 on x86-64, neon on Arm, none for the code without
// vectors (on every processor). It is read once, at the first use; a name that is not one of
// those, or a set this processor cannot run, is an Error naming it.
std::int64_t VectorPath();

// The path's name, as QUILLNET_SIMD spells it.
std::string_view VectorPathName(std::int64_t target);

// Whether the running processor can execute code built for `target`.
bool VectorTargetRuns(std::int64_t target);

// Whether code built for `target` may run on the path: the path itself or a lesser set.
bool WithinPath(std::int64_t target, std::int64_t path);

// For tests: every path this processor can run, best first, and a way to take one from now on
// (0 goes back to the one chosen as above).
std::vector<std::int64_t> RunnableVectorPaths();
void UseVectorPathForTest(std::int64_t target);

}  // namespace quillnet
