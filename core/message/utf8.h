#pragma once

// Writing a code point as UTF-8, and naming one in a message, for the text codecs.

#include <cstdio>
#include <string>

namespace quillnet {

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
