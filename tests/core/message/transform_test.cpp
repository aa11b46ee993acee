/*
 * Checks the scrambling, which adds to each byte, modulo 256, a shift taken from the key and the
 * byte's position, and subtracts it again to restore the text. Positions count from 1, and the
 * expected values depend only on whether the position is odd or even and on how many ones the key
 * has. KeyBits turns the key string into the array the other calls take. KeyShift then serves as
 * the reference for the in-place functions on each vector path, at many lengths and first
 * positions.
 */
#include "core/message/transform.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/vector/vector_target.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::AllBytes;

// The counts of ones matter more than the patterns: the first two keys must scramble alike and the
// third must differ from them.
const std::string kKeyA = "10110011100011110000111111000000";  // 16 ones
const std::string kKeyB = "01010101010101010101010101010101";  // 16 ones, other places
const std::string kKeyC = "11111111111111111100000000000000";  // 18 ones

TEST(KeyShiftTest, FixedOffsetsGiveTheAgreedShifts) {
  // Every copy of the program must agree on these to read each other's messages.
  const KeyBitArray bits = KeyBits(kKeyC);
  // Fits the values below for a key without ones, plus this key's 18 ones: 80 + 18 = 98 at odd
  // positions and 48 + 18 = 66 at even ones.
  EXPECT_EQ(KeyShift(bits, 1), 98);
  EXPECT_EQ(KeyShift(bits, 2), 66);
  EXPECT_EQ(KeyShift(bits, 1001), 98);
  EXPECT_EQ(KeyShift(bits, 1000000), 66);
  // No "1" at all: 528 - 32 * offset.
  EXPECT_EQ(KeyShift(KeyBits(""), 1), static_cast<std::uint8_t>(528 - 32 * 70));
  // 528 - 2528 is -2000, which the cast wraps to 48; the odd case above wraps -1712 to 80.
  EXPECT_EQ(KeyShift(KeyBits(""), 2), static_cast<std::uint8_t>(528 - 32 * 79));
}

// Only the first 32 characters of the string are read. A character that is neither digit still
// uses up its place, so the second "1" lands in bits[2], and places a short key does not reach are
// 0.
TEST(KeyBitsTest, OnlyTheFirst32OnesCount) {
  const KeyBitArray bits = KeyBits("1x1 " + std::string(28, '0') + "1111");
  EXPECT_EQ(bits[0], 1);
  EXPECT_EQ(bits[1], 0);  // neither "0" nor "1"
  EXPECT_EQ(bits[2], 1);
  EXPECT_EQ(bits[3], 0);
  EXPECT_EQ(KeyBits(kKeyA + "1111"), KeyBits(kKeyA));
  KeyBitArray short_key = KeyBits("11");
  EXPECT_EQ(short_key[0] + short_key[1], 2);
  for (std::size_t j = 2; j < short_key.size(); ++j) EXPECT_EQ(short_key[j], 0) << j;
}

TEST(TransformTest, ShiftsEachByteByItsPositionsShift) {
  const KeyBitArray bits = KeyBits(kKeyC);
  // 'A' (65) + 98 = 163 at odd positions, + 66 = 131 at even ones; 200 + 98 wraps to 42.
  EXPECT_EQ(EncryptText("AA\xC8", bits), "\xA3\x83\x2A");
  EXPECT_EQ(DecryptText("\xA3\x83\x2A", bits), "AA\xC8");
}

TEST(TransformTest, EveryVectorPathShiftsEveryByteByItsPositionsShift) {
  const KeyBitArray bits = KeyBits(kKeyC);
  const std::string message = AllBytes() + AllBytes() + AllBytes();
  for (const std::int64_t path : RunnableVectorPaths()) {
    // Sets the path for the calls that follow, so the same inputs run through each implementation
    // this processor has.
    UseVectorPathForTest(path);
    // Every length across the widest vectors, in place from an odd and an even position.
    for (std::size_t n = 0; n <= 300; n += n < 140 ? 1 : 37) {
      for (const std::uint64_t first : {std::uint64_t{1}, std::uint64_t{1000}}) {
        std::string bytes = message.substr(0, n);
        EncryptInPlace(bytes, bits, first);
        for (std::size_t i = 0; i < n; ++i) {
          // The inner cast keeps bytes from 0x80 up from counting as negative where char is
          // signed; the outer one wraps the sum as the transform does.
          ASSERT_EQ(static_cast<std::uint8_t>(bytes[i]),
                    static_cast<std::uint8_t>(static_cast<std::uint8_t>(message[i]) +
                                              KeyShift(bits, first + i)))
              << VectorPathName(path) << ": byte " << i << " of " << n << " from " << first;
        }
        DecryptInPlace(bytes, bits, first);
        ASSERT_EQ(bytes, message.substr(0, n)) << VectorPathName(path);
      }
    }
  }
  // The chosen path outlasts the loop, so later tests would otherwise run on the last one tried.
  UseVectorPathForTest(0);
}

TEST(TransformTest, EmptyMessageGivesEmptyResult) {
  EXPECT_EQ(EncryptText("", KeyBits(kKeyA)), "");
  EXPECT_EQ(DecryptText("", KeyBits(kKeyA)), "");
}

TEST(TransformTest, DecryptRestoresEveryByteUnderEveryKey) {
  // The 20 characters between and the dropped first byte move the second copy by an odd distance,
  // so every value but the first meets both shifts.
  std::string message = AllBytes() + "Line one\r\nLine two\r\n" + AllBytes().substr(1);
  for (const std::string& key : {kKeyA, kKeyB, kKeyC, std::string(32, '0'), std::string(32, '1'),
                                 std::string("1"), std::string("")}) {
    const KeyBitArray bits = KeyBits(key);
    const std::string scrambled = EncryptText(message, bits);
    ASSERT_EQ(scrambled.size(), message.size());
    // Holds even for a key without ones, whose shifts are 80 and 48 rather than 0.
    EXPECT_NE(scrambled, message) << key;
    EXPECT_EQ(DecryptText(scrambled, bits), message) << key;
  }
}

TEST(TransformTest, KeysWithTheSameNumberOfOnesAreInterchangeable) {
  const std::string message = "Meet me at noon.\r\n\xE9t\xE9";
  const std::string scrambled = EncryptText(message, KeyBits(kKeyA));
  EXPECT_EQ(EncryptText(message, KeyBits(kKeyB)), scrambled);
  EXPECT_EQ(DecryptText(scrambled, KeyBits(kKeyB)), message);
  EXPECT_NE(EncryptText(message, KeyBits(kKeyC)), scrambled);
}

TEST(TransformTest, RepeatedCharacterGivesOneValueForEachParity) {
  const std::string scrambled = EncryptText(std::string(101, 'z'), KeyBits(kKeyC));
  std::set<char> odd, even;
  // Index 0 is position 1, so even indexes hold the odd positions. 'z' is 122, giving 122 + 98 =
  // 220 there and 122 + 66 = 188 at the others.
  for (std::size_t i = 0; i < scrambled.size(); ++i) (i % 2 == 0 ? odd : even).insert(scrambled[i]);
  EXPECT_EQ(odd.size(), 1u);
  EXPECT_EQ(even.size(), 1u);
}

TEST(TransformTest, LongMessagesShiftEveryByteByItsPositionsShift) {
  // Long stretches go through wide additions; every byte must still get the shift of its own
  // position, from an odd or an even first position, whatever the length.
  const KeyBitArray bits = KeyBits(kKeyA);
  for (std::size_t length : {63u, 64u, 65u, 127u, 128u, 129u, 1000u}) {
    // The last first position is past 32 bits; the braces make the shifted 1 a 64-bit value, as
    // shifting an int by 40 would be undefined.
    for (std::uint64_t first : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{1} << 40}) {
      std::string message;
      // 13 is odd, so any 256 bytes in a row all differ and a byte written to the wrong place
      // shows up.
      for (std::size_t i = 0; i < length; ++i) message += static_cast<char>(i * 13 + length);
      std::string scrambled = message;
      EncryptInPlace(scrambled, bits, first);
      for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(static_cast<std::uint8_t>(scrambled[i]),
                  static_cast<std::uint8_t>(static_cast<std::uint8_t>(message[i]) +
                                            KeyShift(bits, first + i)))
            << length << " " << first << " " << i;
      }
      // EncryptText counts from position 1, so its result is comparable only for that start.
      if (first == 1) {
        EXPECT_EQ(EncryptText(message, bits), scrambled) << length;
      }
      DecryptInPlace(scrambled, bits, first);
      EXPECT_EQ(scrambled, message) << length << " " << first;
    }
  }
}

TEST(TransformTest, PiecewiseTransformMatchesWholeText) {
  // The companion transforms long input in pieces whose first position may be even.
  std::string message;
  for (int i = 0; i < 1000; ++i) message += static_cast<char>(i * 7 + 3);
  const KeyBitArray bits = KeyBits(kKeyC);
  const std::string whole = EncryptText(message, bits);
  for (std::size_t split : {1u, 2u, 7u, 8u, 9u, 500u, 999u}) {
    std::string pieces = message;
    EncryptInPlace(std::span<char>(pieces.data(), split), bits, 1);
    // The second piece begins at position split + 1. After an odd split that is even, and starting
    // again from 1 would swap the two shifts throughout the piece.
    EncryptInPlace(std::span<char>(pieces.data() + split, pieces.size() - split), bits, split + 1);
    EXPECT_EQ(pieces, whole) << "split at " << split;
    DecryptInPlace(std::span<char>(pieces.data(), split), bits, 1);
    DecryptInPlace(std::span<char>(pieces.data() + split, pieces.size() - split), bits, split + 1);
    EXPECT_EQ(pieces, message) << "split at " << split;
  }
}

}  // namespace
}  // namespace quillnet
