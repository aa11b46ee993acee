#pragma once

#include <cstdint>

namespace quillnet {

// The program's pseudo-random source: one 32-bit seed, advanced by a linear congruential step.
class RandomSource {
 public:
  void Reseed(std::uint32_t seed) noexcept { seed_ = seed; }
  std::uint32_t seed() const noexcept { return seed_; }

  // A number from 0 to n - 1 (n >= 1).
  std::uint32_t DrawBelow(std::uint32_t n) noexcept {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed_) * n) >> 32);
  }

 private:
  std::uint32_t seed_ = 0;
};

}  // namespace quillnet
