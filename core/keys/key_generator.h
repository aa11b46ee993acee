#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/keys/random_source.h"

namespace quillnet {

// The clock the generator reseeds from before every digit, in milliseconds since midnight.
using KeyClock = std::function<std::uint32_t()>;

// The clock every copy of the program makes its keys under: milliseconds since midnight by the
// system clock, in universal time.
std::uint32_t MillisecondsSinceMidnightUtc();

struct KeyProgress {
  // Called at the start of each of the 32 passes, right after the reseed.
  std::function<void()> passStarted;
  // Called with each digit ('0' or '1') the moment it is decided.
  std::function<void(char)> digitDecided;
};

inline constexpr int kKeyLength = 32;

// The key generator pass by pass, for a caller that does something between passes (the page
// shows its progress): each NextDigit runs one of the 32 passes, reseeding from the clock.
// GenerateKey runs the same passes in one go, so the same clock readings give the same key.
class KeyGenerator {
 public:
  explicit KeyGenerator(KeyClock clock);

  // How many passes, and so digits, are still to come.
  int Remaining() const noexcept { return kKeyLength - static_cast<int>(key_.size()); }

  // Runs the next pass: reseeds from the clock, calls `started` (when given), decides the digit
  // and returns it, '0' or '1'. Raises std::logic_error once the key is complete.
  char NextDigit(const std::function<void()>& started = {});

  // The digits decided so far: the whole key once Remaining() is 0.
  const std::string& Key() const noexcept { return key_; }

 private:
  KeyClock clock_;
  RandomSource random_;
  int carried_ = 0;
  std::string key_;
};

// Makes a new 32-digit key of "0"s and "1"s.
std::string GenerateKey(const KeyClock& clock, const KeyProgress& progress = {});

// One pass of the generator: reseeds `random` with `seed`, draws the run length and runs it.
// Returns the digit value (0 or 1); `carried` is the value carried from the digit before and
// becomes the digit's value. KeyGenerator runs its passes with this.
int GenerateDigit(RandomSource& random, std::uint32_t seed, int& carried);

}  // namespace quillnet
