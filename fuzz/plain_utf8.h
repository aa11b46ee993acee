/*
 * Turns code points into UTF-8 and back with plain branches and shifts. Encoding appends the bytes
 * of one code point without checking it, while decoding checks each sequence and gives up the
 * whole text at the first bad one, so the two undo each other for valid characters only.
 */
#pragma once

// UTF-8 written plainly, one character at a time, as the reference the fuzz targets hold the
// fast codecs of the core against.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillnet::fuzzing {

// Expects ch to be at most 0x10FFFF. U+20AC takes the three-byte branch and becomes E2 82 AC.
inline void PutUtf8(char32_t ch, std::string& out) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
inline std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t ch = 0, minimum = 0;
    if (lead < 0x80) {
      ch = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, ch = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, ch = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, ch = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // i + extra is the index of the last byte needed: a two-byte lead at index 4 of 5 bytes gives
    // 5 >= 5 and is refused before text[5] is read.
    if (extra > 0 && i + extra >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      ch = (ch << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below its minimum 0x80; F4 90 80 80 decodes to 0x110000, past the end.
    if (ch < minimum || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
    chars.push_back(ch);
    i += 1 + extra;
  }
  return chars;
}

}  // namespace quillnet::fuzzing
