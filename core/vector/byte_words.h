#pragma once

// Tests on eight bytes at once, held in one 64-bit word, for the text codecs' fast paths. The
// tests do not depend on the byte order; FirstMarked finds the first byte in memory order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillnet::byte_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Eight bytes at once, in memory order.
inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Whether some byte of `word` is below `n` (n <= 128), or above `n` (n <= 127).
constexpr bool HasByteBelow(std::uint64_t word, unsigned n) {
  return ((word - kOnes * n) & ~word & kHighBits) != 0;
}
constexpr bool HasByteAbove(std::uint64_t word, unsigned n) {
  return (((word + kOnes * (127 - n)) | word) & kHighBits) != 0;
}
constexpr bool HasByte(std::uint64_t word, unsigned char value) {
  return HasByteBelow(word ^ (kOnes * value), 1);
}

// The index, in memory order, of the first byte of a word whose high bit is set in `marks`.
inline std::size_t FirstMarked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

}  // namespace quillnet::byte_words
