#include "core/message/display_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/append_into.h"
#include "core/io_error.h"
#include "core/message/code_page.h"
#include "core/message/utf8.h"
#include "core/vector/byte_words.h"
#include "core/vector/display_codec_kernels.h"

namespace quillnet {
namespace {

using namespace byte_words;

using namespace code_page;

// Writes the UTF-8 form of the character that shows `byte` and returns the end of it. Stores
// four bytes, so one byte past the longest form must be writable.
inline char* PutShown(unsigned char byte, char* out) {
  std::memcpy(out, kShownBytes[byte].bytes, 4);
  return out + kShownBytes[byte].bytes[3];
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

}  // namespace

// Room(n): a held-back CR, then up to three bytes for each byte, and 64 bytes for what the
// eight-byte copies, PutShown and the block code stores past the end of what they write.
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
  i += display_codec_kernels::ShowBlocks(in + i, n - i, out);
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
  AppendInto(utf8_out, Room(bytes.size()), [&](char* out) { return Feed(bytes, out); });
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
  ++byte_offset_;
  switch (reader_.Byte(b)) {
    case 1:
      return Put(reader_.ch, out);
    case 0:
      return out;
    default:
      throw TextEncodingError("The text is not valid UTF-8 at byte " +
                              std::to_string(byte_offset_));
  }
}

// Room(n): each byte that ends a character gives at most two bytes (a line break gives CR LF),
// which leaves the eight-byte copies and the block code the room they need past what they write.
char* DisplayDecoder::Feed(std::string_view utf8, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  // The rest of a character begun in the previous piece, byte by byte.
  while (reader_.needed > 0 && i < n) out = Step(in[i++], out);

  // Whole characters that need no checking beyond their form are taken here, with the position
  // kept in locals; anything else, an error included, goes byte by byte through Step.
  const std::uint64_t first_offset = byte_offset_ - i;
  std::uint64_t position = position_;
  bool after_cr = after_cr_;
  while (i < n) {
    if (n - i >= 16) {
      i += check_only_ ? display_codec_kernels::CheckBlocks(in + i, n - i, out, position, after_cr)
                       : display_codec_kernels::ReadBlocks(in + i, n - i, out, position, after_cr);
      if (i == n) break;
    }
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
    } while (reader_.needed > 0 && i < n);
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
  AppendInto(bytes_out, Room(utf8.size()), [&](char* out) { return Feed(utf8, out); });
}

void DisplayDecoder::Finish(std::string& /*bytes_out*/) {
  if (reader_.needed > 0) {
    throw TextEncodingError("The text ends inside a UTF-8 character at byte " +
                            std::to_string(byte_offset_));
  }
}

int CodePageByte(char32_t ch) { return ByteForDisplayChar(ch); }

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
