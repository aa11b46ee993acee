#pragma once

#include <atomic>
#include <cstddef>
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

// A number that changes whenever the vector code to run may have changed: once the path is
// known, and again at each change tests make (UseVectorPathForTest, ChooseVectorCodeAgainForTest).
std::uint64_t VectorChoiceEpoch();

// For tests that change what an entry's `usable` (below) answers: every table chooses again.
void ChooseVectorCodeAgainForTest();

}  // namespace quillnet

namespace quillnet {

// The one of a table of vector code built for several sets (entries with a `target`, best first,
// the last for the portable set) to run on the vector path, chosen once (again only when tests
// change the path). An entry may also have `usable`, a function that says whether the processor
// has what the entry needs beyond its set (null: nothing more); one that answers no is passed over.
template <typename Entry>
class ForVectorPath {
 public:
  template <std::size_t N>
  explicit ForVectorPath(const Entry (&built)[N]) : built_(built), size_(N) {}

  const Entry& Get() {
    const std::uint64_t epoch = VectorChoiceEpoch();
    const Entry* entry = chosen_.load(std::memory_order_acquire);
    if (entry != nullptr && chosen_for_.load(std::memory_order_relaxed) == epoch) return *entry;
    entry = Choose(VectorPath());
    chosen_for_.store(epoch, std::memory_order_relaxed);
    chosen_.store(entry, std::memory_order_release);
    return *entry;
  }

 private:
  const Entry* Choose(std::int64_t path) const {
    for (std::size_t k = 0; k < size_; ++k) {
      if (!WithinPath(built_[k].target, path)) continue;
      if constexpr (requires { built_[k].usable; }) {
        if (built_[k].usable != nullptr && !built_[k].usable()) continue;
      }
      return &built_[k];
    }
    return &built_[size_ - 1];
  }

  const Entry* built_;
  std::size_t size_;
  std::atomic<std::uint64_t> chosen_for_{0};
  std::atomic<const Entry*> chosen_{nullptr};
};

}  // namespace quillnet
