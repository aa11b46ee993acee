/*
 * Checks the text form that carries arbitrary bytes through mail: a begin line, base64 lines, a
 * CRC-24 line, an optional second check line and an end line. The checksum is compared with a
 * reference implementation on each vector path, then the writer with the exact text it should
 * give. Written blocks are next mangled, damaged or cut into pieces and handed to the reader. It
 * has three outcomes, which the tests keep apart: the bytes, no block found, or MailSafeDamaged
 * with a reason.
 */
#include "core/mail_safe/mail_safe.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/vector/vector_target.h"
#include "support/mail_manglings.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::AllBytes;
using testing::Flowed;
using testing::InAnEmail;
using testing::Lines;
using testing::Mangling;
using testing::Manglings;
using testing::Prefixed;
using testing::RandomBytes;
using testing::ReferenceBase64;
using testing::ReferenceCrc24;
using testing::Replace;

using mail_safe_format::kLineBytes;
using mail_safe_format::kLineCharacters;
using mail_safe_format::kLineWithBreak;

// Both constants include the line break, so kBegin.size() is also the offset of the first data
// character in a written block.
constexpr std::string_view kBegin = "-----BEGIN QUILLNET MESSAGE-----\n";
constexpr std::string_view kEnd = "-----END QUILLNET MESSAGE-----\n";

struct Message {
  const char* what;
  std::string bytes;
};

// One, two and three bytes leave base64 with two, one and no padding characters. "\xFB" becomes
// "+w==" and "\xFF\xFE" becomes "//4=", so both characters of the alphabet that are neither
// letters nor digits occur too. The list is built once, on the first call.
const std::vector<Message>& Messages() {
  static const std::vector<Message> messages = {
      {"empty", ""},
      {"one byte", "\xFB"},
      {"two bytes", "\xFF\xFE"},
      {"three bytes", "abc"},
      {"four bytes", "\0\0\0\x01"},
      {"ASCII", "Meet at noon by the old mill. Bring the map."},
      {"every byte value", AllBytes()},
      {"long", RandomBytes(10000, 7)},
  };
  return messages;
}

// The checksum on each vector path the processor can run, the code without vectors included:
// whole blocks of 16 bytes go by carry-less multiplication where a path has it, four lanes at a
// time from 128 bytes on, and the rest by the tables.
class MailSafeChecksumTest : public ::testing::TestWithParam<std::int64_t> {
 protected:
  // The path is chosen before each test body, and TearDown runs even after a failed expectation,
  // so the choice for one case does not stay in force for the tests that follow.
  void SetUp() override { UseVectorPathForTest(GetParam()); }
  void TearDown() override { UseVectorPathForTest(0); }
};

// The last argument names the instances after their paths, so a failure shows which path
// disagreed. GoogleTest requires these names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryPath, MailSafeChecksumTest,
                         ::testing::ValuesIn(RunnableVectorPaths()),
                         [](const ::testing::TestParamInfo<std::int64_t>& info) {
                           return std::string(VectorPathName(info.param));
                         });

TEST_P(MailSafeChecksumTest, Crc24IsTheOpenPgpChecksum) {
  EXPECT_EQ(Crc24("123456789"), 0x21CF02u);
  // With no input the register keeps its start value, so this pins the initial value by itself.
  EXPECT_EQ(Crc24(""), 0xB704CEu);
  const std::string bytes = AllBytes() + RandomBytes(1000, 3);
  // These runs all reach the end of the buffer and differ in where they start, which moves the
  // data against any 16-byte boundary.
  for (std::size_t n = 0; n < 40; ++n) {
    EXPECT_EQ(Crc24(std::string_view(bytes).substr(n)), ReferenceCrc24(bytes.substr(n))) << n;
  }
  // Every length around the blocks of 16, the shortest run taken in blocks and the four lanes
  // with every tail after them, from even and odd places; and runs continued from a register
  // that is not the start.
  for (const std::size_t at : {0, 1, 3, 8, 15}) {
    for (std::size_t n = 0; n <= 300; ++n) {
      const std::string_view head = std::string_view(bytes).substr(at, n);
      EXPECT_EQ(Crc24(head), ReferenceCrc24(head)) << "from " << at << ", " << n << " bytes";
    }
  }
  // The second argument is the register left by the bytes before, so a checksum over n bytes
  // continued over 77 more must equal one over all n + 77. A path that handled its start value
  // wrongly would pass the tests above and fail here.
  for (std::size_t n = 0; n < 200; ++n) {
    const std::string_view head = std::string_view(bytes).substr(3, n);
    EXPECT_EQ(Crc24(std::string_view(bytes).substr(3 + n, 77), Crc24(head)),
              ReferenceCrc24(bytes.substr(3, n + 77)))
        << n;
  }
  // A split at 17 bytes puts the join one byte past a whole block of 16.
  EXPECT_EQ(Crc24(std::string_view(bytes).substr(17), Crc24(std::string_view(bytes).substr(0, 17))),
            ReferenceCrc24(bytes));
}

TEST_P(MailSafeChecksumTest, LongRunsAgreeWithTheBitByBitChecksum) {
  // Past 64 KiB: the four lanes' loop many times over, then every number of blocks of 16 left
  // for one lane (0 to 3) and of bytes left for the tables (0, 1, 15).
  const std::string bytes = RandomBytes((1 << 17) + 64, 11);
  struct Case {
    std::size_t at, size;
  };
  // Offset plus size must stay within the 131136 bytes made above; the tightest case, 63 + 131071,
  // ends two bytes before the end. As an example of the remainders, 65536 + 33 leaves two blocks
  // of 16 and one byte after the four lanes.
  const Case cases[] = {
      {0, 1 << 16},        {1, (1 << 16) + 1},  {7, (1 << 16) + 15},
      {0, (1 << 16) + 16}, {3, (1 << 16) + 33}, {5, (1 << 16) + 63},
      {0, (1 << 17) + 48}, {63, (1 << 17) - 1}, {9, 100'003},
  };
  for (const Case& c : cases) {
    const std::string_view run = std::string_view(bytes).substr(c.at, c.size);
    const std::uint32_t expected = ReferenceCrc24(run);
    EXPECT_EQ(Crc24(run), expected) << "from " << c.at << ", " << c.size << " bytes";
    // The same run in two pieces, the first of an odd length, continued from its register.
    const std::size_t split = c.size / 3 | 1;
    // Division binds tighter than |, so a run of 65552 bytes splits at 21850 | 1 = 21851. The
    // second piece therefore starts inside a block of 16.
    EXPECT_EQ(Crc24(run.substr(split), Crc24(run.substr(0, split))), expected)
        << "from " << c.at << ", " << c.size << " bytes in two pieces";
  }
}

TEST(MailSafeTest, WrittenFormIsTheDocumentedOne) {
  EXPECT_EQ(WriteMailSafe("123456789"),
            std::string(kBegin) + "MTIzNDU2Nzg5\n=Ic8C\n" + std::string(kEnd));
  // An empty message has no data line at all. Its checksum line is the start value B7 04 CE in
  // base64, "twTO".
  EXPECT_EQ(WriteMailSafe(""), std::string(kBegin) + "=twTO\n" + std::string(kEnd));
  EXPECT_EQ(WriteMailSafe("abcde"), std::string(kBegin) + "YWJjZGU=\n=10k8\n" + std::string(kEnd));
  for (const Message& m : Messages()) {
    const std::string text = WriteMailSafe(m.bytes);
    std::vector<std::string> lines = Lines(text);
    // Begin, checksum and end line are the least a block can have. The assertion stops the test
    // here because the indexing from the end below relies on it.
    ASSERT_GE(lines.size(), 3u) << m.what;
    EXPECT_EQ(lines.front() + "\n", kBegin) << m.what;
    EXPECT_EQ(lines.back() + "\n", kEnd) << m.what;
    const std::uint32_t crc = ReferenceCrc24(m.bytes);
    // The 24 bits go out with the highest byte first; each cast keeps the low eight bits of the
    // shifted value. Three bytes make exactly four base64 characters, so the checksum line has no
    // padding.
    const char crc_bytes[3] = {static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
                               static_cast<char>(crc)};
    EXPECT_EQ(lines[lines.size() - 2], "=" + ReferenceBase64(std::string_view(crc_bytes, 3)))
        << m.what;
    std::string body;
    for (std::size_t k = 1; k + 2 < lines.size(); ++k) {
      if (k + 3 < lines.size()) {
        EXPECT_EQ(lines[k].size(), kLineCharacters) << m.what << " line " << k;
      } else {
        EXPECT_LE(lines[k].size(), kLineCharacters) << m.what;
        EXPECT_GT(lines[k].size(), 0u) << m.what;
      }
      body += lines[k];
    }
    EXPECT_EQ(body, ReferenceBase64(m.bytes)) << m.what;
    EXPECT_EQ(text.back(), '\n');
    // Holds whether char is signed or not: a byte from 0x80 up is either negative or above 0x7F,
    // and fails both ways.
    for (char c : text) EXPECT_TRUE(c > 0 && c < 0x7F) << m.what;
  }
}

#ifndef QUILLNET_MAIL_SAFE_LINE_BYTES
// The expected text is spelled out for 48 bytes a line, so the test is compiled only where the
// line size is not set from outside. The 256 bytes make five full lines and 16 bytes over, which
// become 24 characters ending in "==".
TEST(MailSafeTest, BlocksAreWrittenAsBeforeInLinesOfSixtyFourCharacters) {
  // Every byte value: five full lines and a padded one, as earlier builds wrote them.
  EXPECT_EQ(WriteMailSafe(AllBytes()),
            std::string(kBegin) +
                "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\n"
                "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f\n"
                "YGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6P\n"
                "kJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/\n"
                "wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v\n"
                "8PHy8/T19vf4+fr7/P3+/w==\n"
                "=W700\n" +
                std::string(kEnd));
}
#endif

TEST(MailSafeTest, TheMessageCheckIsASecondChecksumLineThatReadersGiveBack) {
  // The scrambled bytes "abcde", with the check of message bytes "12345"; the checksum covers
  // the scrambled bytes and the check's three bytes.
  auto line_of = [](std::uint32_t crc) {
    const char crc_bytes[3] = {static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
                               static_cast<char>(crc)};
    return "=" + ReferenceBase64(std::string_view(crc_bytes, 3)) + "\n";
  };
  const std::uint32_t check = ReferenceCrc24("12345");
  // The braces make a string of exactly three characters, so a zero byte in the check would not
  // end it early.
  const std::string check_bytes = {static_cast<char>(check >> 16), static_cast<char>(check >> 8),
                                   static_cast<char>(check)};
  // The checksum runs over eight bytes, five scrambled ones and then the three of the check, which
  // ties the check line to this block.
  const std::string checksum_line = line_of(ReferenceCrc24("abcde" + check_bytes));
  const std::string check_line = line_of(check);
  const std::string written = WriteMailSafe("abcde", check);
  EXPECT_EQ(written,
            std::string(kBegin) + "YWJjZGU=\n" + checksum_line + check_line + std::string(kEnd));
  for (const Mangling& mangling : Manglings()) {
    SCOPED_TRACE(mangling.what);
    MailSafeReader reader;
    std::string bytes;
    reader.Feed(mangling.apply(written), bytes);
    ASSERT_TRUE(reader.Finish());
    EXPECT_EQ(bytes, "abcde");
    // The check is asked for after Finish, once the whole block has been taken in.
    EXPECT_EQ(reader.message_check(), check);
  }
  // Blocks of earlier builds: no check line, the checksum of the scrambled bytes alone.
  MailSafeReader without;
  std::string bytes;
  without.Feed(WriteMailSafe("abcde"), bytes);
  ASSERT_TRUE(without.Finish());
  EXPECT_EQ(without.message_check(), std::nullopt);
  // The check line is part of the form: changed, it is damage like any other line, never taken
  // for the check of another message.
  const std::string body = std::string(kBegin) + "YWJjZGU=\n" + checksum_line;
  // With check ^ 1 the line is still well formed and only the checksum over it can tell. "=abc" is
  // one character short of the four that 24 bits need. In the last case the check line is gone,
  // but the checksum still counts its three bytes and so cannot match.
  for (const auto& [text, says] : {
           std::pair{body + line_of(check ^ 1) + std::string(kEnd), "checksum does not match"},
           std::pair{body + "=abc\n" + std::string(kEnd), "check line was changed"},
           std::pair{body + check_line + check_line + std::string(kEnd),
                     "checksum line was changed"},
           std::pair{body + "=ab*c\n" + std::string(kEnd), "check line was changed"},
           std::pair{body + check_line, "last line is missing"},
           std::pair{body + std::string(kEnd), "checksum does not match"},
       }) {
    SCOPED_TRACE(text);
    try {
      (void)ReadMailSafe(text);
      ADD_FAILURE() << "read";
    } catch (const MailSafeDamaged& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

TEST(MailSafeTest, EveryMessageSurvivesWhatMailProgramsDo) {
  for (const Message& m : Messages()) {
    const std::string written = WriteMailSafe(m.bytes);
    for (const Mangling& mangling : Manglings()) {
      const std::string received = mangling.apply(written);
      std::optional<std::string> read;
      try {
        read = ReadMailSafe(received);
      } catch (const MailSafeDamaged& e) {
        ADD_FAILURE() << m.what << ", " << mangling.what << ": " << e.what() << "\n" << received;
        // After a refusal there is nothing to compare; the other manglings are still tried.
        continue;
      }
      // An empty optional means that no block was recognised, which is a different failure from
      // damage and must be ruled out before the value is read.
      ASSERT_TRUE(read.has_value()) << m.what << ", " << mangling.what;
      EXPECT_EQ(*read, m.bytes) << m.what << ", " << mangling.what << "\n" << received;
    }
  }
}

TEST(MailSafeTest, TextWithoutABlockIsNotMailSafe) {
  // Only complete begin words open a block. One letter short, a break inside the name, a comma
  // between the words or the end words alone leave the text as one without a block, so the result
  // is nullopt and not an exception.
  const std::string_view texts[] = {
      "",
      "Meet at noon",
      "BEGIN",
      "BEGIN QUILL NET MESSAGE",
      "BEGIN QUILLNE",
      "the letters of the name apart are not BEGIN Q U I L L N E T",
      "BEGIN, QUILLNET",
      "\u2400\u20AC scrambled display text \xC3\xA9 END QUILLNET MESSAGE",
      "-----BEGIN PGP MESSAGE-----\nabc\n-----END PGP MESSAGE-----\n",
  };
  for (std::string_view text : texts) {
    EXPECT_EQ(ReadMailSafe(text), std::nullopt) << text;
  }
}

TEST(MailSafeTest, BeginWordsMayBeSplitBySeparators) {
  const std::string block = WriteMailSafe("abc");
  // The body starts right behind the name in the begin line, with " MESSAGE-----", so each variant
  // below replaces just the two words before it.
  const std::string body = block.substr(block.find("QUILLNET") + 8);
  // Spaces, line breaks, quote marks and bars may stand between the words, or nothing at all. The
  // later variants need a search that starts again correctly: in "BEGIN QUILBEGIN QUILLNET" the
  // letter that breaks off the name is itself the B of the next BEGIN.
  for (std::string_view begin : {"BEGIN\u00A0QUILLNET", "BEGIN\n> QUILLNET", "BEGIN|>\tQUILLNET",
                                 "BEGINQUILLNET", "xBEGIN QUILLNET", "BEGIN BEGIN QUILLNET",
                                 "BEGIN QUILBEGIN QUILLNET", "BEGIN\xC3\xA9 BEGIN QUILLNET"}) {
    EXPECT_EQ(ReadMailSafe(std::string(begin) + body), "abc") << begin;
  }
}

TEST(MailSafeTest, TheFirstWholeBlockIsRead) {
  const std::string first = WriteMailSafe("new message"), second = WriteMailSafe("old message");
  EXPECT_EQ(ReadMailSafe(first + second), "new message");
  // A reply often quotes an older message below the new one. Reading ends with the first whole
  // block, so neither the text before it nor the quoted block behind it gets into the result.
  EXPECT_EQ(
      ReadMailSafe("My answer:\n" + first + "\nOn Sunday you wrote:\n" + Prefixed(second, "> ")),
      "new message");
  // With every line break turned into a space, the reader has to find the parts of the block
  // without relying on lines.
  EXPECT_EQ(ReadMailSafe(Replace(first + second, "\n", " ")), "new message");
}

TEST(MailSafeTest, DamageIsRefusedSayingWhatChanged) {
  const std::string long_text = WriteMailSafe(RandomBytes(1000, 11));
  const std::string short_text = WriteMailSafe("abcde");  // YWJjZGU=
  // Takes the text by value, so each case damages a copy of its own and the shared originals stay
  // whole.
  auto changed_at = [](std::string text, std::size_t at, char c) {
    text[at] = c;
    return text;
  };
  const std::size_t data = kBegin.size();
  // The last "=" in the block starts the checksum line. The padding of the data also uses "=", but
  // it stands earlier, and neither the checksum's four characters nor the end line contains one.
  const std::size_t checksum = long_text.rfind('=');
  const std::string short_checksum_line = short_text.substr(short_text.rfind('='), 5);
  // Replacement characters are picked to differ from the one in place, as a case that changed
  // nothing would read well. A dropped line leaves valid base64, so only the checksum shows it.
  // Spare padding bits are the reverse: "YQ==" and "YR==" both decode to "a" when those bits are
  // ignored, so the checksum would match and the reader has to look at the bits themselves.
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"a base64 character changed",
       changed_at(long_text, data + 70, long_text[data + 70] == 'A' ? 'B' : 'A'),
       "checksum does not match"},
      {"a line dropped",
       long_text.substr(0, data + kLineWithBreak) + long_text.substr(data + 2 * kLineWithBreak),
       "checksum does not match"},
      {"a character dropped", long_text.substr(0, data + 5) + long_text.substr(data + 6),
       "changed on its way"},
      {"the checksum changed",
       changed_at(long_text, checksum + 2, long_text[checksum + 2] == 'A' ? 'B' : 'A'),
       "checksum does not match"},
      {"the end cut off", long_text.substr(0, long_text.find("-----END")), "last line is missing"},
      {"cut off in the middle", long_text.substr(0, 500), "cut off"},
      {"the checksum line missing",
       long_text.substr(0, checksum) + long_text.substr(long_text.find("-----END")),
       "checksum line is missing"},
      {"a foreign character inside", Replace(long_text, "\n", "\n*"), "\"*\" (U+002A)"},
      {"an accented letter inside",
       long_text.substr(0, data + 10) + "\u00E9" + long_text.substr(data + 10),
       "\"\u00E9\" (U+00E9)"},
      {"bytes that are not UTF-8 inside",
       long_text.substr(0, data + 10) + "\xFF" + long_text.substr(data + 10), "not UTF-8"},
      {"a second BEGIN without an end before it", long_text.substr(0, checksum) + short_text,
       "checksum line is missing"},
      {"a second BEGIN in the middle of a line", long_text.substr(0, data + 6) + short_text,
       "part of its text is missing"},
      {"the begin line changed", Replace(short_text, "MESSAGE-----\nYW", "MASSAGE-----\nYW"),
       "first line was changed"},
      {"the end line changed", Replace(short_text, "-----END", "-----ENT"),
       "last line was changed"},
      {"a stray = inside", Replace(short_text, "YWJj", "YW=Jj"), "\"=\" out of place"},
      {"padding bits that a writer leaves 0, one byte", Replace(WriteMailSafe("a"), "YQ==", "YR=="),
       "before the checksum were changed"},
      {"padding bits that a writer leaves 0", Replace(short_text, "ZGU=", "ZGV="),
       "before the checksum were changed"},
      {"one padding = of two", Replace(WriteMailSafe("a"), "YQ==", "YQ="), "changed on its way"},
      {"a checksum that is too short",
       Replace(short_text, short_checksum_line, short_checksum_line.substr(0, 4)),
       "checksum line was changed"},
  };
  for (const Case& c : cases) {
    try {
      const auto read = ReadMailSafe(c.text);
      ADD_FAILURE() << c.what << ": read " << (read ? "a block" : "no block") << "\n" << c.text;
    } catch (const MailSafeDamaged& e) {
      // The opening words are the same for each kind of damage; the second expectation checks the
      // part that names what changed.
      EXPECT_NE(std::string(e.what()).find("The scrambled message was changed on its way: "),
                std::string::npos)
          << c.what;
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(MailSafeTest, StreamingAgreesWithWholeTextsForEveryPieceSize) {
  const std::string bytes = AllBytes() + RandomBytes(200, 5);
  const std::string written = WriteMailSafe(bytes);
  // The layers go on from the inside out: quote marks, reflowing, no-break spaces for spaces, then
  // the surrounding email. A no-break space takes two bytes in UTF-8, so small pieces also cut
  // through the middle of characters.
  const std::string received =
      InAnEmail(Replace(Flowed(Prefixed(written, "> "), 50), " ", "\u00A0"));
  // The whole text must read correctly first; otherwise a mismatch below would say nothing about
  // the cutting into pieces.
  ASSERT_EQ(ReadMailSafe(received), bytes);
  std::string damaged = received;
  // "AAEC" is the base64 of the bytes 0, 1, 2 that open the message, so the search finds the start
  // of the data and the accented letter lands inside the block.
  damaged.insert(received.find("AAEC") + 70, "\u00E9");
  ASSERT_THROW(ReadMailSafe(damaged), MailSafeDamaged) << damaged;
  for (std::size_t size = 1; size <= 100; ++size) {
    MailSafeWriter writer;
    std::string text;
    // Pieces that are not a multiple of three bytes end within a base64 group, so the writer has
    // to keep the remainder from one call to the next. The last piece may be shorter, as substr
    // stops at the end.
    for (std::size_t at = 0; at < bytes.size(); at += size) {
      writer.Feed(std::string_view(bytes).substr(at, size), text);
    }
    writer.Finish(text);
    EXPECT_EQ(text, written) << size;

    MailSafeReader reader;
    std::string read;
    for (std::size_t at = 0; at < received.size(); at += size) {
      reader.Feed(std::string_view(received).substr(at, size), read);
    }
    EXPECT_TRUE(reader.Finish()) << size;
    EXPECT_EQ(read, bytes) << size;

    MailSafeReader damaged_reader;
    // Feed and Finish stand in one statement because either may be the call that reports the
    // damage. `read` was compared before this, so what the damaged text adds to it does not
    // matter.
    EXPECT_THROW(
        {
          for (std::size_t at = 0; at < damaged.size(); at += size) {
            damaged_reader.Feed(std::string_view(damaged).substr(at, size), read);
          }
          damaged_reader.Finish();
        },
        MailSafeDamaged)
        << size;
  }
}

TEST(MailSafeTest, StreamingIntoCallerMemoryStaysInsideItsRoom) {
  const std::string bytes = RandomBytes(5000, 9);
  const std::string written = WriteMailSafe(bytes);
  // One to three bytes cut within base64 groups; the other sizes fall just below, on and just
  // above a line's worth of bytes, on a line of characters with and without its break, and across
  // many lines.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, kLineBytes - 1, kLineBytes, kLineBytes + 1,
        kLineCharacters, kLineWithBreak, std::size_t{1000}}) {
    MailSafeWriter writer;
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += size) {
      const std::string_view piece = std::string_view(bytes).substr(at, size);
      // Room is given only the size of the piece and knows nothing of the writer's state, so its
      // bound has to cover bytes held back from earlier calls as well. The buffer is made exactly
      // that large, with no slack that could hide a bound set too low.
      std::vector<char> room(MailSafeWriter::Room(piece.size()));
      char* end = writer.Feed(piece, room.data());
      // Feed returns the position behind its last character, and only the part up to there is
      // taken over.
      ASSERT_LE(end, room.data() + room.size());
      text.append(room.data(), end);
    }
    // Finish has no input to measure, so its bound is a constant: it must hold whatever data is
    // still held back together with the closing lines.
    std::vector<char> last(MailSafeWriter::kFinishRoom);
    text.append(last.data(), writer.Finish(last.data()));
    EXPECT_EQ(text, written);

    MailSafeReader reader;
    std::string read;
    for (std::size_t at = 0; at < written.size(); at += size) {
      const std::string_view piece = std::string_view(written).substr(at, size);
      std::vector<char> room(MailSafeReader::Room(piece.size()));
      char* end = reader.Feed(piece, room.data());
      ASSERT_LE(end, room.data() + room.size());
      read.append(room.data(), end);
    }
    // The reader's Finish is given no memory, so the last message bytes must already have come out
    // of a Feed call.
    EXPECT_TRUE(reader.Finish());
    EXPECT_EQ(read, bytes);
  }
}

}  // namespace
}  // namespace quillnet
