#include "core/key_generator.h"

#include <chrono>

namespace quillnet {

std::uint32_t MillisecondsSinceMidnightUtc() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto since_midnight = now - floor<days>(now);
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(since_midnight).count());
}

namespace {

// The number of draws of a pass: trunc(r * pi) * 2023.
std::uint32_t RunLength(std::uint32_t r) {
  constexpr double kPi = 3.14159265358979323846;
  // For r = 1 this is 3 * 2023 = 6069 draws; for r = 599 it is 1881 * 2023 = 3805263, well within
  // 32 bits.
  return static_cast<std::uint32_t>(static_cast<double>(r) * kPi) * 2023u;
}

// Draws below 2, `count` times in a row, and returns the last draw.
int RunDraws(RandomSource& random, std::uint32_t count) {
  std::uint32_t last = 0;
  for (std::uint32_t i = 0; i < count; ++i) last = random.DrawBelow(2);
  return static_cast<int>(last);
}

// The rest of a pass once `random` is reseeded.
int DecideDigit(RandomSource& random, int& carried) {
  const std::uint32_t run = RunLength(random.DrawBelow(600));
  // A run of 0, from a draw of 0, leaves the previous digit standing, or 0 in the first pass.
  if (run > 0) carried = RunDraws(random, run);
  carried = carried % 2 == 1 ? 1 : 0;
  return carried;
}

}  // namespace

int GenerateDigit(RandomSource& random, std::uint32_t seed, int& carried) {
  random.Reseed(seed);
  return DecideDigit(random, carried);
}

std::string GenerateKey(const KeyClock& clock, const KeyProgress& progress) {
  RandomSource random;
  int carried = 0;
  std::string key;
  key.reserve(kKeyLength);
  for (int pass = 0; pass < kKeyLength; ++pass) {
    random.Reseed(clock());
    if (progress.passStarted) progress.passStarted();
    const char digit = DecideDigit(random, carried) == 1 ? '1' : '0';
    key += digit;
    if (progress.digitDecided) progress.digitDecided(digit);
  }
  return key;
}

}  // namespace quillnet
