// The vector work of the mail-safe form, with Highway: one source compiled for each instruction
// set the processor family offers (SSSE3, SSE4, AVX2, AVX-512 on x86-64, NEON on Arm, a portable
// emulation elsewhere), the best one the running processor has chosen when first called.
//
// Base64 works in 128-bit blocks whatever the set: twelve bytes make sixteen characters, and a
// byte shuffle never crosses a 128-bit block on any of those sets. Writing, the sets with wider
// vectors load each block's twelve bytes into it and encode the whole vector at once; reading,
// they decode a whole vector at once while it holds nothing but the alphabet, and store each
// block's twelve bytes after the last's.
//
// The checksum takes 128-bit vectors too, as two 64-bit halves for carry-less multiplication, on
// the sets that have it as an instruction; on the others Highway would emulate it, slower than
// the caller's tables, and the kernel takes nothing.

// The sets that would only add build time: AVX-512's newer instructions and Arm's scalable
// vectors gain nothing on sixteen-byte work.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3_DL | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/vector/mail_safe_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "core/mail_safe/mail_safe_format.h"
#include "core/vector/mail_safe_kernels.h"
#include "core/vector/vector_target.h"

// Whether the set being compiled has carry-less multiplication as an instruction: on x86-64,
// SSE4 and better, which Highway builds with PCLMUL and AES (its SSSE3 set has neither); on
// 64-bit Arm, NEON when Highway builds it with the crypto extension (the same condition as
// Highway's own).
#undef QUILLNET_MAIL_SAFE_NATIVE_CLMUL
#if (HWY_ARCH_X86 && HWY_TARGET <= HWY_SSE4 && !defined(HWY_DISABLE_PCLMUL_AES)) || \
    (HWY_ARCH_ARM_A64 && HWY_TARGET == HWY_NEON &&                                  \
     (defined(__ARM_FEATURE_AES) || HWY_HAVE_RUNTIME_DISPATCH))
#define QUILLNET_MAIL_SAFE_NATIVE_CLMUL 1
#else
#define QUILLNET_MAIL_SAFE_NATIVE_CLMUL 0
#endif

HWY_BEFORE_NAMESPACE();
namespace quillnet::mail_safe_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using mail_safe_format::kLineBytes;
using mail_safe_format::kLineCharacters;
using mail_safe_format::kLineWithBreak;

std::size_t FindBeginningImpl(const unsigned char* in, std::size_t n) {
  std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  // Full vectors here: nothing moves between lanes.
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto b = hn::Set(d, 'B');
  const auto e = hn::Set(d, 'E');
  for (; n - i > lanes; i += lanes) {
    const auto pair = hn::And(hn::Eq(hn::LoadU(d, in + i), b), hn::Eq(hn::LoadU(d, in + i + 1), e));
    if (!hn::AllFalse(d, pair)) return i + static_cast<std::size_t>(hn::FindFirstTrue(d, pair));
  }
#endif
  for (; i < n; ++i) {
    if (in[i] == 'B' && (i + 1 == n || in[i + 1] == 'E')) return i;
  }
  return n;
}

// Whether a byte may follow the Q of a sign of a block: the U, or the first byte of what may
// stand between two of its letters (core/mail_safe/block_sign.cpp).
HWY_INLINE bool MayFollowQ(unsigned char b) {
  switch (b) {
    case 'U':
    case '>':
    case '|':
    case '+':
    case '\\':
    case '=':
    case '&':
    case '<':
    case 0xC2:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xEF:
      return true;
    default:
      return b <= ' ';
  }
}

std::size_t FindSignStartImpl(const unsigned char* in, std::size_t n) {
  std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto q = hn::Set(d, 'Q');
  const auto space = hn::Set(d, ' ');
  for (; n - i > lanes; i += lanes) {
    const auto next = hn::LoadU(d, in + i + 1);
    auto follows = hn::Eq(hn::Min(next, space), next);
    for (const unsigned char b : {'U', '>', '|', '+', '\\', '=', '&', '<'}) {
      follows = hn::Or(follows, hn::Eq(next, hn::Set(d, b)));
    }
    for (const unsigned char b : {0xC2, 0xE1, 0xE2, 0xE3, 0xEF}) {
      follows = hn::Or(follows, hn::Eq(next, hn::Set(d, b)));
    }
    const auto start = hn::And(hn::Eq(hn::LoadU(d, in + i), q), follows);
    if (!hn::AllFalse(d, start)) return i + static_cast<std::size_t>(hn::FindFirstTrue(d, start));
  }
#endif
  for (; i < n; ++i) {
    if (in[i] == 'Q' && (i + 1 == n || MayFollowQ(in[i + 1]))) return i;
  }
  return n;
}

#if HWY_TARGET == HWY_SCALAR
// One lane at a time gains nothing over the callers' own code, which does the work instead.
std::size_t EncodeLinesImpl(const unsigned char*, std::size_t, char*) { return 0; }

char* DecodeRunsImpl(const unsigned char*, std::size_t, std::size_t& read, char* out) {
  read = 0;
  return out;
}

std::size_t FoldCrc24Impl(const unsigned char*, std::size_t, std::uint32_t, unsigned char*) {
  return 0;
}
#else

using D8 = hn::Full128<std::uint8_t>;

// Sixteen bytes repeated in every 128-bit block of a vector of `d`.
template <class D, typename... Bytes>
hn::Vec<D> Bytes16(D d, Bytes... values) {
  static_assert(sizeof...(values) == 16);
  alignas(16) const std::uint8_t table[16] = {static_cast<std::uint8_t>(values)...};
  return hn::LoadDup128(d, table);
}

template <typename... Bytes>
hn::Vec<D8> Bytes16(Bytes... values) {
  return Bytes16(D8(), values...);
}

// 6-bit values to their characters: each value plus an offset picked by its range. Values 52 to
// 63 saturate to 1..12 after taking off 51, 26..51 to 0, and 0..25 are marked 13.
template <class D>
hn::Vec<D> Characters(D d, hn::Vec<D> values) {
  const hn::RebindToSigned<D> di;
  const auto offsets =
      Bytes16(d, 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
              '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  const auto range = hn::SaturatedSub(values, hn::Set(d, 51));
  const auto capitals = hn::VecFromMask(di, hn::Lt(hn::BitCast(di, values), hn::Set(di, 26)));
  const auto marked = hn::Or(range, hn::And(hn::BitCast(d, capitals), hn::Set(d, 13)));
  return hn::Add(values, hn::TableLookupBytes(offsets, marked));
}

// The characters of every 128-bit block of `bytes`, each holding twelve bytes at its start (its
// last four are not looked at): sixteen characters a block.
template <class D>
hn::Vec<D> EncodeBlocks(D d, hn::Vec<D> bytes) {
  const hn::Repartition<std::uint16_t, D> d16;
  const hn::Repartition<std::uint32_t, D> d32;
  // Three bytes b0 b1 b2 into each 32-bit lane as b1 b0 b2 b1 in memory order: its low 16 bits
  // are the number b0 b1, which holds the first value in bits 10..15 and the second in 4..9;
  // its high 16 bits the number b1 b2, the third value in bits 6..11 and the fourth in 0..5.
  const auto spread = Bytes16(d, 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const auto v = hn::BitCast(d32, hn::TableLookupBytes(bytes, spread));
  // Multiplying moves each value to the bottom of its byte: the first and third by the high
  // half of a product (times 2^6 and 2^10), the second and fourth by its low half (times 2^4
  // and 2^8).
  const auto first_third = hn::MulHigh(hn::BitCast(d16, hn::And(v, hn::Set(d32, 0x0FC0FC00))),
                                       hn::BitCast(d16, hn::Set(d32, 0x04000040)));
  const auto second_fourth = hn::BitCast(d16, hn::And(v, hn::Set(d32, 0x003F03F0))) *
                             hn::BitCast(d16, hn::Set(d32, 0x01000010));
  return Characters(d, hn::BitCast(d, hn::Or(first_third, second_fourth)));
}

// The twelve bytes at in[0, 12) to sixteen characters at out. Reads in[12, 16) too.
HWY_INLINE void EncodeTwelve(const std::uint8_t* in, char* out) {
  const D8 d;
  hn::StoreU(EncodeBlocks(d, hn::LoadU(d, in)), d, reinterpret_cast<std::uint8_t*>(out));
}

// Twelve bytes from `in` into each 128-bit block of a vector of `d`, one block's after the
// last's. Reads four bytes past the last block's twelve.
template <class D>
HWY_INLINE hn::Vec<D> LoadTwelves(D d, const std::uint8_t* in) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    return hn::LoadU(d, in);
  } else {
    const hn::Half<D> half;
    return hn::Combine(d, LoadTwelves(half, in + hn::MaxLanes(half) / 4 * 3),
                       LoadTwelves(half, in));
  }
}

// Where EncodeTwelve may read the twelve bytes at `in`: in place when sixteen bytes are left
// before `end`, else copied, with what is left of them (three at least), into `scratch`.
const std::uint8_t* Readable(const std::uint8_t* in, const std::uint8_t* end,
                             std::uint8_t* scratch) {
  const auto left = static_cast<std::size_t>(end - in);
  if (left >= 16) return in;
  std::memset(scratch, 0, 16);
  std::memcpy(scratch, in, left < 12 ? left : 12);
  return scratch;
}

// A line's bytes a whole vector at a time where the vector is wider than 128 bits and its bytes
// and four more are left to read before `end`, twelve at a time otherwise, and the three, six or
// nine left over when the line is not a multiple of twelve through a buffer whose extra characters
// are dropped; then its line break.
HWY_INLINE void EncodeLine(const unsigned char* in, const unsigned char* end, char* out) {
  constexpr std::size_t kTwelves = kLineBytes - kLineBytes % 12;
  const hn::ScalableTag<std::uint8_t> wide;
  alignas(16) std::uint8_t scratch[16];
  std::size_t k = 0;
  if constexpr (hn::MaxLanes(wide) > 16) {
    const std::size_t wide_bytes = hn::Lanes(wide) / 4 * 3;
    for (; k + wide_bytes <= kTwelves && static_cast<std::size_t>(end - in) - k >= wide_bytes + 4;
         k += wide_bytes) {
      hn::StoreU(EncodeBlocks(wide, LoadTwelves(wide, in + k)), wide,
                 reinterpret_cast<std::uint8_t*>(out + k / 3 * 4));
    }
  }
  for (; k < kTwelves; k += 12) EncodeTwelve(Readable(in + k, end, scratch), out + k / 3 * 4);
  if constexpr (kTwelves < kLineBytes) {
    char characters[16];
    EncodeTwelve(Readable(in + kTwelves, end, scratch), characters);
    std::memcpy(out + kTwelves / 3 * 4, characters, (kLineBytes - kTwelves) / 3 * 4);
  }
  out[kLineCharacters] = '\n';
}

std::size_t EncodeLinesImpl(const unsigned char* in, std::size_t lines, char* out) {
  const unsigned char* const end = in + lines * kLineBytes;
  for (std::size_t line = 0; line < lines; ++line) {
    EncodeLine(in + line * kLineBytes, end, out + line * kLineWithBreak);
  }
  return lines;
}

// Stores the first twelve bytes of each 128-bit block of `v`, one after the other from out, and
// four more bytes after them.
template <class D>
HWY_INLINE void StoreTwelves(D d, hn::Vec<D> v, char* out) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    hn::StoreU(v, d, reinterpret_cast<std::uint8_t*>(out));
  } else {
    const hn::Half<D> half;
    StoreTwelves(half, hn::LowerHalf(half, v), out);
    StoreTwelves(half, hn::UpperHalf(half, v), out + hn::MaxLanes(half) / 4 * 3);
  }
}

// A whole vector of `d` of characters to their bytes at out, twelve for each sixteen (and four
// more bytes written after them), or false, writing nothing, when one of them is not in the
// alphabet.
template <class D>
HWY_INLINE bool DecodeBlocks(D d, const std::uint8_t* in, char* out) {
  const hn::Repartition<std::uint16_t, D> d16;
  const hn::Repartition<std::uint32_t, D> d32;
  const auto text = hn::LoadU(d, in);
  const auto low = hn::And(text, hn::Set(d, 0x0F));
  const auto high =
      hn::And(hn::BitCast(d, hn::ShiftRight<4>(hn::BitCast(d32, text))), hn::Set(d, 0x0F));
  // A character is in the alphabet when its high half's class (one bit) is not among the classes
  // its low half rules out: 0x2_ allows B and F, 0x3_ 0 to 9, 0x4_ and 0x6_ 1 to F, 0x5_ and
  // 0x7_ 0 to A; no other high half allows anything.
  const auto ruled_out = Bytes16(d, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const auto classes = Bytes16(d, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                               0x10, 0x10, 0x10, 0x10, 0x10);
  const auto clash =
      hn::And(hn::TableLookupBytes(ruled_out, low), hn::TableLookupBytes(classes, high));
  if (!hn::AllTrue(d, hn::Eq(clash, hn::Zero(d)))) return false;
  // The value is the character plus an offset chosen by its high half, "/" apart from "+".
  const auto offsets = Bytes16(d, 0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a',
                               0, 0, 0, 0, 0, 0, 0, 0);
  const auto slash = hn::VecFromMask(d, hn::Eq(text, hn::Set(d, '/')));
  const auto values = hn::Add(text, hn::TableLookupBytes(offsets, hn::Add(high, slash)));
  // Four values v0 v1 v2 v3 in a 32-bit lane (v0 in its lowest byte): each 16-bit half to the
  // 12-bit number of its two, then the lane to the 24-bit number v0 v1 v2 v3.
  const auto pairs = hn::BitCast(d16, values);
  const auto twelves = hn::BitCast(
      d32, hn::Or(hn::ShiftLeft<6>(hn::And(pairs, hn::Set(d16, 0xFF))), hn::ShiftRight<8>(pairs)));
  const auto number =
      hn::Or(hn::ShiftLeft<12>(hn::And(twelves, hn::Set(d32, 0xFFF))), hn::ShiftRight<16>(twelves));
  const auto gather = Bytes16(d, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0x80, 0x80, 0x80, 0x80);
  StoreTwelves(d, hn::TableLookupBytesOr0(hn::BitCast(d, number), gather), out);
  return true;
}

// Whole vectors where the vector is wider than 128 bits and all its characters are in the
// alphabet (runs with no line break between them), else sixteen characters at a time; the line
// break after them, if any.
char* DecodeRunsImpl(const unsigned char* in, std::size_t n, std::size_t& read, char* out) {
  const D8 d;
  const hn::ScalableTag<std::uint8_t> wide;
  const std::size_t wide_lanes = hn::Lanes(wide);
  std::size_t i = 0;
  while (n - i >= 16) {
    if (hn::MaxLanes(wide) > 16 && n - i >= wide_lanes && DecodeBlocks(wide, in + i, out)) {
      i += wide_lanes;
      out += wide_lanes / 4 * 3;
    } else if (DecodeBlocks(d, in + i, out)) {
      i += 16;
      out += 12;
    } else {
      break;
    }
    if (i < n && in[i] == '\n') {
      ++i;
    } else if (n - i >= 2 && in[i] == '\r' && in[i + 1] == '\n') {
      i += 2;
    }
  }
  read = i;
  return out;
}

#if QUILLNET_MAIL_SAFE_NATIVE_CLMUL

using D64 = hn::Full128<std::uint64_t>;

// x^n modulo the 32-bit form of the polynomial (0x1864CFB times x^8).
constexpr std::uint64_t PowerModulo(int n) {
  std::uint64_t r = 1;
  for (int k = 0; k < n; ++k) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) r ^= std::uint64_t{0x1864CFB} << 8;
  }
  return r;
}

// The constants that move 128 bits on by `kBits`: x^(kBits + 64) for the high half, x^kBits for
// the low half, modulo the polynomial.
template <int kBits>
hn::Vec<D64> Distance() {
  alignas(16) static constexpr std::uint64_t kPowers[2] = {PowerModulo(kBits),
                                                           PowerModulo(kBits + 64)};
  return hn::Load(D64(), kPowers);
}

// Sixteen bytes, the first as the most significant: `reverse` turns the byte order around.
hn::Vec<D64> LoadReversed(const unsigned char* at, hn::Vec<D8> reverse) {
  return hn::BitCast(D64(), hn::TableLookupBytes(hn::LoadU(D8(), at), reverse));
}

// The high half of `x` times one constant and the low half times another: the 128 bits moved on
// by a distance whose two powers of x, modulo the polynomial, are in `k`.
hn::Vec<D64> Fold(hn::Vec<D64> x, hn::Vec<D64> k) {
  return hn::Xor(hn::CLMulUpper(x, k), hn::CLMulLower(x, k));
}

// Sixteen bytes at a time by carry-less multiplication: the bytes so far, as a polynomial, are
// folded into 128 bits that are equal to them modulo the polynomial (the register is added into
// the first four bytes); the CRC of those 16 bytes from a register of 0 is the CRC so far, which
// the caller's tables work out. Long runs are folded in four independent lanes, 64 bytes apart,
// joined at the end.
std::size_t FoldCrc24Impl(const unsigned char* p, std::size_t n, std::uint32_t r,
                          unsigned char* folded) {
  if (n < 32) return 0;
  const D8 d8;
  const D64 d64;
  const auto reverse = Bytes16(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const auto by128 = Distance<128>();
  alignas(16) const std::uint64_t first_four[2] = {0, std::uint64_t{r} << 32};
  auto x = hn::Xor(LoadReversed(p, reverse), hn::Load(d64, first_four));
  std::size_t at = 16;
  if (n >= 128) {
    const auto by512 = Distance<512>();
    auto x1 = LoadReversed(p + 16, reverse);
    auto x2 = LoadReversed(p + 32, reverse);
    auto x3 = LoadReversed(p + 48, reverse);
    for (at = 64; at + 64 <= n; at += 64) {
      x = hn::Xor(Fold(x, by512), LoadReversed(p + at, reverse));
      x1 = hn::Xor(Fold(x1, by512), LoadReversed(p + at + 16, reverse));
      x2 = hn::Xor(Fold(x2, by512), LoadReversed(p + at + 32, reverse));
      x3 = hn::Xor(Fold(x3, by512), LoadReversed(p + at + 48, reverse));
    }
    x = hn::Xor(hn::Xor(Fold(x, Distance<384>()), Fold(x1, Distance<256>())),
                hn::Xor(Fold(x2, by128), x3));
  }
  for (; at + 16 <= n; at += 16) x = hn::Xor(Fold(x, by128), LoadReversed(p + at, reverse));
  hn::StoreU(hn::TableLookupBytes(hn::BitCast(d8, x), reverse), d8, folded);
  return at;
}

#else
// Emulated carry-less multiplication would be slower than the caller's tables.
std::size_t FoldCrc24Impl(const unsigned char*, std::size_t, std::uint32_t, unsigned char*) {
  return 0;
}
#endif
#endif

}  // namespace quillnet::mail_safe_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#if HWY_ARCH_ARM_A64 && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace quillnet::mail_safe_kernels {
namespace {

struct Kernels {
  std::int64_t target;
  decltype(&HWY_STATIC_DISPATCH(FindBeginningImpl)) find_beginning;
  decltype(&HWY_STATIC_DISPATCH(FindSignStartImpl)) find_sign_start;
  decltype(&HWY_STATIC_DISPATCH(EncodeLinesImpl)) encode_lines;
  decltype(&HWY_STATIC_DISPATCH(DecodeRunsImpl)) decode_runs;
};

constexpr Kernels kBuilt[] = {
#define VECTOR_TARGET(target, space)                                                             \
  Kernels{target, &space::FindBeginningImpl, &space::FindSignStartImpl, &space::EncodeLinesImpl, \
          &space::DecodeRunsImpl},
#include "core/vector/vector_targets.inc"
#undef VECTOR_TARGET
};

ForVectorPath<Kernels> kernels(kBuilt);

const Kernels& Chosen() { return kernels.Get(); }

// Carry-less multiplication comes with the SSE4 set and better on x86-64 (the path is chosen
// only where the processor has it), but is an extension of its own on 64-bit Arm, which some
// processors lack: there the folding runs only where it is present.
bool CarryLessMultiplicationRuns() {
#if HWY_ARCH_ARM_A64 && defined(__linux__)
  return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#else
  return true;
#endif
}

struct CrcKernel {
  std::int64_t target;
  decltype(&HWY_STATIC_DISPATCH(FoldCrc24Impl)) fold_crc24;
  bool (*usable)() = nullptr;
};

constexpr CrcKernel kCrcBuilt[] = {
#define VECTOR_TARGET(target, space)       \
  CrcKernel{target, &space::FoldCrc24Impl, \
            (target) == HWY_NEON ? &CarryLessMultiplicationRuns : nullptr},
#include "core/vector/vector_targets.inc"
#undef VECTOR_TARGET
};

ForVectorPath<CrcKernel> crc_kernels(kCrcBuilt);

}  // namespace

std::int64_t KernelTarget() { return Chosen().target; }

std::size_t FindBeginning(const unsigned char* in, std::size_t n) {
  return Chosen().find_beginning(in, n);
}

std::size_t FindSignStart(const unsigned char* in, std::size_t n) {
  return Chosen().find_sign_start(in, n);
}

std::size_t EncodeLines(const unsigned char* in, std::size_t lines, char* out) {
  return Chosen().encode_lines(in, lines, out);
}

char* DecodeRuns(const unsigned char* in, std::size_t n, std::size_t& read, char* out) {
  return Chosen().decode_runs(in, n, read, out);
}

std::size_t FoldCrc24(const unsigned char* in, std::size_t n, std::uint32_t r,
                      unsigned char* folded) {
  return crc_kernels.Get().fold_crc24(in, n, r, folded);
}

}  // namespace quillnet::mail_safe_kernels
#endif
