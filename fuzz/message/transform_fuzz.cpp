// The message transform under arbitrary keys and messages. The first bytes make two key texts
// that agree in their first 32 characters and differ after them, and a starting position; the
// rest is the message.
//
// Checked: each scrambled byte is the message byte plus the shift worked out step by step for
// its position; decrypting the encryption restores the message; the two keys give the same
// output; and transforming in pieces, from any starting position, agrees with the whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "core/message/transform.h"
#include "fuzz_support.h"

namespace {

using namespace quillnet;

// The shift of a 1-based position, straight from its definition: the odd or even offset by
// halving, then 32 steps adding (j + bit j) and subtracting the offset, modulo 256.
std::uint8_t ShiftByDefinition(std::string_view key, std::uint64_t position) {
  const double half = static_cast<double>(position) * 0.5;
  const bool odd = half != static_cast<double>(static_cast<std::uint64_t>(half));
  const std::uint8_t offset = odd ? 70 : 79;
  std::uint8_t s = 0;
  for (unsigned j = 1; j <= 32; ++j) {
    const unsigned bit = j <= key.size() && key[j - 1] == '1' ? 1 : 0;
    s = static_cast<std::uint8_t>(s + j + bit);
    s = static_cast<std::uint8_t>(s - offset);
  }
  return s;
}

// A key character from a byte: mostly digits, now and then anything.
char KeyChar(std::uint8_t b) {
  if (b % 8 == 7) return static_cast<char>(b);
  return b % 2 ? '1' : '0';
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::TakeVectorPathFor(size);
  Reader in{data, size};
  const std::size_t key_length = in.Next() % 48;
  std::string key, other;
  for (std::size_t i = 0; i < key_length; ++i) key += KeyChar(in.Next());
  other = key.substr(0, 32);
  if (key.size() >= 32) {
    // Same first 32 characters, another tail.
    const std::size_t tail = in.Next() % 8;
    for (std::size_t i = 0; i < tail; ++i) other += static_cast<char>(in.Next());
  }
  std::uint64_t start = 0;
  for (int i = 0; i < 8; ++i) start = (start << 8) | in.Next();
  // Positions count from 1; below 2^52 halving a position is exact, as its definition needs.
  start = start % (std::uint64_t{1} << 52) + 1;
  const std::size_t piece = 1 + in.Next() % 23;
  const std::string message(reinterpret_cast<const char*>(in.data), in.size);

  const KeyBitArray bits = KeyBits(key);
  for (std::uint64_t p : {std::uint64_t{1}, std::uint64_t{2}, start, start + 1}) {
    FUZZ_CHECK(KeyShift(bits, p) == ShiftByDefinition(key, p), "KeyShift follows its definition");
  }

  const std::string scrambled = EncryptText(message, bits);
  FUZZ_CHECK(scrambled.size() == message.size(), "the result has the length of the message");
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto expected = static_cast<std::uint8_t>(static_cast<std::uint8_t>(message[i]) +
                                                    ShiftByDefinition(key, i + 1));
    FUZZ_CHECK(static_cast<std::uint8_t>(scrambled[i]) == expected,
               "each byte is raised by the shift of its position");
  }
  FUZZ_CHECK(DecryptText(scrambled, bits) == message, "decrypting the encryption restores it");
  if (key.size() >= 32) {
    FUZZ_CHECK(EncryptText(message, KeyBits(other)) == scrambled,
               "keys equal in their first 32 characters give the same output");
  }

  // Piece by piece from an arbitrary position, as a long message is streamed.
  std::string pieces = message;
  for (std::size_t at = 0; at < pieces.size(); at += piece) {
    const std::size_t n = std::min(piece, pieces.size() - at);
    EncryptInPlace(std::span<char>(pieces.data() + at, n), bits, start + at);
  }
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto expected = static_cast<std::uint8_t>(static_cast<std::uint8_t>(message[i]) +
                                                    ShiftByDefinition(key, start + i));
    FUZZ_CHECK(static_cast<std::uint8_t>(pieces[i]) == expected,
               "transforming in pieces from any position follows the definition");
  }
  DecryptInPlace(std::span<char>(pieces.data(), pieces.size()), bits, start);
  FUZZ_CHECK(pieces == message, "restoring in place gives the message back");
  return 0;
}
