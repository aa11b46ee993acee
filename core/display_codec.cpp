#include "display_codec.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "io_error.h"

namespace quillnet {
namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;

// Windows-1252 characters of the bytes 0x80 to 0x9F; unassigned bytes map to themselves.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t ch, std::string& out) {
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

// The character that shows `byte` on its own (not as part of a CR LF pair).
constexpr char32_t DisplayCharForByte(unsigned char byte) {
  if (byte == '\t') return byte;
  if (byte < 0x20) return kControlPictures + byte;
  if (byte == 0x7F) return kDeletePicture;
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// The UTF-8 form of the character that shows a byte, ready to be copied: up to three bytes, and
// in the fourth their number. All four are stored at once; the next character, or the final
// trim of the output, overwrites the count.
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

constexpr auto kShownBytes = [] {
  std::array<ShownByte, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = MakeShownByte(static_cast<unsigned char>(b));
  return table;
}();

// Writes the UTF-8 form of the character that shows `byte` and returns the end of it. Stores
// four bytes, so one byte past the longest form must be writable.
inline char* PutShown(unsigned char byte, char* out) {
  std::memcpy(out, kShownBytes[byte].bytes, 4);
  return out + kShownBytes[byte].bytes[3];
}

// Eight bytes at once, in memory order (the tests below do not depend on the byte order).
inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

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

// Eight printable ASCII characters (0x20 to 0x7E), each shown as itself.
constexpr bool AllPrintableAscii(std::uint64_t word) {
  return !HasByteBelow(word, 0x20) && !HasByteAbove(word, 0x7E);
}

// The bytes of a word that are not ASCII characters standing for their own byte (line breaks
// and bytes past ASCII), each marked by its high bit; above the first mark there may be false
// ones.
constexpr std::uint64_t NotPlainAscii(std::uint64_t word) {
  const auto equal = [word](unsigned char value) {
    const std::uint64_t x = word ^ (kOnes * value);
    return (x - kOnes) & ~x & kHighBits;
  };
  return (word & kHighBits) | equal(kCr) | equal(kLf);
}

// The index, in memory order, of the first marked byte of a word with a mark.
inline std::size_t FirstMarked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

// The byte a character at or above U+0100 stands for, or -1 when the code page cannot carry it.
// The characters of the bytes 0x80 to 0x9F lie in U+0100-U+02FF and U+2000-U+213F; the control
// pictures follow from their code.
constexpr std::size_t kLatinFirst = 0x100, kLatinCount = 0x200;
constexpr std::size_t kPunctuationFirst = 0x2000, kPunctuationCount = 0x140;

template <std::size_t First, std::size_t Count>
constexpr std::array<unsigned char, Count> HighControlsIn() {
  std::array<unsigned char, Count> table{};  // 0: none (no character here stands for byte 0)
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    const char32_t ch = kHighControls[i];
    if (ch >= First && ch < First + Count) table[ch - First] = static_cast<unsigned char>(0x80 + i);
  }
  return table;
}

constexpr auto kLatinBytes = HighControlsIn<kLatinFirst, kLatinCount>();
constexpr auto kPunctuationBytes = HighControlsIn<kPunctuationFirst, kPunctuationCount>();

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

std::string DescribeChar(char32_t ch) {
  std::string shown;
  if (ch >= 0x20 && !(ch >= 0x7f && ch < 0xa0)) AppendUtf8(ch, shown);
  char code_buffer[16];
  std::snprintf(code_buffer, sizeof code_buffer, "U+%04X", static_cast<unsigned>(ch));
  const std::string code(code_buffer);
  return shown.empty() ? code : "\"" + shown + "\" (" + code + ")";
}

}  // namespace

// Room(n): a held-back CR, then up to three bytes for each byte, and 64 bytes for what the
// eight-byte copies and PutShown store past the end of what they write.
char* DisplayEncoder::Feed(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n == 0) return out;
  std::size_t i = 0;
  if (pending_cr_) {
    pending_cr_ = false;
    if (in[0] == kLf) {
      *out++ = '\n';
      i = 1;
    } else {
      out = PutShown(kCr, out);
    }
  }
  while (i < n) {
    if (i + 8 <= n) {
      const std::uint64_t word = Load8(in + i);
      if (AllPrintableAscii(word)) {
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
        continue;
      }
      if (!HasByte(word, kCr)) {
        for (int k = 0; k < 8; ++k) out = PutShown(in[i + k], out);
        i += 8;
        continue;
      }
    }
    const unsigned char byte = in[i++];
    if (byte == kCr) {
      if (i == n) {
        pending_cr_ = true;
        break;
      }
      if (in[i] == kLf) {
        *out++ = '\n';
        ++i;
        continue;
      }
    }
    out = PutShown(byte, out);
  }
  return out;
}

void DisplayEncoder::Feed(std::string_view bytes, std::string& utf8_out) {
  if (bytes.empty()) return;
  const std::size_t start = utf8_out.size();
  utf8_out.resize(start + Room(bytes.size()));
  char* const end = Feed(bytes, utf8_out.data() + start);
  utf8_out.resize(static_cast<std::size_t>(end - utf8_out.data()));
}

void DisplayEncoder::Finish(std::string& utf8_out) {
  if (pending_cr_) AppendUtf8(DisplayCharForByte(kCr), utf8_out);
  pending_cr_ = false;
}

char* DisplayDecoder::Put(char32_t ch, char* out) {
  ++position_;
  const bool skip_lf = after_cr_;
  after_cr_ = false;
  if (ch == '\n' && skip_lf) return out;
  if (ch == '\n' || ch == '\r') {
    *out++ = '\r';
    *out++ = '\n';
    after_cr_ = ch == '\r';
    return out;
  }
  const int byte = ByteForDisplayChar(ch);
  if (byte < 0) {
    throw TextEncodingError("The character " + DescribeChar(ch) + " at position " +
                            std::to_string(position_) +
                            " cannot be written in the Windows-1252 code page");
  }
  *out++ = static_cast<char>(byte);
  return out;
}

char* DisplayDecoder::Step(unsigned char b, char* out) {
  auto malformed = [this] {
    return TextEncodingError("The text is not valid UTF-8 at byte " +
                             std::to_string(byte_offset_ + 1));
  };
  if (partial_needed_ > 0) {
    if ((b & 0xC0) != 0x80) throw malformed();
    partial_ = (partial_ << 6) | (b & 0x3F);
    if (--partial_needed_ == 0) {
      if (partial_ < partial_min_ || partial_ > 0x10FFFF ||
          (partial_ >= 0xD800 && partial_ <= 0xDFFF)) {
        throw malformed();
      }
      out = Put(partial_, out);
    }
  } else if (b < 0x80) {
    out = Put(b, out);
  } else if ((b & 0xE0) == 0xC0) {
    partial_ = b & 0x1F, partial_needed_ = 1, partial_min_ = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    partial_ = b & 0x0F, partial_needed_ = 2, partial_min_ = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    partial_ = b & 0x07, partial_needed_ = 3, partial_min_ = 0x10000;
  } else {
    throw malformed();
  }
  ++byte_offset_;
  return out;
}

// Room(n): each byte that ends a character gives at most two bytes (a line break gives CR LF),
// which leaves the eight-byte copies the room they need past what they write.
char* DisplayDecoder::Feed(std::string_view utf8, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  // The rest of a character begun in the previous piece, byte by byte.
  while (partial_needed_ > 0 && i < n) out = Step(in[i++], out);

  // Whole characters that need no checking beyond their form are taken here, with the position
  // kept in locals; anything else, an error included, goes byte by byte through Step.
  const std::uint64_t first_offset = byte_offset_ - i;
  std::uint64_t position = position_;
  bool after_cr = after_cr_;
  while (i < n) {
    const unsigned b0 = in[i];
    if (b0 < 0x80) {
      if (i + 8 <= n) {
        // ASCII up to the first line break or other byte is copied as it is.
        const std::uint64_t word = Load8(in + i);
        const std::uint64_t special = NotPlainAscii(word);
        const std::size_t plain = special == 0 ? 8 : FirstMarked(special);
        if (plain > 0) {
          std::memcpy(out, &word, 8);
          out += plain;
          i += plain;
          position += plain;
          after_cr = false;
          continue;
        }
      }
      ++position;
      ++i;
      if (b0 == kLf && after_cr) {
        after_cr = false;
      } else if (b0 == kLf || b0 == kCr) {
        out[0] = static_cast<char>(kCr);
        out[1] = static_cast<char>(kLf);
        out += 2;
        after_cr = b0 == kCr;
      } else {
        *out++ = static_cast<char>(b0);
        after_cr = false;
      }
      continue;
    }
    if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < n) {
      const unsigned b1 = in[i + 1];
      if ((b1 & 0xC0) == 0x80) {
        const char32_t ch = ((b0 & 0x1F) << 6) | (b1 & 0x3F);
        const int byte = ch < 0x100 ? static_cast<int>(ch) : ByteForWideChar(ch);
        if (byte >= 0) {
          *out++ = static_cast<char>(byte);
          ++position;
          i += 2;
          after_cr = false;
          continue;
        }
      }
    } else if (b0 >= 0xE0 && b0 < 0xF0 && i + 2 < n) {
      const unsigned b1 = in[i + 1], b2 = in[i + 2];
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        const char32_t ch = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        const int byte = ch >= 0x800 ? ByteForWideChar(ch) : -1;
        if (byte >= 0) {
          *out++ = static_cast<char>(byte);
          ++position;
          i += 3;
          after_cr = false;
          continue;
        }
      }
    }
    // A longer, cut-off, malformed or unwritable character: exactly as byte by byte.
    position_ = position;
    after_cr_ = after_cr;
    byte_offset_ = first_offset + i;
    do {
      out = Step(in[i++], out);
    } while (partial_needed_ > 0 && i < n);
    position = position_;
    after_cr = after_cr_;
  }
  position_ = position;
  after_cr_ = after_cr;
  byte_offset_ = first_offset + n;
  return out;
}

void DisplayDecoder::Feed(std::string_view utf8, std::string& bytes_out) {
  if (utf8.empty()) return;
  const std::size_t start = bytes_out.size();
  bytes_out.resize(start + Room(utf8.size()));
  char* end;
  try {
    end = Feed(utf8, bytes_out.data() + start);
  } catch (...) {
    bytes_out.resize(start);
    throw;
  }
  bytes_out.resize(static_cast<std::size_t>(end - bytes_out.data()));
}

void DisplayDecoder::Finish(std::string& /*bytes_out*/) {
  if (partial_needed_ > 0) {
    throw TextEncodingError("The text ends inside a UTF-8 character at byte " +
                            std::to_string(byte_offset_));
  }
}

std::string BytesToDisplay(std::string_view bytes) {
  std::string out;
  DisplayEncoder encoder;
  encoder.Feed(bytes, out);
  encoder.Finish(out);
  return out;
}

std::string DisplayToBytes(std::string_view utf8) {
  std::string out;
  DisplayDecoder decoder;
  decoder.Feed(utf8, out);
  decoder.Finish(out);
  return out;
}

}  // namespace quillnet
