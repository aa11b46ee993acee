/*
 * Checks a random source and the generator that turns clock readings into 32 digits of 0 or 1.
 * Each reading seeds one pass: a first draw below 600 sets the length of a run, and the parity of
 * the run's last draw is the digit. The value carried from pass to pass matters only when the run
 * is empty.
 */
#include "key_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillnet {
namespace {

bool IsKey(const std::string& key) {
  return key.size() == 32 && key.find_first_not_of("01") == std::string::npos;
}

// A seed whose first draw below 600 is 0, so its pass makes no further draw.
std::uint32_t SeedWithZeroFirstDraw() {
  // Returns at seed 0 already: it steps to 1, and 1 * 600 / 2^32 rounds down to 0.
  for (std::uint32_t seed = 0;; ++seed) {
    RandomSource random;
    random.Reseed(seed);
    if (random.DrawBelow(600) == 0) return seed;
  }
}

TEST(RandomSourceTest, DrawsFollowTheRecurrence) {
  RandomSource random;
  random.Reseed(1);
  // A draw is the upper half of the 64-bit product of new seed and limit: here 18.
  EXPECT_EQ(random.DrawBelow(600), static_cast<std::uint32_t>((134775814ULL * 600) >> 32));
  EXPECT_EQ(random.seed(), 134775814u);
  random.Reseed(0xFFFFFFFFu);
  random.DrawBelow(2);
  EXPECT_EQ(random.seed(), static_cast<std::uint32_t>(0xFFFFFFFFu * 134775813u + 1u));
  for (int i = 0; i < 1000; ++i) EXPECT_LT(random.DrawBelow(7), 7u);
}

TEST(KeyGeneratorTest, DigitIsTheParityOfTheLastDrawOfTheRun) {
  const std::uint32_t seed = 123456;
  RandomSource expected;
  expected.Reseed(seed);
  const std::uint32_t r = expected.DrawBelow(600);
  // The product is cut to a whole number before the multiplication: r = 18 gives 56 * 2023 =
  // 113288 draws. The largest r, 599, gives 3805263, well inside 32 bits.
  const auto run = static_cast<std::uint32_t>(r * 3.14159265358979) * 2023u;
  std::uint32_t last = 0;
  for (std::uint32_t i = 0; i < run; ++i) last = expected.DrawBelow(2);

  RandomSource random;
  int carried = 0;
  EXPECT_EQ(GenerateDigit(random, seed, carried), static_cast<int>(last % 2));
  EXPECT_EQ(carried, static_cast<int>(last % 2));
}

TEST(KeyGeneratorTest, ZeroRunRepeatsTheDigitBefore) {
  const std::uint32_t seed = SeedWithZeroFirstDraw();
  for (int before : {0, 1}) {
    RandomSource random;
    int carried = before;
    EXPECT_EQ(GenerateDigit(random, seed, carried), before);
    EXPECT_EQ(random.seed(), seed * 134775813u + 1u) << "only the first draw was made";
  }
}

TEST(KeyGeneratorTest, FixedClockGivesOneDigitThroughout) {
  for (std::uint32_t now : {0u, 1u, 45296789u, 86399999u}) {
    const std::string key = GenerateKey([now] { return now; });
    ASSERT_TRUE(IsKey(key)) << key;
    // Equal readings restart the same sequence, and an empty run repeats the digit before, so no
    // digit can differ from the first.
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

TEST(KeyGeneratorTest, SameClockReadingsGiveTheSameKey) {
  // Each call of `stepping` makes a clock with its own `now`, so both keys start from the reading
  // 5013.
  auto stepping = [] { return [now = std::uint32_t{5000}]() mutable { return now += 13; }; };
  EXPECT_EQ(GenerateKey(stepping()), GenerateKey(stepping()));
}

TEST(KeyGeneratorTest, RealClockReadsMillisecondsSinceMidnight) {
  EXPECT_LT(MillisecondsSinceMidnightUtc(), 24u * 60 * 60 * 1000);
  EXPECT_TRUE(IsKey(GenerateKey(MillisecondsSinceMidnightUtc)));
}

}  // namespace
}  // namespace quillnet
