/*
 * Checks the conversion between message bytes and UTF-8 display text in both directions. Fixed
 * pairs and a round trip over all byte values pin the mapping, and unusable text must raise
 * TextEncodingError. The last test feeds the streaming encoder and decoder two pieces cut at each
 * offset, and expects the whole-string result once Finish has run.
 */
#include "display_codec.h"

#include <gtest/gtest.h>

#include "io_error.h"

namespace quillnet {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Only a CR LF pair shows as a line break. A lone control byte shows as U+2400 plus its value, so
// CR (13) becomes U+240D and the pair can be told from its halves.
TEST(DisplayCodecTest, BytesShowAsTheirCharacters) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\r\nb", "a\nb"},
      {"tab\there", "tab\there"},
      {std::string("\0", 1), "\u2400"},
      {"\r", "\u240D"},
      {"\n", "\u240A"},
      {"\n\r", "\u240A\u240D"},
      {"\r\r\n", "\u240D\n"},
      {"\x1A\x1F", "\u241A\u241F"},
      {"\x7F", "\u2421"},
      {"\x80\x81\x8D\x8F\x90\x9D\x9F", "\u20AC\u0081\u008D\u008F\u0090\u009D\u0178"},
      {"\xA0\xE9\xFF", "\u00A0\u00E9\u00FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesToDisplay(c.bytes), c.text);
    EXPECT_EQ(DisplayToBytes(c.text), c.bytes);
  }
}

TEST(DisplayCodecTest, EveryByteStringSurvivesTheRoundTrip) {
  std::string bytes = AllBytes() + "\r\n\r\r\n\n\r" + AllBytes() + "\r";
  EXPECT_EQ(DisplayToBytes(BytesToDisplay(bytes)), bytes);
}

TEST(DisplayCodecTest, EveryLineBreakBecomesCrLf) {
  EXPECT_EQ(DisplayToBytes("a\nb\r\nc\rd\r"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(DisplayToBytes("\r\r\n\n"), "\r\n\r\n\r\n");
}

// Positions count characters from 1, not bytes. U+2420 is refused because a space shows as itself.
TEST(DisplayCodecTest, CharactersOutsideTheCodePageAreRefusedByPosition) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"ab\u0416", "The character \"\u0416\" (U+0416) at position 3"},
      {"\U0001F600", "The character \"\U0001F600\" (U+1F600) at position 1"},
      {"x\u2420", "(U+2420) at position 2"},
  };
  for (const auto& c : cases) {
    try {
      DisplayToBytes(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const TextEncodingError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(DisplayCodecTest, MalformedUtf8IsRefused) {
  // In order: a cut sequence, a byte UTF-8 never uses, an overlong form, a surrogate and a stray
  // continuation byte.
  for (std::string text : {"\xC3", "a\xFF", "\xC0\xAF", "\xED\xA0\x80", "\x80"}) {
    EXPECT_THROW(DisplayToBytes(text), TextEncodingError) << text;
  }
}

TEST(DisplayCodecTest, PiecesMayBreakAnywhere) {
  // A CR that ends a piece cannot be shown until the next byte or Finish tells whether it begins a
  // pair.
  const std::string bytes = "x\r\ny\r\xE9\x80\r";
  const std::string text = BytesToDisplay(bytes);
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    DisplayEncoder encoder;
    std::string shown;
    encoder.Feed(std::string_view(bytes).substr(0, split), shown);
    encoder.Feed(std::string_view(bytes).substr(split), shown);
    encoder.Finish(shown);
    EXPECT_EQ(shown, text) << split;
  }
  for (std::size_t split = 0; split <= text.size(); ++split) {
    DisplayDecoder decoder;
    std::string back;
    decoder.Feed(std::string_view(text).substr(0, split), back);
    decoder.Feed(std::string_view(text).substr(split), back);
    decoder.Finish(back);
    EXPECT_EQ(back, bytes) << split;
  }
}

}  // namespace
}  // namespace quillnet
