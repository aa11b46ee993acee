/*
 * Makes a key one digit per pass: the random source is reseeded, one draw sets how many more
 * follow, and the last of those gives the digit. GenerateKey loops over KeyGenerator::NextDigit,
 * which shares DecideDigit with GenerateDigit. The reseed discards the source's old state, so only
 * the carried digit links a pass's result to the one before.
 */
#include "core/keys/key_generator.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace quillnet {

std::uint32_t MillisecondsSinceMidnightUtc() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto since_midnight = now - floor<days>(now);
  // At most 86,399,999, so the cast to 32 bits loses nothing.
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(since_midnight).count());
}

namespace {

// The number of draws of a pass: trunc(r * pi) * 2023.
std::uint32_t RunLength(std::uint32_t r) {
  constexpr double kPi = 3.14159265358979323846;
  // For r = 1 this is 3 * 2023 = 6069; the largest r drawn, 599, gives 1881 * 2023 = 3,805,263.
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
  // A draw of 0 gives an empty run, so the digit before is repeated, or 0 for a key's first.
  if (run > 0) carried = RunDraws(random, run);
  carried = carried % 2 == 1 ? 1 : 0;
  return carried;
}

}  // namespace

int GenerateDigit(RandomSource& random, std::uint32_t seed, int& carried) {
  random.Reseed(seed);
  return DecideDigit(random, carried);
}

KeyGenerator::KeyGenerator(KeyClock clock) : clock_(std::move(clock)) { key_.reserve(kKeyLength); }

char KeyGenerator::NextDigit(const std::function<void()>& started) {
  if (Remaining() == 0) throw std::logic_error("the key is complete");
  random_.Reseed(clock_());
  if (started) started();
  const char digit = DecideDigit(random_, carried_) == 1 ? '1' : '0';
  key_ += digit;
  return digit;
}

std::string GenerateKey(const KeyClock& clock, const KeyProgress& progress) {
  KeyGenerator generator(clock);
  while (generator.Remaining() > 0) {
    const char digit = generator.NextDigit(progress.passStarted);
    if (progress.digitDecided) progress.digitDecided(digit);
  }
  return generator.Key();
}

}  // namespace quillnet
