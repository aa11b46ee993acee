#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/random_source.h"

namespace quillnet {

// The clock the generator reseeds from before every digit, in milliseconds since midnight.
using KeyClock = std::function<std::uint32_t()>;

struct KeyProgress {
  // Called at the start of each of the 32 passes, right after the reseed.
  std::function<void()> passStarted;
  // Called with each digit ('0' or '1') the moment it is decided.
  std::function<void(char)> digitDecided;
};

inline constexpr int kKeyLength = 32;

// Makes a new 32-digit key of "0"s and "1"s.
std::string GenerateKey(const KeyClock& clock, const KeyProgress& progress = {});

// One pass of the generator: reseeds `random` with `seed`, draws the run length and runs it.
// Returns the digit value (0 or 1); `carried` is the value carried from the digit before and
// becomes the digit's value.
int GenerateDigit(RandomSource& random, std::uint32_t seed, int& carried);

}  // namespace quillnet
