#include "core/vector/mail_safe_kernels.h"

#include <gtest/gtest.h>
#include <hwy/detect_targets.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "core/vector/vector_target.h"
#include "support/mail_manglings.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::JoinLines;
using testing::Lines;
using testing::RandomBytes;
using testing::ReferenceBase64;
using testing::ReferenceCrc24;

using mail_safe_format::kLineBytes;
using mail_safe_format::kLineWithBreak;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Runs `body` once on each vector path this processor runs, "none" among them, naming it in
// failures.
template <typename Body>
void OnEveryTarget(Body body) {
  const std::vector<std::int64_t> paths = RunnableVectorPaths();
  ASSERT_FALSE(paths.empty());
  for (const std::int64_t path : paths) {
    UseVectorPathForTest(path);
    SCOPED_TRACE(VectorPathName(path));
    // One lane at a time, the kernels leave the work to their callers.
    body(mail_safe_kernels::KernelTarget() == HWY_SCALAR);
  }
  UseVectorPathForTest(0);
}

TEST(MailSafeKernels, FindBeginningFindsTheFirstBeAnywhere) {
  OnEveryTarget([](bool) {
    constexpr std::size_t kSize = 150;  // past two vectors of the widest set
    auto find = [](const std::string& text) {
      return mail_safe_kernels::FindBeginning(reinterpret_cast<const unsigned char*>(text.data()),
                                              text.size());
    };
    EXPECT_EQ(find(""), 0u);
    EXPECT_EQ(find("BxBE"), 2u);
    for (std::size_t at = 0; at + 1 < kSize; ++at) {
      std::string text(kSize, 'E');  // an E everywhere, a B nowhere
      text[at] = 'B';
      ASSERT_EQ(find(text), at) << "BE at " << at;
      text[at + 1] = 'b';
      ASSERT_EQ(find(text), kSize) << "a B alone at " << at;
    }
    std::string text(kSize, 'x');
    text.back() = 'B';
    EXPECT_EQ(find(text), kSize - 1) << "a B at the end may begin BEGIN";
  });
}

TEST(MailSafeKernels, EncodeLinesAsTheReferenceWithoutReadingPastTheInput) {
  OnEveryTarget([](bool portable) {
    for (const std::size_t lines : {1, 2, 7, 64}) {
      // Exactly sized, so that a read past the last line shows under the address sanitizer.
      const std::string bytes = RandomBytes(kLineBytes * lines, static_cast<unsigned>(lines));
      std::vector<char> text(kLineWithBreak * lines, '?');
      const std::size_t done = mail_safe_kernels::EncodeLines(
          reinterpret_cast<const unsigned char*>(bytes.data()), lines, text.data());
      if (portable) {
        EXPECT_EQ(done, 0u);  // left to the caller's own code
        continue;
      }
      ASSERT_EQ(done, lines);
      for (std::size_t line = 0; line < lines; ++line) {
        EXPECT_EQ(
            std::string_view(text.data() + kLineWithBreak * line, kLineWithBreak),
            ReferenceBase64(std::string_view(bytes).substr(kLineBytes * line, kLineBytes)) + "\n")
            << "line " << line;
      }
    }
  });
}

// Decodes `text` and returns what was read and the bytes written.
std::pair<std::size_t, std::string> Decode(std::string_view text) {
  std::vector<char> out(text.size() + 8);
  std::size_t read = 99;
  char* end = mail_safe_kernels::DecodeRuns(reinterpret_cast<const unsigned char*>(text.data()),
                                            text.size(), read, out.data());
  return {read, std::string(out.data(), end)};
}

TEST(MailSafeKernels, DecodeRunsStopsBeforeTheRunHoldingAnyByteOutsideTheAlphabet) {
  OnEveryTarget([](bool portable) {
    // Eight runs of sixteen: past two vectors of the widest set, which decodes a whole vector at
    // once while it holds nothing but the alphabet.
    const std::string bytes = RandomBytes(96, 3);
    const std::string text = ReferenceBase64(bytes);
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (int b = 0; b < 256; ++b) {
        // A line feed between two runs is a line break (DecodeRunsTakesLineBreaksBetweenRuns).
        if (b == '\n' && at % 16 == 0 && at > 0) continue;
        std::string changed = text;
        changed[at] = static_cast<char>(b);
        const auto [read, decoded] = Decode(changed);
        if (portable) {
          ASSERT_EQ(read, 0u);
          continue;
        }
        const std::size_t runs = at / 16;  // the whole runs before the changed one
        if (kAlphabet.find(static_cast<char>(b)) == std::string_view::npos) {
          ASSERT_EQ(read, 16 * runs) << "byte " << b << " at " << at;
          ASSERT_EQ(decoded, bytes.substr(0, 12 * runs)) << "byte " << b << " at " << at;
        } else {
          ASSERT_EQ(read, text.size()) << "byte " << b << " at " << at;
          ASSERT_EQ(ReferenceBase64(decoded), changed) << "byte " << b << " at " << at;
        }
      }
    }
  });
}

TEST(MailSafeKernels, DecodeRunsTakesLineBreaksBetweenRuns) {
  // Two lines of four runs each, whatever length the writer gives its lines.
  const std::string bytes = RandomBytes(96, 4);
  const std::string a = ReferenceBase64(bytes.substr(0, 48));
  const std::string b = ReferenceBase64(bytes.substr(48));
  struct Case {
    const char* what;
    std::string text;
    std::size_t read;   // characters taken
    std::size_t bytes;  // bytes given for them
  };
  const Case cases[] = {
      {"LF line breaks", a + "\n" + b + "\n", 130, 96},
      {"CR LF line breaks", a + "\r\n" + b + "\r\n", 132, 96},
      {"a lone CR stops", a + "\r" + b, 64, 48},
      {"a break inside a run stops at the run before", a.substr(0, 20) + "\n" + a.substr(20), 16,
       12},
      {"a space stops", a + " " + b, 64, 48},
      {"the checksum's = stops", a + "\n=ABCD", 65, 48},
      {"fewer than sixteen characters are left", a.substr(0, 15), 0, 0},
  };
  OnEveryTarget([&](bool portable) {
    for (const Case& c : cases) {
      const auto [read, decoded] = Decode(c.text);
      EXPECT_EQ(read, portable ? 0 : c.read) << c.what;
      EXPECT_EQ(decoded, portable ? "" : bytes.substr(0, c.bytes)) << c.what;
    }
  });
}

TEST(MailSafeKernels, FoldCrc24TakesTheWholeBlocksWhereCarryLessMultiplicationIs) {
  const std::string bytes = RandomBytes(70'000, 13);
  OnEveryTarget([&](bool) {
    // The sets that have carry-less multiplication as an instruction.
    const std::int64_t target = mail_safe_kernels::KernelTarget();
    const bool folds = (target & (HWY_AVX3 | HWY_AVX2 | HWY_SSE4 | HWY_NEON)) != 0;
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
    for (const std::size_t n : {65'536, 65'551, 65'584, 69'999}) sizes.push_back(n);
    std::uint32_t crc = 0xB704CE;
    for (const std::size_t n : sizes) {
      const std::size_t at = n % 5;  // odd places too
      const auto* in = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      unsigned char folded[17];
      std::memset(folded, 0xA5, sizeof folded);
      const std::size_t taken = mail_safe_kernels::FoldCrc24(in, n, crc << 8, folded);
      const std::string_view left(reinterpret_cast<const char*>(folded), 16);
      if (!folds || n < 32) {
        EXPECT_EQ(taken, 0u) << n << " bytes";
        EXPECT_EQ(left, std::string(16, '\xA5')) << n << " bytes: wrote while taking nothing";
      } else {
        ASSERT_EQ(taken, n - n % 16) << n << " bytes";
        // The checksum register of the folded bytes from 0 is the one after the blocks taken.
        EXPECT_EQ(ReferenceCrc24(left, 0), ReferenceCrc24(bytes.substr(at, taken), crc))
            << n << " bytes from " << at;
      }
      EXPECT_EQ(folded[16], 0xA5) << n << " bytes: wrote past the 16 folded bytes";
      crc = ReferenceCrc24(std::string_view(bytes).substr(0, n % 97), crc);  // another start
    }
  });
}

TEST(MailSafeKernels, MailSafeFormIsTheSameOnEveryTarget) {
  const std::string bytes = RandomBytes(10'000, 5);
  std::string first_text;
  OnEveryTarget([&](bool) {
    const std::string text = WriteMailSafe(bytes);
    if (first_text.empty()) first_text = text;
    EXPECT_EQ(text, first_text);
    EXPECT_EQ(ReadMailSafe(first_text), bytes);
    EXPECT_EQ(ReadMailSafe(JoinLines(Lines(first_text), "\r\n")), bytes) << "CR LF line breaks";
  });
}

}  // namespace
}  // namespace quillnet
