#pragma once

// UTF-8 for the text codecs: the one reader of it, writing a code point as UTF-8, and naming one
// in a message.

#include <cstdio>
#include <string>

namespace quillnet {

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF), one byte at a time: the
// reader of every codec that takes UTF-8. A byte is refused as soon as no character can go on
// with it, so that an error names the first byte that does not belong.
struct Utf8Reader {
  int needed = 0;                         // continuation bytes still to come
  unsigned char low = 0x80, high = 0xBF;  // the range of the next continuation byte
  char32_t ch = 0;                        // the character, whole when Byte returns 1

  // 1: `ch` is whole; 0: more bytes needed; -1: `b` does not belong here (the reader then
  // starts afresh with the next byte).
  int Byte(unsigned char b) {
    if (needed == 0) {
      if (b < 0x80) {
        ch = b;
        return 1;
      }
      low = 0x80, high = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) {
        needed = 1, ch = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        needed = 2, ch = b & 0x0F;
        if (b == 0xE0) low = 0xA0;   // no overlong form
        if (b == 0xED) high = 0x9F;  // no surrogate
      } else if (b >= 0xF0 && b <= 0xF4) {
        needed = 3, ch = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
      } else {
        return -1;
      }
      return 0;
    }
    if (b < low || b > high) {
      needed = 0;
      return -1;
    }
    ch = (ch << 6) | (b & 0x3F);
    low = 0x80, high = 0xBF;
    return --needed == 0 ? 1 : 0;
  }
};

// Writes the UTF-8 form of a code point (at most four bytes) and returns the end of it.
inline char* PutUtf8(char32_t ch, char* out) {
  if (ch < 0x80) {
    *out++ = static_cast<char>(ch);
  } else if (ch < 0x800) {
    *out++ = static_cast<char>(0xC0 | (ch >> 6));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (ch >> 12));
    *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (ch >> 18));
    *out++ = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

// Appends the UTF-8 form of a code point.
inline void AppendUtf8(char32_t ch, std::string& out) {
  char bytes[4];
  out.append(bytes, PutUtf8(ch, bytes));
}

// A character as a message names it: "é" (U+00E9), or only its code for a space, a control
// character or a character that shows nothing.
inline std::string DescribeChar(char32_t ch) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  if (ch < 0x21 || (ch >= 0x7F && ch < 0xA0)) return code;
  std::string shown;
  AppendUtf8(ch, shown);
  return "\"" + shown + "\" (" + code + ")";
}

}  // namespace quillnet
