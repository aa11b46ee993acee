#pragma once

// Rules of the single-byte text that every file format of the program shares: where a text ends,
// and which letters have a case. Pure: no file access.

#include <string_view>

namespace quillnet {

// The byte that ends a text for reading (Ctrl-Z): whatever follows it is not part of the text.
inline constexpr unsigned char kEndOfText = 26;

// The text before its first byte 26, or all of it when it has none.
constexpr std::string_view TextBeforeEnd(std::string_view bytes) {
  return bytes.substr(0, bytes.find(static_cast<char>(kEndOfText)));
}

// "a" to "z" as capitals; every other byte, letters of other code pages among them, as it is.
// Account names are made this way and the address book's screen names compared this way.
constexpr char UpperAToZ(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether two texts are the same once "a" to "z" are capitals.
constexpr bool SameIgnoringAToZCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAToZ(a[i]) != UpperAToZ(b[i])) return false;
  }
  return true;
}

}  // namespace quillnet
