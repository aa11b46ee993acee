// The bulk of the transform, adding two shifts in turn to every byte, is vector code built with
// Highway for each instruction set of the processor family (see core/vector/vector_target.h); the
// rest of this file is built once.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/message/transform.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace quillnet::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Writes to `out` the bytes of `in` with `shift_first` added to those at even indexes and
// `shift_second` to those at odd indexes, modulo 256. `in` and `out` may be the same bytes.
void AddAlternatingImpl(const char* in, char* out, std::size_t n, std::uint8_t shift_first,
                        std::uint8_t shift_second) {
  std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);  // even, so each vector begins at an even index
  const auto shifts = hn::InterleaveLower(d, hn::Set(d, shift_first), hn::Set(d, shift_second));
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(in + i);
    auto* to = reinterpret_cast<std::uint8_t*>(out + i);
    const auto a = hn::LoadU(d, from), b = hn::LoadU(d, from + lanes);
    hn::StoreU(hn::Add(a, shifts), d, to);
    hn::StoreU(hn::Add(b, shifts), d, to + lanes);
  }
#else
  // One lane at a time in Highway's terms; the compiler's own vector type still gives the
  // baseline's vector additions.
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  Bytes shifts;
  for (std::size_t k = 0; k < sizeof shifts; ++k) {
    shifts[k] = k % 2 == 0 ? shift_first : shift_second;
  }
  for (; i + sizeof shifts <= n; i += sizeof shifts) {
    Bytes block;
    std::memcpy(&block, in + i, sizeof block);
    block += shifts;
    std::memcpy(out + i, &block, sizeof block);
  }
#endif
  for (; i < n; ++i) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(in[i]) +
                               (i % 2 == 0 ? shift_first : shift_second));
  }
}

}  // namespace quillnet::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "core/message/transform.h"
#include "core/vector/vector_target.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quillnet {
namespace {

bool IsOdd(std::uint64_t position) { return position % 2 == 1; }

struct AddAlternatingFor {
  std::int64_t target;
  decltype(&HWY_STATIC_DISPATCH(AddAlternatingImpl)) add;
};

constexpr AddAlternatingFor kBuilt[] = {
#define VECTOR_TARGET(target, space) AddAlternatingFor{target, &space::AddAlternatingImpl},
#include "core/vector/vector_targets.inc"
#undef VECTOR_TARGET
};

ForVectorPath<AddAlternatingFor> add_alternating(kBuilt);

void AddAlternating(const char* in, char* out, std::size_t n, std::uint8_t shift_first,
                    std::uint8_t shift_second) {
  add_alternating.Get().add(in, out, n, shift_first, shift_second);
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

#endif  // HWY_ONCE
