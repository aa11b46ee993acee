#include "core/message/display_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/io_error.h"
#include "core/vector/display_codec_kernels.h"
#include "core/vector/vector_target.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::AllBytes;

// Every test runs on each vector path the processor can run, the code without vectors included.
class DisplayCodecTest : public ::testing::TestWithParam<std::int64_t> {
 protected:
  void SetUp() override { UseVectorPathForTest(GetParam()); }
  void TearDown() override {
    UseVectorPathForTest(0);
    display_codec_kernels::UseAvx512BytesForTest(true);
  }
};

INSTANTIATE_TEST_SUITE_P(EveryPath, DisplayCodecTest, ::testing::ValuesIn(RunnableVectorPaths()),
                         [](const ::testing::TestParamInfo<std::int64_t>& info) {
                           return std::string(VectorPathName(info.param));
                         });

TEST_P(DisplayCodecTest, BytesShowAsTheirCharacters) {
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

TEST_P(DisplayCodecTest, EveryByteStringSurvivesTheRoundTrip) {
  std::string bytes = AllBytes() + "\r\n\r\r\n\n\r" + AllBytes() + "\r";
  EXPECT_EQ(DisplayToBytes(BytesToDisplay(bytes)), bytes);
}

TEST_P(DisplayCodecTest, EveryLineBreakBecomesCrLf) {
  EXPECT_EQ(DisplayToBytes("a\nb\r\nc\rd\r"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(DisplayToBytes("\r\r\n\n"), "\r\n\r\n\r\n");
}

TEST_P(DisplayCodecTest, CharactersOutsideTheCodePageAreRefusedByPosition) {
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

TEST_P(DisplayCodecTest, MalformedUtf8IsRefused) {
  for (std::string text : {"\xC3", "a\xFF", "\xC0\xAF", "\xED\xA0\x80", "\x80"}) {
    EXPECT_THROW(DisplayToBytes(text), TextEncodingError) << text;
  }
}

// Fed in two pieces split at every place, the bytes give their text and the text its bytes.
void ExpectEverySplitGivesTheSame(const std::string& bytes) {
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

TEST_P(DisplayCodecTest, PiecesMayBreakAnywhere) {
  ExpectEverySplitGivesTheSame("x\r\ny\r\xE9\x80\r");
}

// The codec works through long texts a block at a time where the processor allows it, and byte
// by byte elsewhere: every case must come out the same wherever it falls in a long text, whatever
// comes before it, across the ends of the blocks.
struct Padding {
  std::string bytes, text;
};

// Characters past ASCII: two-byte, three-byte, and a control picture.
Padding PastAscii(std::size_t length) {
  Padding padding;
  for (std::size_t k = 0; k < length; ++k) {
    padding.bytes += "\xE9\x80\x01"[k % 3];
    padding.text += k % 3 == 0 ? "\u00E9" : k % 3 == 1 ? "\u20AC" : "\u2401";
  }
  return padding;
}

std::vector<Padding> Paddings() {
  std::vector<Padding> paddings;
  for (std::size_t length : {0u, 1u, 2u, 31u, 61u, 62u, 63u, 64u, 65u, 127u, 128u, 190u}) {
    paddings.push_back({std::string(length, 'x'), std::string(length, 'x')});
    paddings.push_back(PastAscii(length));
  }
  return paddings;
}

TEST_P(DisplayCodecTest, LongTextsShowEveryByteWhereverItFalls) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"\r\n", "\n"},
      {"\r", "\u240D"},
      {"\n", "\u240A"},
      {"\r\r\n\n", "\u240D\n\u240A"},
      {"\t\x7F\x1F", "\t\u2421\u241F"},
      {"\x80\x81\x8A\x8C\x8D\x8E\x99\x9F", "\u20AC\u0081\u0160\u0152\u008D\u017D\u2122\u0178"},
      {"\x83\x88\x98\x9C\x9E\x96\x97\x85", "\u0192\u02C6\u02DC\u0153\u017E\u2013\u2014\u2026"},
      {"\xA0\xC0\xFF~ ", "\u00A0\u00C0\u00FF~ "},
  };
  // After the case: nothing, ASCII, or characters past ASCII (which the vector code shows
  // otherwise than ASCII).
  const std::vector<Padding> afters = {
      Padding{}, {std::string(70, 'y'), std::string(70, 'y')}, PastAscii(70)};
  for (const Padding& before : Paddings()) {
    for (const auto& c : cases) {
      for (const Padding& after : afters) {
        const std::string bytes = before.bytes + c.bytes + after.bytes;
        const std::string text = before.text + c.text + after.text;
        EXPECT_EQ(BytesToDisplay(bytes), text) << before.bytes.size() << " " << c.text;
        if (c.bytes != "\r\r\n\n") {
          EXPECT_EQ(DisplayToBytes(text), bytes) << before.bytes.size() << " " << c.text;
        }
      }
    }
  }
}

TEST_P(DisplayCodecTest, LongTextsReadEveryCharacterWhereverItFalls) {
  // Display characters and line breaks to bytes: each line break to CR LF, a CR LF pair to one.
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"\n", "\r\n"},
      {"\r", "\r\n"},
      {"\r\n", "\r\n"},
      {"\n\r\r\n\n", "\r\n\r\n\r\n\r\n"},
      {"\u00E9\u00FF\u0080\u009F\u00A0", "\xE9\xFF\x80\x9F\xA0"},
      {"\u20AC\u2122\u0160\u0152\u0192\u02C6\u02DC", "\x80\x99\x8A\x8C\x83\x88\x98"},
      {"\u2400\u241F\u2421\t\x01", std::string("\0\x1F\x7F\t\x01", 5)},
  };
  for (const Padding& before : Paddings()) {
    for (const auto& c : cases) {
      const std::string text = before.text + c.text + std::string(66, 'z');
      EXPECT_EQ(DisplayToBytes(text), before.bytes + c.bytes + std::string(66, 'z'))
          << before.text.size() << " " << c.bytes;
    }
  }
}

TEST_P(DisplayCodecTest, LongTextsReportTheFirstErrorByItsPosition) {
  struct Case {
    std::string text;
    std::string message;  // with N for the 1-based position of the case's first byte or character
  } cases[] = {
      {"\u0416", "The character \"\u0416\" (U+0416) at position N cannot be written"},
      {"\u0100", "(U+0100) at position N"},
      {"\u2420", "(U+2420) at position N"},
      {"\u2023", "(U+2023) at position N"},
      {"\u3042", "(U+3042) at position N"},
      {"\U0001F600", "(U+1F600) at position N"},
      // A wrong byte is the first that no character can go on with, as the message check of
      // UTF-8 text names it.
      {"\xC0\xAF", "not valid UTF-8 at byte N"},
      {"\xF5\x80", "not valid UTF-8 at byte N"},
      {"\xE0\x80\xAF", "not valid UTF-8 at byte N+1"},
      {"\xED\xA0\x80", "not valid UTF-8 at byte N+1"},
      {"\xF4\x90\x80\x80", "not valid UTF-8 at byte N+1"},
      {"\xE2\x82w", "not valid UTF-8 at byte N+2"},
      {"\xE2\x82\xAC\x80", "not valid UTF-8 at byte N+3"},
      {"\x80", "not valid UTF-8 at byte N"},
      {"\xFF", "not valid UTF-8 at byte N"},
      {"a\xC3", "ends inside a UTF-8 character at byte N+1"},
  };
  for (const Padding& before : Paddings()) {
    // Characters before the case and bytes before it differ where the padding is not ASCII.
    std::size_t chars = 0;
    for (char b : before.text) chars += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    for (const auto& c : cases) {
      for (const std::string& after : {std::string(), std::string(80, 'w') + "\u0416"}) {
        const bool ends_inside = c.message.find("ends inside") != std::string::npos;
        if (ends_inside && !after.empty()) continue;
        std::string expected = c.message;
        const std::size_t n = expected.find('N');
        const bool by_byte = expected.find("at byte") != std::string::npos;
        std::size_t at = (by_byte ? before.text.size() : chars) + 1;
        if (expected.compare(n, 2, "N+") == 0) {
          at += expected[n + 2] - '0';
          expected.replace(n, 3, std::to_string(at));
        } else {
          expected.replace(n, 1, std::to_string(at));
        }
        try {
          DisplayToBytes(before.text + c.text + after);
          ADD_FAILURE() << "accepted " << c.text << " after " << before.text.size();
        } catch (const TextEncodingError& e) {
          EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
              << e.what() << " / " << expected;
        }
      }
    }
  }
}

// The result of reading a text, or the message it is refused with.
std::string ReadOrRefusal(const std::string& text) {
  try {
    return DisplayToBytes(text);
  } catch (const TextEncodingError& e) {
    return std::string("refused: ") + e.what();
  }
}

// The same, with the decoder only checking the text: whether it is taken, or the same refusal.
std::string CheckedOrRefusal(const std::string& text) {
  DisplayDecoder decoder;
  decoder.CheckOnly();
  std::string scratch(DisplayDecoder::Room(text.size()), '\0');
  std::string none;
  try {
    decoder.Feed(text, scratch.data());
    decoder.Finish(none);
    return "taken";
  } catch (const TextEncodingError& e) {
    return std::string("refused: ") + e.what();
  }
}

// Random mixtures of everything the vector code handles or hands on: printable and other bytes
// and line breaks one way, and the other way every kind of character the code page carries,
// characters it does not, and malformed UTF-8, each with the others around it at every offset.
// Every path gives what the byte-by-byte code gives, refusals included, and only checking takes
// and refuses the same texts.
TEST_P(DisplayCodecTest, EveryPathAgreesWithTheByteByByteCode) {
  const std::vector<std::string> pieces = {
      "a",      "Z",      " ",      "~",          "\n",       "\r",        "\r\n",   "\t",
      "\x01",   "\x7F",   "\u00E9", "\u00FF",     "\u00A0",   "\u0081",    "\u20AC", "\u2122",
      "\u0160", "\u0192", "\u02DC", "\u2026",     "\u2400",   "\u241F",    "\u2421", "\u0416",
      "\u2420", "\u2023", "\u0100", "\U0001F600", "\xC0\xAF", "\xE2\x82w", "\x80",   "\xFF"};
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    // Bytes: random, with runs of printable ASCII and of CR and LF.
    std::string bytes = testing::RandomBytes(16 + random() % 200, seed);
    for (char& b : bytes) {
      const unsigned roll = random() % 8;
      if (roll < 3) b = static_cast<char>(0x20 + random() % 95);
      if (roll == 3) b = "\r\n"[random() % 2];
    }
    // Text: pieces, mostly ones the code page carries; a refusal at most now and then.
    std::string text;
    const std::size_t count = 8 + random() % 120;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t limit = random() % 16 == 0 ? pieces.size() : 21;
      text += pieces[random() % limit];
    }
    UseVectorPathForTest(RunnableVectorPaths().back());  // no vectors
    const std::string shown = BytesToDisplay(bytes), read = ReadOrRefusal(text);
    const std::string checked = read.starts_with("refused: ") ? read : "taken";
    UseVectorPathForTest(GetParam());
    // On the AVX-512 path, both its own code and the AVX2 code, which processors without
    // AVX-512's byte instructions take.
    for (const bool avx512_bytes : {true, false}) {
      display_codec_kernels::UseAvx512BytesForTest(avx512_bytes);
      EXPECT_EQ(BytesToDisplay(bytes), shown) << "seed " << seed << " " << avx512_bytes;
      EXPECT_EQ(ReadOrRefusal(text), read) << "seed " << seed << " " << avx512_bytes;
      EXPECT_EQ(CheckedOrRefusal(text), checked) << "seed " << seed << " " << avx512_bytes;
      EXPECT_EQ(DisplayToBytes(shown), bytes) << "seed " << seed << " " << avx512_bytes;
    }
  }
}

// Long texts that go from one kind of bytes to another, as mail and scrambled bytes do: stretches
// of printable ASCII, of mail (words, letters past ASCII, a CR LF pair or a lone CR or LF ending
// each line) and of scrambled bytes (any byte, hardly ever a pair), each long enough for the
// vector code to settle into its way for that kind (up to 2 KiB) and cut at any byte. Every path
// shows them, and reads their display text back, as the byte-by-byte code does.
TEST_P(DisplayCodecTest, LongMixturesAgreeWithTheByteByByteCode) {
  const std::vector<std::string> words = {
      "the", "of", "caf\xE9", "gr\xFC\xDF", "20\x80", "\x93quoted\x94", "\x85", "na\xEFve", "word"};
  const std::vector<std::string> line_ends = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::string bytes;
    for (int stretch = 0; stretch < 6; ++stretch) {
      const std::size_t length = random() % 2048;
      const std::size_t end = bytes.size() + length;
      switch (random() % 3) {
        case 0:
          while (bytes.size() < end) bytes += static_cast<char>(0x20 + random() % 95);
          break;
        case 1:
          while (bytes.size() < end) {
            const std::size_t line_end = bytes.size() + 8 + random() % 60;
            while (bytes.size() < line_end) bytes += words[random() % words.size()] + ' ';
            bytes += line_ends[random() % line_ends.size()];
          }
          break;
        default:
          bytes += testing::RandomBytes(length, seed * 10 + stretch);
      }
    }
    UseVectorPathForTest(RunnableVectorPaths().back());  // no vectors
    const std::string shown = BytesToDisplay(bytes);
    UseVectorPathForTest(GetParam());
    for (const bool avx512_bytes : {true, false}) {
      display_codec_kernels::UseAvx512BytesForTest(avx512_bytes);
      EXPECT_EQ(BytesToDisplay(bytes), shown) << "seed " << seed << " " << avx512_bytes;
      EXPECT_EQ(DisplayToBytes(shown), bytes) << "seed " << seed << " " << avx512_bytes;
    }
  }
}

TEST_P(DisplayCodecTest, LongPiecesMayBreakAnywhere) {
  std::string bytes;
  for (int k = 0; k < 200; ++k) bytes += "ab\r\n\xE9\r\x80\x01\x9F\n"[k % 11];
  bytes += '\r';
  ExpectEverySplitGivesTheSame(bytes);
}

TEST_P(DisplayCodecTest, BuffersOfTheRoomAskedForAreEnoughAndKept) {
  // The longest text for its bytes (three bytes each, a CR held back between pieces) and the
  // longest bytes for their text (each line break two), written into exactly the room asked
  // for: what follows the room stays as it was.
  const std::string controls = std::string(150, '\x01') + "\r";
  const std::string breaks(150, '\n');
  constexpr char kGuard = '#';
  for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 150u}) {
    DisplayEncoder encoder;
    const std::string piece = controls.substr(controls.size() - 1) + controls.substr(0, length);
    std::vector<char> room(DisplayEncoder::Room(piece.size()) + 64, kGuard);
    encoder.Feed("\r", room.data());  // holds a CR back
    char* end = encoder.Feed(piece, room.data());
    // The held-back CR, then the piece's CR, which no LF follows, and the controls.
    std::string expected = "\u240D";
    if (length > 0) expected += "\u240D" + BytesToDisplay(controls.substr(0, length));
    EXPECT_EQ(std::string(room.data(), end), expected) << length;
    for (std::size_t k = DisplayEncoder::Room(piece.size()); k < room.size(); ++k) {
      ASSERT_EQ(room[k], kGuard) << length;
    }

    DisplayDecoder decoder;
    const std::string text = breaks.substr(0, length);
    std::vector<char> bytes(DisplayDecoder::Room(text.size()) + 64, kGuard);
    end = decoder.Feed(text, bytes.data());
    EXPECT_EQ(std::string(bytes.data(), end), DisplayToBytes(text)) << length;
    for (std::size_t k = DisplayDecoder::Room(text.size()); k < bytes.size(); ++k) {
      ASSERT_EQ(bytes[k], kGuard) << length;
    }
  }
}

TEST_P(DisplayCodecTest, RefusedTextLeavesTheOutputAsItWas) {
  for (const std::string& text : {std::string("ab\u0416"), std::string(100, 'a') + "\xFF",
                                  std::string(100, 'a') + "\u0416" + std::string(100, 'b')}) {
    DisplayDecoder decoder;
    std::string out = "kept";
    EXPECT_THROW(decoder.Feed(text, out), TextEncodingError);
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
}  // namespace quillnet
