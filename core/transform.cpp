#include "core/transform.h"

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quillnet {
namespace {

bool IsOdd(std::uint64_t position) { return position % 2 == 1; }

// Writes to `out` the bytes of `in` with `shift_first` added to those at even indexes and
// `shift_second` to those at odd indexes, modulo 256. `in` and `out` may be the same bytes. The
// bulk goes 64 bytes at a time in the compiler's vector type, which becomes the processor's
// vector additions (a byte loop, or eight bytes in a word, measured slower: see bench/).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void AddAlternating(const char* in, char* out, std::size_t n, std::uint8_t shift_first,
                    std::uint8_t shift_second) {
  using Bytes = std::uint8_t __attribute__((vector_size(64)));
  Bytes shifts;
  for (std::size_t k = 0; k < sizeof shifts; ++k) {
    shifts[k] = k % 2 == 0 ? shift_first : shift_second;
  }
  std::size_t i = 0;
  for (; i + sizeof shifts <= n; i += sizeof shifts) {
    Bytes block;
    std::memcpy(&block, in + i, sizeof block);
    block += shifts;
    std::memcpy(out + i, &block, sizeof block);
  }
  for (; i < n; ++i) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(in[i]) +
                               (i % 2 == 0 ? shift_first : shift_second));
  }
}

void Shift(const char* in, char* out, std::size_t n, const KeyBitArray& bits,
           std::uint64_t first_position, bool undo) {
  std::uint8_t here = KeyShift(bits, first_position);
  std::uint8_t next = KeyShift(bits, first_position + 1);
  if (undo) {
    here = static_cast<std::uint8_t>(-here);
    next = static_cast<std::uint8_t>(-next);
  }
  AddAlternating(in, out, n, here, next);
}

}  // namespace

KeyBitArray KeyBits(std::string_view key_text) {
  KeyBitArray bits{};
  for (std::size_t j = 0; j < bits.size() && j < key_text.size(); ++j) {
    bits[j] = key_text[j] == '1' ? 1 : 0;
  }
  return bits;
}

std::uint8_t KeyShift(const KeyBitArray& bits, std::uint64_t position) {
  const std::uint8_t offset = IsOdd(position) ? kOddPositionOffset : kEvenPositionOffset;
  std::uint8_t s = 0;
  for (unsigned j = 1; j <= 32; ++j) {
    s = static_cast<std::uint8_t>(s + j + bits[j - 1]);
    s = static_cast<std::uint8_t>(s - offset);
  }
  return s;
}

void EncryptInPlace(std::span<char> data, const KeyBitArray& bits, std::uint64_t first_position) {
  Shift(data.data(), data.data(), data.size(), bits, first_position, false);
}

void DecryptInPlace(std::span<char> data, const KeyBitArray& bits, std::uint64_t first_position) {
  Shift(data.data(), data.data(), data.size(), bits, first_position, true);
}

namespace {

// Asks for large pages behind a large result, so filling it takes a few page faults instead of
// one for every 4 KiB.
void AdviseLargePages([[maybe_unused]] std::string& text) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = 2u << 20;
  if (text.capacity() < 4 * kLargePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (begin + text.capacity()) & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// The transformed copy of a message, written straight into the result.
std::string TransformedCopy(std::string_view message, const KeyBitArray& bits, bool undo) {
  std::string result;
  result.reserve(message.size());
  AdviseLargePages(result);
  result.resize(message.size());
  Shift(message.data(), result.data(), message.size(), bits, 1, undo);
  return result;
}

}  // namespace

std::string EncryptText(std::string_view message, const KeyBitArray& bits) {
  return TransformedCopy(message, bits, false);
}

std::string DecryptText(std::string_view message, const KeyBitArray& bits) {
  return TransformedCopy(message, bits, true);
}

}  // namespace quillnet
