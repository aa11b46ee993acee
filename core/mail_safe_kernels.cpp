// The vector work of the mail-safe form, with Highway: one source compiled for each instruction
// set the processor family offers (SSSE3, SSE4, AVX2, AVX-512 on x86-64, NEON on Arm, a portable
// emulation elsewhere), the best one the running processor has chosen when first called.
//
// Base64 takes 128-bit vectors whatever the set: twelve bytes make sixteen characters, and a
// byte shuffle never crosses a 128-bit block on any of those sets.

// The sets that would only add build time: AVX-512's newer instructions and Arm's scalable
// vectors gain nothing on sixteen-byte work.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3_DL | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/mail_safe_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "core/mail_safe_kernels.h"
#include "core/vector_target.h"

HWY_BEFORE_NAMESPACE();
namespace quillnet::mail_safe_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

#if HWY_TARGET == HWY_SCALAR
// One lane at a time gains nothing over the callers' own code, which does the work instead.
std::size_t EncodeLinesImpl(const unsigned char*, std::size_t, char*) { return 0; }

char* DecodeRunsImpl(const unsigned char*, std::size_t, std::size_t& read, char* out) {
  read = 0;
  return out;
}
#else

using D8 = hn::Full128<std::uint8_t>;
using D32 = hn::Full128<std::uint32_t>;

template <typename... Bytes>
hn::Vec<D8> Bytes16(Bytes... values) {
  static_assert(sizeof...(values) == 16);
  alignas(16) const std::uint8_t table[16] = {static_cast<std::uint8_t>(values)...};
  return hn::Load(D8(), table);
}

// Sixteen 6-bit values to their characters: each value plus an offset picked by its range.
// Values 52 to 63 saturate to 1..12 after taking off 51, 26..51 to 0, and 0..25 are marked 13.
hn::Vec<D8> Characters(hn::Vec<D8> values) {
  const D8 d;
  const hn::RebindToSigned<D8> di;
  const auto offsets =
      Bytes16('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
              '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  auto range = hn::SaturatedSub(values, hn::Set(d, 51));
  const auto capitals = hn::Lt(hn::BitCast(di, values), hn::Set(di, 26));
  range = hn::IfThenElse(hn::RebindMask(d, capitals), hn::Set(d, 13), range);
  return hn::Add(values, hn::TableLookupBytes(offsets, range));
}

// Twelve bytes at in[0, 12) to sixteen characters at out. Reads in[12, 16) too.
void EncodeTwelve(const std::uint8_t* in, char* out) {
  const D8 d;
  const D32 d32;
  // Each 32-bit lane gets three bytes b0 b1 b2 as the number b0 b1 b2 (b0 most significant).
  const auto spread = Bytes16(2, 1, 0, 0x80, 5, 4, 3, 0x80, 8, 7, 6, 0x80, 11, 10, 9, 0x80);
  const auto v = hn::BitCast(d32, hn::TableLookupBytesOr0(hn::LoadU(d, in), spread));
  // Its four 6-bit values, most significant first, into the lane's bytes in memory order.
  const auto values =
      hn::Or(hn::Or(hn::ShiftRight<18>(v), hn::And(hn::ShiftRight<4>(v), hn::Set(d32, 0x3F00))),
             hn::Or(hn::And(hn::ShiftLeft<10>(v), hn::Set(d32, 0x3F0000)),
                    hn::And(hn::ShiftLeft<24>(v), hn::Set(d32, 0x3F000000))));
  hn::StoreU(Characters(hn::BitCast(d, values)), d, reinterpret_cast<std::uint8_t*>(out));
}

std::size_t EncodeLinesImpl(const unsigned char* in, std::size_t lines, char* out) {
  for (std::size_t line = 0; line < lines; ++line, in += 48, out += 65) {
    EncodeTwelve(in, out);
    EncodeTwelve(in + 12, out + 16);
    EncodeTwelve(in + 24, out + 32);
    if (line + 1 < lines) {
      EncodeTwelve(in + 36, out + 48);  // reads four bytes of the next line
    } else {
      alignas(16) std::uint8_t last[16] = {};
      hwy::CopyBytes<12>(in + 36, last);
      EncodeTwelve(last, out + 48);
    }
    out[64] = '\n';
  }
  return lines;
}

// Sixteen characters to their twelve bytes at out (and four more bytes written after them), or
// false, writing nothing, when one of them is not in the alphabet.
bool DecodeSixteen(const std::uint8_t* in, char* out) {
  const D8 d;
  const D32 d32;
  const auto text = hn::LoadU(d, in);
  const auto low = hn::And(text, hn::Set(d, 0x0F));
  const auto high =
      hn::And(hn::BitCast(d, hn::ShiftRight<4>(hn::BitCast(d32, text))), hn::Set(d, 0x0F));
  // A character is in the alphabet when its high half's class (one bit) is not among the classes
  // its low half rules out: 0x2_ allows B and F, 0x3_ 0 to 9, 0x4_ and 0x6_ 1 to F, 0x5_ and
  // 0x7_ 0 to A; no other high half allows anything.
  const auto ruled_out = Bytes16(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const auto classes = Bytes16(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                               0x10, 0x10, 0x10, 0x10, 0x10);
  const auto clash =
      hn::And(hn::TableLookupBytes(ruled_out, low), hn::TableLookupBytes(classes, high));
  if (!hn::AllTrue(d, hn::Eq(clash, hn::Zero(d)))) return false;
  // The value is the character plus an offset chosen by its high half, "/" apart from "+".
  const auto offsets = Bytes16(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0,
                               0, 0, 0, 0, 0, 0, 0);
  const auto slash = hn::VecFromMask(d, hn::Eq(text, hn::Set(d, '/')));
  const auto values =
      hn::BitCast(d32, hn::Add(text, hn::TableLookupBytes(offsets, hn::Add(high, slash))));
  // Four values v0 v1 v2 v3 in a lane (v0 in its lowest byte) to the 24-bit number v0 v1 v2 v3.
  const auto number = hn::Or(
      hn::Or(hn::And(hn::ShiftLeft<18>(values), hn::Set(d32, 0xFC0000)),
             hn::And(hn::ShiftLeft<4>(values), hn::Set(d32, 0x3F000))),
      hn::Or(hn::And(hn::ShiftRight<10>(values), hn::Set(d32, 0xFC0)), hn::ShiftRight<24>(values)));
  const auto gather = Bytes16(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0x80, 0x80, 0x80, 0x80);
  hn::StoreU(hn::TableLookupBytesOr0(hn::BitCast(d, number), gather), d,
             reinterpret_cast<std::uint8_t*>(out));
  return true;
}

char* DecodeRunsImpl(const unsigned char* in, std::size_t n, std::size_t& read, char* out) {
  std::size_t i = 0;
  while (n - i >= 16 && DecodeSixteen(in + i, out)) {
    i += 16;
    out += 12;
    if (i < n && in[i] == '\n') {
      ++i;
    } else if (n - i >= 2 && in[i] == '\r' && in[i + 1] == '\n') {
      i += 2;
    }
  }
  read = i;
  return out;
}
#endif

}  // namespace quillnet::mail_safe_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillnet::mail_safe_kernels {
namespace {

struct Kernels {
  std::int64_t target;
  decltype(&HWY_STATIC_DISPATCH(FindBeginningImpl)) find_beginning;
  decltype(&HWY_STATIC_DISPATCH(EncodeLinesImpl)) encode_lines;
  decltype(&HWY_STATIC_DISPATCH(DecodeRunsImpl)) decode_runs;
};

constexpr Kernels kBuilt[] = {
#define VECTOR_TARGET(target, space) \
  Kernels{target, &space::FindBeginningImpl, &space::EncodeLinesImpl, &space::DecodeRunsImpl},
#include "core/vector_targets.inc"
#undef VECTOR_TARGET
};

ForVectorPath<Kernels> kernels(kBuilt);

const Kernels& Chosen() { return kernels.Get(); }

}  // namespace

std::int64_t KernelTarget() { return Chosen().target; }

std::size_t FindBeginning(const unsigned char* in, std::size_t n) {
  return Chosen().find_beginning(in, n);
}

std::size_t EncodeLines(const unsigned char* in, std::size_t lines, char* out) {
  return Chosen().encode_lines(in, lines, out);
}

char* DecodeRuns(const unsigned char* in, std::size_t n, std::size_t& read, char* out) {
  return Chosen().decode_runs(in, n, read, out);
}

}  // namespace quillnet::mail_safe_kernels
#endif
