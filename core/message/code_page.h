#pragma once

// Windows-1252, the code page of the system's single-byte text, as the characters that show each
// byte in a text box: the tables the display codec and its vector code are built from.

#include <array>
#include <cstddef>

namespace quillnet::code_page {

inline constexpr unsigned char kCr = 13;
inline constexpr unsigned char kLf = 10;
inline constexpr char32_t kControlPictures = 0x2400;  // U+2400 + byte for the bytes 0 to 31
inline constexpr char32_t kDeletePicture = 0x2421;    // for 127

// Windows-1252 characters of the bytes 0x80 to 0x9F; unassigned bytes map to themselves.
inline constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The character that shows `byte` on its own (not as part of a CR LF pair).
constexpr char32_t DisplayCharForByte(unsigned char byte) {
  if (byte == '\t') return byte;
  if (byte < 0x20) return kControlPictures + byte;
  if (byte == 0x7F) return kDeletePicture;
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// The UTF-8 form of the character that shows a byte: up to three bytes, and in the fourth their
// number.
struct ShownByte {
  char bytes[4];
};

constexpr ShownByte MakeShownByte(unsigned char byte) {
  const char32_t ch = DisplayCharForByte(byte);
  ShownByte shown{};
  if (ch < 0x80) {
    shown.bytes[0] = static_cast<char>(ch);
    shown.bytes[3] = 1;
  } else if (ch < 0x800) {
    shown.bytes[0] = static_cast<char>(0xC0 | (ch >> 6));
    shown.bytes[1] = static_cast<char>(0x80 | (ch & 0x3F));
    shown.bytes[3] = 2;
  } else {
    shown.bytes[0] = static_cast<char>(0xE0 | (ch >> 12));
    shown.bytes[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    shown.bytes[2] = static_cast<char>(0x80 | (ch & 0x3F));
    shown.bytes[3] = 3;
  }
  return shown;
}

inline constexpr auto kShownBytes = [] {
  std::array<ShownByte, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = MakeShownByte(static_cast<unsigned char>(b));
  return table;
}();

// The byte a character at or above U+0100 stands for, or -1 when the code page cannot carry it.
// The characters of the bytes 0x80 to 0x9F lie in U+0100-U+02FF and U+2000-U+213F; the control
// pictures follow from their code.
inline constexpr std::size_t kLatinFirst = 0x100, kLatinCount = 0x200;
inline constexpr std::size_t kPunctuationFirst = 0x2000, kPunctuationCount = 0x140;

template <std::size_t First, std::size_t Count>
constexpr std::array<unsigned char, Count> HighControlsIn() {
  std::array<unsigned char, Count> table{};  // 0: none (no character here stands for byte 0)
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    const char32_t ch = kHighControls[i];
    if (ch >= First && ch < First + Count) table[ch - First] = static_cast<unsigned char>(0x80 + i);
  }
  return table;
}

inline constexpr auto kLatinBytes = HighControlsIn<kLatinFirst, kLatinCount>();
inline constexpr auto kPunctuationBytes = HighControlsIn<kPunctuationFirst, kPunctuationCount>();

constexpr int ByteForWideChar(char32_t ch) {
  if (ch - kLatinFirst < kLatinCount) {
    const int byte = kLatinBytes[ch - kLatinFirst];
    return byte != 0 ? byte : -1;
  }
  if (ch - kPunctuationFirst < kPunctuationCount) {
    const int byte = kPunctuationBytes[ch - kPunctuationFirst];
    return byte != 0 ? byte : -1;
  }
  if (ch - kControlPictures < 0x20) return static_cast<int>(ch - kControlPictures);
  if (ch == kDeletePicture) return 0x7F;
  return -1;
}

// The byte a character stands for, or -1 when the code page cannot carry it. A line break
// character (LF or CR) is not handled here.
constexpr int ByteForDisplayChar(char32_t ch) {
  if (ch < 0x100) return static_cast<int>(ch);
  return ByteForWideChar(ch);
}

// The characters past U+00FF that the code page carries, placed in a table of `Places` bytes for
// lookups in vector registers, by the byte before the last of their UTF-8 form (the lead of a
// two-byte form; the middle of a three-byte form, whose lead is always E2) and the last. Each
// such byte has its own offset, found by its low bits (as many as `Keys` has places; the bytes
// given must differ there), and a character's place is its offset plus the low six bits of its
// last byte, modulo `Places`; the offsets are chosen so that no two characters share a place. A
// place also holds the byte before the last of its character (0 for an empty place), which tells
// whether a character looked up is there.
template <std::size_t Keys, std::size_t Places>
struct WideCharTable {
  alignas(64) unsigned char offset[Keys];
  alignas(64) unsigned char byte[Places];
  alignas(64) unsigned char before_last[Places];
  bool complete;  // every character whose byte before the last is one of those given is placed
};

// The table for the characters whose byte before the last is one of `before_lasts`, those with
// the most characters first.
template <std::size_t Keys, std::size_t Places, std::size_t N>
constexpr WideCharTable<Keys, Places> PlaceWideChars(const unsigned char (&before_lasts)[N]) {
  WideCharTable<Keys, Places> t{};
  int placed = 0;
  for (const unsigned char before_last : before_lasts) {
    // The first of the 64 characters whose forms have this byte before the last.
    const char32_t first = before_last >= 0xC0
                               ? static_cast<char32_t>(before_last & 0x1F) << 6
                               : 0x2000 | (static_cast<char32_t>(before_last & 0x3F) << 6);
    for (unsigned offset = 0; offset < Places; ++offset) {
      bool fits = true;
      for (char32_t low = 0; low < 64; ++low) {
        if (ByteForWideChar(first + low) >= 0 && t.before_last[(offset + low) % Places] != 0) {
          fits = false;
        }
      }
      if (!fits) continue;
      t.offset[before_last % Keys] = static_cast<unsigned char>(offset);
      for (char32_t low = 0; low < 64; ++low) {
        const int byte = ByteForWideChar(first + low);
        if (byte < 0) continue;
        t.byte[(offset + low) % Places] = static_cast<unsigned char>(byte);
        t.before_last[(offset + low) % Places] = before_last;
        ++placed;
      }
      break;
    }
  }
  // The characters that should have been placed: those carried whose byte before the last was
  // given.
  int wanted = 0;
  for (char32_t ch = kLatinFirst; ch < 0x3000; ++ch) {
    if (ByteForWideChar(ch) < 0) continue;
    const auto before_last =
        static_cast<unsigned char>(ch < 0x800 ? 0xC0 | (ch >> 6) : 0x80 | ((ch >> 6) & 0x3F));
    for (const unsigned char given : before_lasts) wanted += given == before_last;
  }
  t.complete = placed == wanted;
  return t;
}

// Every character the code page carries, and no other, maps back to the byte shown by it.
constexpr bool LookupAgreesWithTable() {
  for (unsigned b = 0; b < 256; ++b) {
    if (ByteForDisplayChar(DisplayCharForByte(static_cast<unsigned char>(b))) !=
        static_cast<int>(b)) {
      return false;
    }
  }
  int carried = 0;
  for (char32_t ch = 0x100; ch < 0x3000; ++ch) carried += ByteForDisplayChar(ch) >= 0;
  return carried == 32 + 1 + 27;  // control pictures, the delete picture, 27 of kHighControls
}
static_assert(LookupAgreesWithTable());

}  // namespace quillnet::code_page
