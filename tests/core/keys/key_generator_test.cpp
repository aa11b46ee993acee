#include "core/keys/key_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::IsKey;

TEST(RandomSourceTest, DrawsFollowTheRecurrence) {
  // Recorded from the source: seed 1 steps to 134775814, whose draw below 600 is 18; the seed
  // wraps modulo 2^32.
  RandomSource random;
  random.Reseed(1);
  EXPECT_EQ(random.DrawBelow(600), 18u);
  EXPECT_EQ(random.seed(), 134775814u);
  random.Reseed(0xFFFFFFFFu);
  EXPECT_EQ(random.DrawBelow(2), 1u);
  EXPECT_EQ(random.seed(), 4160191484u);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(random.DrawBelow(7), 7u);
}

// Fixed seeds and the digit each gives, recorded once from the generator: a regression table.
// Every copy of the program makes its keys this way, so a change here changes every new key.
// `seed_after` is the seed once the pass is over, which tells that the whole run was drawn.
TEST(KeyGeneratorTest, FixedSeedsGiveTheRecordedDigits) {
  struct Case {
    std::uint32_t seed;
    int carried;  // the value carried from the digit before
    int digit;
    std::uint32_t seed_after;
  } cases[] = {
      // Seed 0 draws 0 below 600: no run, so the digit before is repeated.
      {0, 0, 0, 1},
      {0, 1, 1, 1},
      {1, 0, 0, 715103806},
      {1, 1, 0, 715103806},
      {2, 0, 1, 3778319855},
      {1000, 1, 0, 65325448},
      {123456, 0, 1, 4054999679},
      {45296789, 1, 0, 1703629826},
      {86399999, 0, 1, 3284246476},
      {0xFFFFFFFFu, 1, 0, 167790807},
  };
  for (const Case& c : cases) {
    RandomSource random;
    int carried = c.carried;
    EXPECT_EQ(GenerateDigit(random, c.seed, carried), c.digit) << c.seed;
    EXPECT_EQ(carried, c.digit) << c.seed;
    EXPECT_EQ(random.seed(), c.seed_after) << c.seed;
  }
}

TEST(KeyGeneratorTest, SteppingClocksGiveTheRecordedKeys) {
  // Recorded once from the generator, like the digits above.
  struct Case {
    std::uint32_t start, step;
    const char* key;
  } cases[] = {
      {1000, 7919, "01100011100011111110011000111111"},
      {5000, 13, "10001000001111010011010101110000"},
      {45296789, 1, "01110011010011100100001000101111"},
  };
  for (const Case& c : cases) {
    std::uint32_t now = c.start;
    EXPECT_EQ(GenerateKey([&] { return now += c.step; }), c.key) << c.start << " + " << c.step;
  }
}

TEST(KeyGeneratorTest, FixedClockGivesOneDigitThroughout) {
  for (std::uint32_t now : {0u, 1u, 45296789u, 86399999u}) {
    const std::string key = GenerateKey([now] { return now; });
    ASSERT_TRUE(IsKey(key)) << key;
    EXPECT_EQ(key, std::string(32, key[0])) << now;
  }
}

TEST(KeyGeneratorTest, ReportsEachPassBeforeItsDigit) {
  std::uint32_t now = 1000;
  std::string events;
  std::string digits;
  int clock_reads = 0;
  const std::string key = GenerateKey(
      [&] {
        ++clock_reads;
        return now += 7919;
      },
      {.passStarted = [&] { events += '>'; },
       .digitDecided =
           [&](char digit) {
             events += 'd';
             digits += digit;
           }});
  EXPECT_TRUE(IsKey(key)) << key;
  EXPECT_EQ(digits, key);
  EXPECT_EQ(clock_reads, 32);
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += ">d";
  EXPECT_EQ(events, expected);
}

// The generator driven pass by pass, as the page drives it, makes the key GenerateKey makes from
// the same clock readings, and reads the clock once a pass.
TEST(KeyGeneratorTest, PassByPassGivesTheKeyOfGenerateKey) {
  struct Case {
    std::uint32_t start, step;
  } cases[] = {{1000, 7919}, {5000, 13}, {45296789, 1}, {0, 0}, {86399000, 977}};
  for (const Case& c : cases) {
    std::uint32_t now = c.start;
    int clock_reads = 0;
    KeyGenerator generator([&] {
      ++clock_reads;
      return now += c.step;
    });
    std::string digits;
    for (int remaining = kKeyLength; remaining > 0; --remaining) {
      ASSERT_EQ(generator.Remaining(), remaining);
      EXPECT_EQ(clock_reads, kKeyLength - remaining);
      digits += generator.NextDigit();
      EXPECT_EQ(generator.Key(), digits);
    }
    EXPECT_EQ(generator.Remaining(), 0);
    EXPECT_THROW(generator.NextDigit(), std::logic_error);
    EXPECT_EQ(clock_reads, kKeyLength);

    std::uint32_t again = c.start;
    EXPECT_EQ(digits, GenerateKey([&] { return again += c.step; })) << c.start << " + " << c.step;
  }
}

TEST(KeyGeneratorTest, SameClockReadingsGiveTheSameKey) {
  auto stepping = [] { return [now = std::uint32_t{5000}]() mutable { return now += 13; }; };
  EXPECT_EQ(GenerateKey(stepping()), GenerateKey(stepping()));
}

TEST(KeyGeneratorTest, RealClockReadsMillisecondsSinceMidnight) {
  EXPECT_LT(MillisecondsSinceMidnightUtc(), 24u * 60 * 60 * 1000);
  EXPECT_TRUE(IsKey(GenerateKey(MillisecondsSinceMidnightUtc)));
}

}  // namespace
}  // namespace quillnet
