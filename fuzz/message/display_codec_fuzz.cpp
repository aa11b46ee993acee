// The display codec, fuzzed both ways. The input is taken once as single-byte text and once as
// UTF-8 display text.
//
// Bytes to text: the text is valid UTF-8, is what a plain reading of Windows-1252 with control
// pictures gives, comes out the same when fed piece by piece, and turns back into the very
// same bytes.
//
// Text to bytes: the codec accepts a text exactly when every character is a line break or a
// character the code page carries, and then gives the bytes a plain reading gives, the same when
// fed piece by piece. Shown again, an accepted text comes back with its line breaks as "\n" and
// each character as the one that shows its byte, which for display characters is itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_error.h"
#include "core/message/display_codec.h"
#include "core/vector/display_codec_kernels.h"
#include "fuzz_support.h"
#include "plain_utf8.h"

namespace {

using namespace quillnet;
using fuzzing::DecodeUtf8;
using fuzzing::PutUtf8;

// Windows-1252 characters of the bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character that shows one byte.
char32_t ShownAs(unsigned char byte) {
  if (byte == '\t') return byte;
  if (byte < 0x20) return 0x2400 + byte;
  if (byte == 0x7F) return 0x2421;
  if (byte >= 0x80 && byte < 0xA0) {
    const char32_t mapped = kWindows1252High[byte - 0x80];
    return mapped != 0 ? mapped : byte;
  }
  return byte;
}

// The byte a character stands for, or -1.
int ByteOf(char32_t ch) {
  if (ch < 0x100) return static_cast<int>(ch);
  if (ch >= 0x2400 && ch < 0x2420) return static_cast<int>(ch - 0x2400);
  if (ch == 0x2421) return 0x7F;
  for (int i = 0; i < 32; ++i) {
    if (kWindows1252High[i] == ch) return 0x80 + i;
  }
  return -1;
}

std::string PlainDisplay(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text += '\n';
      ++i;
    } else {
      PutUtf8(ShownAs(static_cast<unsigned char>(bytes[i])), text);
    }
  }
  return text;
}

// The bytes of a display text, or nullopt when the code page cannot carry it; alongside, the
// text shown again.
std::optional<std::string> PlainBytes(std::string_view text, std::string& shown_again) {
  const auto chars = DecodeUtf8(text);
  if (!chars) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < chars->size(); ++i) {
    const char32_t ch = (*chars)[i];
    if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < chars->size() && (*chars)[i + 1] == '\n') ++i;
      bytes += "\r\n";
      shown_again += '\n';
      continue;
    }
    const int byte = ByteOf(ch);
    if (byte < 0) return std::nullopt;
    bytes += static_cast<char>(byte);
    PutUtf8(ShownAs(static_cast<unsigned char>(byte)), shown_again);
  }
  return bytes;
}

// Piece lengths taken from the data itself, so that the fuzzer also explores the splits.
std::vector<std::string_view> Pieces(std::string_view whole, std::string_view lengths) {
  std::vector<std::string_view> pieces;
  for (std::size_t k = 0; !whole.empty(); ++k) {
    std::size_t n =
        lengths.empty() ? 1 : static_cast<unsigned char>(lengths[k % lengths.size()]) % 9;
    if (n == 0) {
      pieces.push_back(whole.substr(0, 0));  // an empty piece, then a single byte
      n = 1;
    }
    const std::size_t take = std::min(n, whole.size());
    pieces.push_back(whole.substr(0, take));
    whole.remove_prefix(take);
  }
  return pieces;
}

void BytesToTextAndBack(std::string_view bytes) {
  const std::string text = BytesToDisplay(bytes);
  FUZZ_CHECK(DecodeUtf8(text).has_value(), "the display text is valid UTF-8");
  FUZZ_CHECK(text == PlainDisplay(bytes), "bytes show as Windows-1252 with control pictures");
  DisplayEncoder encoder;
  std::string streamed;
  for (std::string_view piece : Pieces(bytes, bytes)) encoder.Feed(piece, streamed);
  encoder.Finish(streamed);
  FUZZ_CHECK(streamed == text, "encoding piece by piece gives the same text");
  std::string back;
  try {
    back = DisplayToBytes(text);
  } catch (const TextEncodingError&) {
    FUZZ_CHECK(false, "the display text of bytes is accepted");
  }
  FUZZ_CHECK(back == bytes, "bytes to text to bytes is the identity");
}

void TextToBytes(std::string_view text) {
  std::string shown_again;
  const std::optional<std::string> expected = PlainBytes(text, shown_again);
  std::optional<std::string> got;
  try {
    got = DisplayToBytes(text);
  } catch (const TextEncodingError& e) {
    FUZZ_CHECK(std::string_view(e.what()).size() > 0, "a refusal says why");
  }
  FUZZ_CHECK(got.has_value() == expected.has_value(),
             "text is accepted exactly when the code page carries every character");
  std::optional<std::string> streamed;
  try {
    DisplayDecoder decoder;
    std::string out;
    for (std::string_view piece : Pieces(text, text.substr(text.size() / 2))) {
      decoder.Feed(piece, out);
    }
    decoder.Finish(out);
    streamed = out;
  } catch (const TextEncodingError&) {
  }
  FUZZ_CHECK(streamed == got, "decoding piece by piece agrees with decoding at once");
  if (!got) return;
  FUZZ_CHECK(*got == *expected, "accepted text gives the bytes of its characters");
  FUZZ_CHECK(BytesToDisplay(*got) == shown_again,
             "accepted text shows again the same, line breaks normalised");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::TakeVectorPathFor(size);
  // On the AVX-512 path, its own code (which needs AVX-512's byte instructions) for even lengths,
  // the AVX2 code for odd ones.
  display_codec_kernels::UseAvx512BytesForTest(size % 2 == 0);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  BytesToTextAndBack(input);
  TextToBytes(input);
  return 0;
}
