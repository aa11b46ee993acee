#pragma once

#include <cstdint>

namespace quillnet {

// Which of the instruction sets that vector code is built for (Highway's target bits, such as
// HWY_AVX2) the running processor can execute. Code built with Highway for several sets keeps a
// table of them, best first, and takes the first one that runs here, so the program needs only
// Highway's headers and none of its run-time library.
bool VectorTargetRuns(std::int64_t target);

}  // namespace quillnet
