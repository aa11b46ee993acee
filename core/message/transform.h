#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillnet {

// The fixed offsets of the transform, the same in every copy of the program.
inline constexpr std::uint8_t kOddPositionOffset = 70;
inline constexpr std::uint8_t kEvenPositionOffset = 79;

// One bit (0 or 1) for each key position 1 to 32; position j is at index j - 1.
using KeyBitArray = std::array<std::uint8_t, 32>;

// The 32 key bits of a key text. Characters after the 32nd are ignored; a character other
// than "1", or a position past the end of a short text, gives bit 0.
KeyBitArray KeyBits(std::string_view key_text);

// The shift byte for the 1-based character position `position`.
std::uint8_t KeyShift(const KeyBitArray& bits, std::uint64_t position);

// The scrambled and the restored form of a message; the result has the length of the input.
std::string EncryptText(std::string_view message, const KeyBitArray& bits);
std::string DecryptText(std::string_view message, const KeyBitArray& bits);

// Scrambles or restores `data` in place, its first byte being at the 1-based message position
// `first_position`; lets a long message be transformed piece by piece.
void EncryptInPlace(std::span<char> data, const KeyBitArray& bits, std::uint64_t first_position);
void DecryptInPlace(std::span<char> data, const KeyBitArray& bits, std::uint64_t first_position);

}  // namespace quillnet
