#include "transform.h"

#include <cstring>

namespace quillnet {
namespace {

bool IsOdd(std::uint64_t position) { return position % 2 == 1; }

// Adds `shift_first` to the bytes at even indexes of `data` and `shift_second` to those at odd
// indexes, modulo 256, eight bytes at a time without carries between the bytes.
void AddAlternating(std::span<char> data, std::uint8_t shift_first, std::uint8_t shift_second) {
  const std::uint8_t bytes[8] = {shift_first, shift_second, shift_first, shift_second,
                                 shift_first, shift_second, shift_first, shift_second};
  std::uint64_t pattern;
  std::memcpy(&pattern, bytes, 8);
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

  char* p = data.data();
  std::size_t n = data.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    word = ((word & kLow7) + (pattern & kLow7)) ^ ((word ^ pattern) & kHigh);
    std::memcpy(p + i, &word, 8);
  }
  for (; i < n; ++i) {
    p[i] = static_cast<char>(static_cast<std::uint8_t>(p[i]) +
                             (i % 2 == 0 ? shift_first : shift_second));
  }
}

void Shift(std::span<char> data, const KeyBitArray& bits, std::uint64_t first_position, bool undo) {
  std::uint8_t here = KeyShift(bits, first_position);
  std::uint8_t next = KeyShift(bits, first_position + 1);
  if (undo) {
    here = static_cast<std::uint8_t>(-here);
    next = static_cast<std::uint8_t>(-next);
  }
  AddAlternating(data, here, next);
}

}  // namespace

KeyBitArray KeyBits(std::string_view key_text) {
  KeyBitArray bits{};
  for (std::size_t j = 0; j < bits.size() && j < key_text.size(); ++j) {
    bits[j] = key_text[j] == '1' ? 1 : 0;
  }
  return bits;
}

std::uint8_t KeyShift(const KeyBitArray& bits, std::uint64_t position) {
  const std::uint8_t offset = IsOdd(position) ? kOddPositionOffset : kEvenPositionOffset;
  std::uint8_t s = 0;
  for (unsigned j = 1; j <= 32; ++j) {
    s = static_cast<std::uint8_t>(s + j + bits[j - 1]);
    s = static_cast<std::uint8_t>(s - offset);
  }
  return s;
}

void EncryptInPlace(std::span<char> data, const KeyBitArray& bits, std::uint64_t first_position) {
  Shift(data, bits, first_position, false);
}

void DecryptInPlace(std::span<char> data, const KeyBitArray& bits, std::uint64_t first_position) {
  Shift(data, bits, first_position, true);
}

std::string EncryptText(std::string_view message, const KeyBitArray& bits) {
  std::string result(message);
  EncryptInPlace(result, bits, 1);
  return result;
}

std::string DecryptText(std::string_view message, const KeyBitArray& bits) {
  std::string result(message);
  DecryptInPlace(result, bits, 1);
  return result;
}

}  // namespace quillnet
