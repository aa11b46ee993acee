#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace quillnet::testing {

// Every byte value once, from 0 to 255 in order.
inline std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// True for a text of the form of a key: 32 characters, each "0" or "1".
inline bool IsKey(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("01") == std::string_view::npos;
}

// `n` bytes drawn from a generator seeded with `seed`: the same for the same seed.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// The OpenPGP checksum (CRC-24) bit by bit, as its definition reads, from its usual start or from
// the checksum of the bytes before.
inline std::uint32_t ReferenceCrc24(std::string_view bytes, std::uint32_t crc = 0xB704CE) {
  for (unsigned char b : bytes) {
    crc ^= std::uint32_t{b} << 16;
    for (int k = 0; k < 8; ++k) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

// Base64 (RFC 4648, padded) bit by bit, as the RFC reads.
inline std::string ReferenceBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text += kAlphabet[(bits >> count) & 63];
    }
  }
  if (count > 0) text += kAlphabet[(bits << (6 - count)) & 63];
  while (text.size() % 4 != 0) text += '=';
  return text;
}

}  // namespace quillnet::testing
