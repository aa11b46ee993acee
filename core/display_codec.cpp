#include "display_codec.h"

#include <array>
#include <cstdio>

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
char32_t DisplayCharForByte(unsigned char byte) {
  if (byte == '\t') return byte;
  if (byte < 0x20) return kControlPictures + byte;
  if (byte == 0x7F) return kDeletePicture;
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// The byte a character stands for, or -1 when the code page cannot carry it. A line break
// character (LF or CR) is not handled here.
int ByteForDisplayChar(char32_t ch) {
  if (ch < 0x100) return static_cast<int>(ch);
  if (ch >= kControlPictures && ch < kControlPictures + 0x20) {
    return static_cast<int>(ch - kControlPictures);
  }
  if (ch == kDeletePicture) return 0x7F;
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == ch) return static_cast<int>(0x80 + i);
  }
  return -1;
}

std::string DescribeChar(char32_t ch) {
  std::string shown;
  if (ch >= 0x20 && !(ch >= 0x7f && ch < 0xa0)) AppendUtf8(ch, shown);
  char code_buffer[16];
  std::snprintf(code_buffer, sizeof code_buffer, "U+%04X", static_cast<unsigned>(ch));
  const std::string code(code_buffer);
  return shown.empty() ? code : "\"" + shown + "\" (" + code + ")";
}

}  // namespace

void DisplayEncoder::Feed(std::string_view bytes, std::string& utf8_out) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (pending_cr_) {
      pending_cr_ = false;
      if (byte == kLf) {
        utf8_out += '\n';
        continue;
      }
      AppendUtf8(DisplayCharForByte(kCr), utf8_out);
    }
    if (byte == kCr) {
      pending_cr_ = true;
    } else if (byte >= 0x20 && byte < 0x7F) {
      utf8_out += c;
    } else {
      AppendUtf8(DisplayCharForByte(byte), utf8_out);
    }
  }
}

void DisplayEncoder::Finish(std::string& utf8_out) {
  if (pending_cr_) AppendUtf8(DisplayCharForByte(kCr), utf8_out);
  pending_cr_ = false;
}

void DisplayDecoder::Put(char32_t ch, std::string& bytes_out) {
  ++position_;
  const bool skip_lf = after_cr_;
  after_cr_ = false;
  if (ch == '\n' && skip_lf) return;
  if (ch == '\n' || ch == '\r') {
    bytes_out += "\r\n";
    after_cr_ = ch == '\r';
    return;
  }
  const int byte = ByteForDisplayChar(ch);
  if (byte < 0) {
    throw TextEncodingError("The character " + DescribeChar(ch) + " at position " +
                            std::to_string(position_) +
                            " cannot be written in the Windows-1252 code page");
  }
  bytes_out += static_cast<char>(byte);
}

void DisplayDecoder::Feed(std::string_view utf8, std::string& bytes_out) {
  auto malformed = [this] {
    return TextEncodingError("The text is not valid UTF-8 at byte " +
                             std::to_string(byte_offset_ + 1));
  };
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (partial_needed_ > 0) {
      if ((b & 0xC0) != 0x80) throw malformed();
      partial_ = (partial_ << 6) | (b & 0x3F);
      if (--partial_needed_ == 0) {
        if (partial_ < partial_min_ || partial_ > 0x10FFFF ||
            (partial_ >= 0xD800 && partial_ <= 0xDFFF)) {
          throw malformed();
        }
        Put(partial_, bytes_out);
      }
    } else if (b < 0x80) {
      Put(b, bytes_out);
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
  }
}

void DisplayDecoder::Finish(std::string& /*bytes_out*/) {
  if (partial_needed_ > 0) {
    throw TextEncodingError("The text ends inside a UTF-8 character at byte " +
                            std::to_string(byte_offset_));
  }
}

std::string BytesToDisplay(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  DisplayEncoder encoder;
  encoder.Feed(bytes, out);
  encoder.Finish(out);
  return out;
}

std::string DisplayToBytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  DisplayDecoder decoder;
  decoder.Feed(utf8, out);
  decoder.Finish(out);
  return out;
}

}  // namespace quillnet
