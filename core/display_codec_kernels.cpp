// The vector work of the display codec, with Highway: one source compiled for each instruction set
// the processor family offers (see core/vector_target.h), a whole vector at a time (16 bytes on
// SSSE3, SSE4 and NEON, 32 on AVX2, 64 on AVX-512). Byte shuffles never cross a 128-bit block on
// those sets, so the work that moves bytes is done block by block.
//
// Showing bytes: each byte's UTF-8 form (one to three bytes) is worked out in three vectors, one
// for each byte of the forms, and woven into four vectors of four-byte slots, one slot per byte;
// a shuffle chosen by the lengths of four forms in a row closes the gaps. Reading text: the byte
// each character stands for is worked out at the last byte of its form, and the bytes of the
// characters' last bytes are kept.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3_DL | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/display_codec_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/code_page.h"
#include "core/display_codec_avx512.h"
#include "core/display_codec_kernels.h"
#include "core/vector_target.h"

#ifndef QUILLNET_DISPLAY_CODEC_KERNEL_TABLES
#define QUILLNET_DISPLAY_CODEC_KERNEL_TABLES
namespace quillnet::display_codec_kernels {
namespace {

using namespace code_page;

// The forms of the bytes 0x80 to 0x9F, byte by byte of the form (0 past a form's end).
struct HighForms {
  alignas(16) std::uint8_t first[32], second[32], third[32];
};

constexpr HighForms kHighForms = [] {
  HighForms f{};
  for (unsigned k = 0; k < 32; ++k) {
    const ShownByte& shown = kShownBytes[0x80 + k];
    f.first[k] = static_cast<std::uint8_t>(shown.bytes[0]);
    f.second[k] = static_cast<std::uint8_t>(shown.bytes[1]);
    f.third[k] = static_cast<std::uint8_t>(shown.bytes[2]);
  }
  return f;
}();

// Four slots of four bytes, holding forms of l0..l3 bytes: the shuffle that puts them one after
// another, for the key l0 + 4 l1 + 16 l2 + 64 l3, and their total length.
struct Gathers {
  alignas(16) std::uint8_t shuffle[256][16];
  std::uint8_t length[256];
};

constexpr Gathers kGathers = [] {
  Gathers g{};
  for (unsigned key = 0; key < 256; ++key) {
    unsigned used = 0;
    for (unsigned slot = 0; slot < 4; ++slot) {
      const unsigned length = (key >> (2 * slot)) & 3;
      for (unsigned b = 0; b < length; ++b)
        g.shuffle[key][used++] = static_cast<std::uint8_t>(4 * slot + b);
    }
    g.length[key] = static_cast<std::uint8_t>(used);
    for (unsigned k = used; k < 16; ++k) g.shuffle[key][k] = 0x80;  // zero
  }
  return g;
}();

// For each set of eight lanes (a bit each), the indexes of those lanes one after another, the
// rest 0x80 (zero).
struct Compressions {
  alignas(16) std::uint8_t lanes[256][16];
};

constexpr Compressions kCompressions = [] {
  Compressions c{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned used = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if ((bits >> lane) & 1) c.lanes[bits][used++] = static_cast<std::uint8_t>(lane);
    }
    for (unsigned k = used; k < 16; ++k) c.lanes[bits][k] = 0x80;
  }
  return c;
}();

// The characters past U+00FF that the code page carries, other than the control pictures, in a
// table of 64 places keyed by the low four bits of the byte before the last (so that one 16-byte
// lookup finds the offset).
constexpr unsigned char kWideBeforeLast[] = {0x80, 0xC5, 0xCB, 0x82, 0xC6, 0x84};
constexpr auto kWideTables = PlaceWideChars<16, 64>(kWideBeforeLast);
static_assert(kWideTables.complete);

}  // namespace
}  // namespace quillnet::display_codec_kernels
#endif

HWY_BEFORE_NAMESPACE();
namespace quillnet::display_codec_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane at a time gains nothing over the byte-by-byte code, which does the work instead.
std::size_t ShowBlocksImpl(const unsigned char*, std::size_t, char*&) { return 0; }
std::size_t ReadBlocksImpl(const unsigned char*, std::size_t, char*&, std::uint64_t&, bool&) {
  return 0;
}
std::size_t CheckBlocksImpl(const unsigned char*, std::size_t, char*&, std::uint64_t&, bool&) {
  return 0;
}
#else

// Whole vectors of bytes, of 16, 32 or 64 lanes; byte shuffles stay within their 16-lane block.
using D8 = hn::ScalableTag<std::uint8_t>;
using V8 = hn::Vec<D8>;
using M8 = hn::Mask<D8>;
constexpr std::size_t kLanes = hn::MaxLanes(D8());
// A bit for each lane, lane 0 lowest.
using LaneBits = std::conditional_t<kLanes <= 32, std::uint32_t, std::uint64_t>;
constexpr std::size_t kBitsInLaneBits = 8 * sizeof(LaneBits);
constexpr LaneBits kAllLanes =
    kLanes == kBitsInLaneBits ? ~LaneBits{0} : (LaneBits{1} << kLanes) - 1;
using D16 = hn::Full128<std::uint8_t>;  // one block
using V16 = hn::Vec<D16>;
constexpr std::size_t kBlocks = kLanes / 16;

// The bits of a mask, lane 0 lowest.
LaneBits Bits(M8 mask) {
  std::uint8_t bytes[8] = {};
  hn::StoreMaskBits(D8(), mask, bytes);
  LaneBits bits = 0;
  for (std::size_t k = 0; k < kLanes / 8; ++k) bits |= LaneBits{bytes[k]} << (8 * k);
  return bits;
}

// The blocks of a vector, lowest first. (Into an array of the caller's: a standard container of
// vectors would be made by code built for no particular instruction set.)
template <class D>
void SplitInto(D d, hn::Vec<D> v, V16* blocks) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    blocks[0] = v;
  } else {
    const hn::Half<D> half;
    SplitInto(half, hn::LowerHalf(half, v), blocks);
    SplitInto(half, hn::UpperHalf(half, v), blocks + hn::MaxLanes(half) / 16);
  }
}

// A vector with every lane `value`, made once and kept. Where a loop has more vectors live than
// registers, GCC makes a constant again at each use inside it (on AVX2, three instructions each
// time; on SSE it reads it from memory instead); one made by Kept before the loop stays in a
// register or is read from the stack.
HWY_INLINE V8 Kept(std::uint8_t value) {
  V8 v = hn::Set(D8(), value);
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128
  asm("" : "+v"(v.raw));
#endif
  return v;
}

// The bytes from lo to hi, made before a loop. A byte x is in the range where x - lo is below its
// length; that is compared as signed bytes, 0x80 added to both sides, because x86 has signed byte
// comparisons only (an unsigned one takes two more instructions there).
struct ByteRange {
  ByteRange(std::uint8_t lo, std::uint8_t hi)
      : start(Kept(static_cast<std::uint8_t>(lo - 0x80))),
        limit(Kept(static_cast<std::uint8_t>((hi - lo + 1) ^ 0x80))) {}
  M8 Holds(V8 x) const {
    const hn::RebindToSigned<D8> di;
    return hn::RebindMask(D8(), hn::Lt(hn::BitCast(di, hn::Sub(x, start)), hn::BitCast(di, limit)));
  }
  V8 start, limit;
};

// Writes the lanes of a block whose bits are set one after another and returns the end of them;
// writes up to 8 bytes past it.
char* CompressBlock(V16 v, std::uint32_t bits, char* out) {
  const D16 d;
  const hn::Half<D16> half;
  const V16 low = hn::TableLookupBytesOr0(v, hn::Load(d, kCompressions.lanes[bits & 0xFF]));
  hn::StoreU(hn::LowerHalf(half, low), half, reinterpret_cast<std::uint8_t*>(out));
  out += std::popcount(bits & 0xFF);
  const V16 high = hn::TableLookupBytesOr0(
      v, hn::Add(hn::Load(d, kCompressions.lanes[(bits >> 8) & 0xFF]), hn::Set(d, 8)));
  hn::StoreU(hn::LowerHalf(half, high), half, reinterpret_cast<std::uint8_t*>(out));
  return out + std::popcount((bits >> 8) & 0xFF);
}

// The same for a whole vector.
char* CompressTo(V8 v, LaneBits bits, char* out) {
  V16 blocks[kBlocks];
  SplitInto(D8(), v, blocks);
  for (const V16 block : blocks) {
    out = CompressBlock(block, bits & 0xFFFF, out);
    bits >>= 16;
  }
  return out;
}

// A table of 16 bytes (aligned to 16) in every block. Loaded aligned where a block is the whole
// vector, so that SSE instructions may take it from memory directly.
V8 LoadTable(const std::uint8_t* table) {
  if constexpr (kLanes == 16) return hn::Load(D8(), table);
  return hn::LoadDup128(D8(), table);
}

// Lookups of the low five or six bits of an index in a table of 32 or 64 bytes, with the masks
// they need made before a loop.
struct TableLookups {
  TableLookups() : low_four(Kept(0x0F)), bit4(Kept(0x10)), bit5(Kept(0x20)) {}
  V8 Lookup32(const std::uint8_t* table, V8 index) const {
    const V8 low = hn::And(index, low_four);
    return hn::IfThenElse(hn::TestBit(index, bit4),
                          hn::TableLookupBytes(LoadTable(table + 16), low),
                          hn::TableLookupBytes(LoadTable(table), low));
  }
  V8 Lookup64(const std::uint8_t* table, V8 index) const {
    return hn::IfThenElse(hn::TestBit(index, bit5), Lookup32(table + 32, index),
                          Lookup32(table, index));
  }
  V8 low_four, bit4, bit5;
};

// The bytes before in[i] and in[i + 1], ... in their lanes (`back` bytes back), with 0 for those
// before in[0].
template <std::size_t Back>
V8 LoadBefore(const unsigned char* in, std::size_t i) {
  const D8 d;
  if (i >= Back) return hn::LoadU(d, in + i - Back);
  alignas(64) std::uint8_t padded[Back + kLanes] = {};
  std::memcpy(padded + Back - i, in, i + kLanes - Back);
  return hn::Load(d, padded);
}

// The same where only the characters that start within `x` (in[i], ...) need the right bytes: the
// lanes of those before it may hold 0 instead. A single block shifts within its register (cheaper
// there than the loads, which may cross a cache line).
template <std::size_t Back>
V8 Before(const unsigned char* in, std::size_t i, V8 x) {
  if constexpr (kLanes == 16) return hn::ShiftLeftLanes<Back>(D8(), x);
  return LoadBefore<Back>(in, i);
}

// Writes the forms of a vector of bytes one after another, given their first, second and third
// bytes (0 past a form's end).
HWY_INLINE char* PutForms(V8 first, V8 second, V8 third, char* out) {
  const D8 d;
  const hn::Repartition<std::uint16_t, D8> d16;
  const hn::Repartition<std::uint32_t, D8> d32;
  const V8 zero = hn::Zero(d);
  // Slots of four bytes: first, second, third, 0; in block b of slots[k], those of the bytes
  // 16 b + 4 k to 16 b + 4 k + 3.
  const auto pairs_low = hn::BitCast(d16, hn::InterleaveLower(d, first, second));
  const auto pairs_high = hn::BitCast(d16, hn::InterleaveUpper(d, first, second));
  const auto thirds_low = hn::BitCast(d16, hn::InterleaveLower(d, third, zero));
  const auto thirds_high = hn::BitCast(d16, hn::InterleaveUpper(d, third, zero));
  V16 slots[4][kBlocks];
  SplitInto(d, hn::BitCast(d, hn::InterleaveLower(d16, pairs_low, thirds_low)), slots[0]);
  SplitInto(d, hn::BitCast(d, hn::InterleaveUpper(d16, pairs_low, thirds_low)), slots[1]);
  SplitInto(d, hn::BitCast(d, hn::InterleaveLower(d16, pairs_high, thirds_high)), slots[2]);
  SplitInto(d, hn::BitCast(d, hn::InterleaveUpper(d16, pairs_high, thirds_high)), slots[3]);
  // Each form's length, and for four bytes in a row the key l0 + 4 l1 + 16 l2 + 64 l3 in the top
  // byte of a 32-bit lane (the products of the other bytes stay below it or fall off the top).
  const V8 one = hn::Set(d, 1);
  const V8 lengths = hn::Add(hn::IfThenElseZero(hn::Ne(first, zero), one),
                             hn::Add(hn::IfThenElseZero(hn::Ne(second, zero), one),
                                     hn::IfThenElseZero(hn::Ne(third, zero), one)));
  const auto keys = hn::ShiftRight<24>(hn::Mul(
      hn::BitCast(d32, lengths), hn::Set(d32, (1u << 24) | (1u << 18) | (1u << 12) | (1u << 6))));
  alignas(64) std::uint32_t key[kLanes / 4];
  hn::Store(keys, d32, key);
  const D16 d_block;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint32_t four = key[4 * b + k];
      const V16 gathered =
          hn::TableLookupBytesOr0(slots[k][b], hn::Load(d_block, kGathers.shuffle[four]));
      hn::StoreU(gathered, d_block, reinterpret_cast<std::uint8_t*>(out));
      out += kGathers.length[four];
    }
  }
  return out;
}

std::size_t ShowBlocksImpl(const unsigned char* in, std::size_t n, char*& out_ref) {
  const D8 d;
  char* out = out_ref;
  const V8 cr = Kept(kCr), lf = Kept(kLf), tab = Kept('\t'), del = Kept(0x7F);
  const V8 picture_lead = Kept(0xE2), picture_middle = Kept(0x90), picture_of_delete = Kept(0xA1),
           high_bit = Kept(0x80), lead_c2 = Kept(0xC2), lead_c3 = Kept(0xC3), low_six = Kept(0xBF);
  const ByteRange printable_range(0x20, 0x7E), low_controls(0x00, 0x1F), latin_range(0xA0, 0xFF),
      c3_range(0xC0, 0xFF), high_controls(0x80, 0x9F);
  const TableLookups tables;
  std::size_t i = 0;
  // One byte past each vector is read to see whether a CR that ends it has its LF.
  for (; n - i > kLanes; i += kLanes) {
    const V8 x = hn::LoadU(d, in + i);
    const M8 printable = printable_range.Holds(x);
    if (hn::AllTrue(d, printable)) {  // printable ASCII, shown as itself
      hn::StoreU(x, d, reinterpret_cast<std::uint8_t*>(out));
      out += kLanes;
      continue;
    }
    const V8 next = hn::LoadU(d, in + i + 1);
    const V8 previous = LoadBefore<1>(in, i);
    // CR LF: a line break where the CR is, nothing for the LF.
    const M8 line_break = hn::And(hn::Eq(x, cr), hn::Eq(next, lf));
    const M8 dropped = hn::And(hn::Eq(x, lf), hn::Eq(previous, cr));
    if (kLanes == 16 && hn::AllFalse(d, hn::Or(hn::Eq(x, cr), dropped))) {
      // Without line breaks, copying each byte's form from a table is faster than working 16
      // forms out in vectors; from 32 on, the vectors are faster (measured).
      for (std::size_t k = 0; k < kLanes; ++k) {
        const ShownByte& shown = kShownBytes[in[i + k]];
        std::memcpy(out, shown.bytes, 4);
        out += shown.bytes[3];
      }
      continue;
    }
    if (hn::AllTrue(d, hn::Or(printable, hn::Or(line_break, dropped)))) {
      // Printable ASCII and CR LF pairs, as in most mail: each pair's CR becomes the line
      // break, and its LF goes.
      out = CompressTo(hn::IfThenElse(line_break, lf, x), ~Bits(dropped) & kAllLanes, out);
      continue;
    }

    // ASCII stands for itself, but for the controls: the pictures E2 90 80+byte (U+2400 + byte),
    // and E2 90 A1 (U+2421) for 127. Tab stands for itself.
    const M8 control = hn::AndNot(hn::Eq(x, tab), hn::Or(low_controls.Holds(x), hn::Eq(x, del)));
    V8 first = hn::IfThenElse(control, picture_lead, x);
    V8 second = hn::IfThenElseZero(control, picture_middle);
    V8 third = hn::IfThenElseZero(
        control, hn::IfThenElse(hn::Eq(x, del), picture_of_delete, hn::Or(x, high_bit)));
    // 0xA0 to 0xFF: C2 or C3, then 80 + the low six bits.
    const M8 latin = latin_range.Holds(x);
    first = hn::IfThenElse(latin, hn::IfThenElse(c3_range.Holds(x), lead_c3, lead_c2), first);
    second = hn::IfThenElse(latin, hn::And(x, low_six), second);
    // 0x80 to 0x9F: from their table.
    const M8 high_control = high_controls.Holds(x);
    first = hn::IfThenElse(high_control, tables.Lookup32(kHighForms.first, x), first);
    second = hn::IfThenElse(high_control, tables.Lookup32(kHighForms.second, x), second);
    third = hn::IfThenElse(high_control, tables.Lookup32(kHighForms.third, x), third);
    // Line breaks.
    const M8 single = hn::Or(line_break, dropped);
    first = hn::IfThenElse(line_break, lf, hn::IfThenZeroElse(dropped, first));
    second = hn::IfThenZeroElse(single, second);
    third = hn::IfThenZeroElse(single, third);
    out = PutForms(first, second, third, out);
  }
  // The LF of a CR LF that ended the last vector was shown with it.
  if (i > 0 && in[i - 1] == kCr && in[i] == kLf) ++i;
  out_ref = out;
  return i;
}

// Writes the lanes of a block marked in `put`, each marked in `breaks` too with a CR before it.
char* PutBlockWithLineBreaks(V16 bytes, std::uint32_t breaks, std::uint32_t put, char* out) {
  if (breaks == 0) return CompressBlock(bytes, put, out);
  // Every byte gets a place before it for a CR.
  const D16 d;
  const auto spread = [](std::uint32_t b) {  // bit k to bit 2k
    b = (b | (b << 4)) & 0x0F0F;
    b = (b | (b << 2)) & 0x3333;
    return (b | (b << 1)) & 0x5555;
  };
  const V16 cr = hn::Set(d, kCr);
  out = CompressBlock(hn::InterleaveLower(d, cr, bytes),
                      spread(breaks & 0xFF) | (spread(put & 0xFF) << 1), out);
  return CompressBlock(hn::InterleaveUpper(d, cr, bytes),
                       spread(breaks >> 8) | (spread(put >> 8) << 1), out);
}

// The same for a whole vector.
HWY_INLINE char* PutWithLineBreaks(V8 bytes, LaneBits breaks, LaneBits put, char* out) {
  if (breaks == 0) return CompressTo(bytes, put, out);
  V16 blocks[kBlocks];
  SplitInto(D8(), bytes, blocks);
  for (const V16 block : blocks) {
    out = PutBlockWithLineBreaks(block, breaks & 0xFFFF, put & 0xFFFF, out);
    breaks >>= 16;
    put >>= 16;
  }
  return out;
}

// Reads blocks, writing their bytes where `kWrite`; without it, only checks what it takes.
template <bool kWrite>
std::size_t ReadOrCheckBlocks(const unsigned char* in, std::size_t n, char*& out_ref,
                              std::uint64_t& chars_ref, bool& after_cr_ref) {
  const D8 d;
  const hn::RebindToSigned<D8> di;
  char* out = out_ref;
  std::uint64_t chars = chars_ref;
  bool after_cr = after_cr_ref;
  const V8 cr = Kept(kCr), lf = Kept(kLf), lead3_byte = Kept(0xE2), lead_c3 = Kept(0xC3),
           c3_offset = Kept(0x40), picture_middle = Kept(0x90), picture_of_delete_last = Kept(0xA1),
           del = Kept(0x7F), low_five = Kept(0x1F);
  const ByteRange continuation(0x80, 0xBF), lead2_range(0xC2, 0xDF), latin_lead(0xC2, 0xC3),
      picture_last(0x80, 0x9F);
  const TableLookups tables;
  std::size_t i = 0;
  while (n - i >= kLanes) {
    const V8 x = hn::LoadU(d, in + i);
    const M8 is_cr = hn::Eq(x, cr), is_lf = hn::Eq(x, lf);
    const M8 high = hn::RebindMask(d, hn::Lt(hn::BitCast(di, x), hn::Zero(di)));
    if (hn::AllFalse(d, hn::Or(high, hn::Or(is_cr, is_lf)))) {  // plain ASCII, as it is
      if constexpr (kWrite) {
        hn::StoreU(x, d, reinterpret_cast<std::uint8_t*>(out));
        out += kLanes;
      }
      i += kLanes;
      chars += kLanes;
      after_cr = false;
      continue;
    }
    const LaneBits cr_bits = Bits(is_cr), lf_bits = Bits(is_lf);
    const LaneBits lf_after_cr_here = lf_bits & ((cr_bits << 1) | LaneBits{after_cr});
    if (hn::AllFalse(d, high)) {
      // ASCII with line breaks, as in most mail: CR LF for each, one for a CR LF pair.
      if constexpr (kWrite)
        out = PutWithLineBreaks(hn::IfThenElse(hn::Or(is_cr, is_lf), lf, x),
                                (cr_bits | lf_bits) & ~lf_after_cr_here,
                                kAllLanes & ~lf_after_cr_here, out);
      chars += kLanes;
      after_cr = (cr_bits >> (kLanes - 1)) & 1;
      i += kLanes;
      continue;
    }
    // The bytes one and two before, in each lane. The vector starts with a whole character, so
    // those before it end a character and are neither leads nor the middle of one.
    const V8 previous = Before<1>(in, i, x);
    const V8 second_before = Before<2>(in, i, x);

    // The forms taken: C2 to DF with one continuation byte, E2 with two.
    const M8 is_cont = continuation.Holds(x);
    const LaneBits cont = Bits(is_cont);
    const LaneBits lead2 = Bits(lead2_range.Holds(x));
    const LaneBits lead3 = Bits(hn::Eq(x, lead3_byte));
    const LaneBits expected = ((lead2 << 1) | (lead3 << 1) | (lead3 << 2)) & kAllLanes;
    const LaneBits last2 = cont & (lead2 << 1), last3 = cont & (lead3 << 2);

    // The byte each character stands for, at the last byte of its form (other lanes get values
    // that are never kept). C2 xx stands for xx, C3 xx for xx + 0x40.
    V8 bytes = hn::IfThenElse(hn::Eq(previous, lead_c3), hn::Add(x, c3_offset), x);
    const M8 after_latin_lead = latin_lead.Holds(previous);
    // E2 90 80 to E2 90 9F stand for 0 to 31, E2 90 A1 for 127: the control pictures.
    const M8 picture_end =
        hn::And(hn::Eq(previous, picture_middle), hn::Eq(second_before, lead3_byte));
    const M8 picture_of_delete = hn::Eq(x, picture_of_delete_last);
    bytes = hn::IfThenElse(picture_end,
                           hn::IfThenElse(picture_of_delete, del, hn::And(x, low_five)), bytes);
    const LaneBits picture = last3 & Bits(picture_end);
    const LaneBits known_picture = picture & Bits(hn::Or(picture_last.Holds(x), picture_of_delete));
    // The other characters past U+00FF from their table.
    const V8 place = hn::Add(
        hn::TableLookupBytes(LoadTable(kWideTables.offset), hn::And(previous, tables.low_four)), x);
    bytes = hn::IfThenElse(hn::AndNot(hn::Or(after_latin_lead, picture_end), is_cont),
                           tables.Lookup64(kWideTables.byte, place), bytes);
    const LaneBits wide = ((last2 & ~Bits(after_latin_lead)) | last3) & ~picture;
    const LaneBits known_wide =
        wide & Bits(hn::Eq(tables.Lookup64(kWideTables.before_last, place), previous));

    // Taken: the characters before the first that is not, and before one cut by the vector's end.
    const LaneBits high_bits = Bits(high);
    std::uint32_t end = kLanes;
    const LaneBits bad_here = (high_bits & ~(cont | lead2 | lead3)) | (cont & ~expected);
    if (bad_here != 0) end = static_cast<std::uint32_t>(std::countr_zero(bad_here));
    const LaneBits bad_within =
        (expected & ~cont) | (wide & ~known_wide) | (picture & ~known_picture);
    if (bad_within != 0) {
      // The character's first byte: the last byte before that is no continuation byte.
      const LaneBits before = ~cont & ((LaneBits{1} << std::countr_zero(bad_within)) - 1);
      end = std::min<std::uint32_t>(
          end, kBitsInLaneBits - 1 - static_cast<std::uint32_t>(std::countl_zero(before)));
    }
    if (((lead2 | lead3) >> (kLanes - 1)) & 1) end = std::min<std::uint32_t>(end, kLanes - 1);
    if ((lead3 >> (kLanes - 2)) & 1) end = std::min<std::uint32_t>(end, kLanes - 2);
    if (end == 0) break;

    const LaneBits range = end == kBitsInLaneBits ? ~LaneBits{0} : (LaneBits{1} << end) - 1;
    const LaneBits last = ~(expected >> 1) & range;
    const LaneBits lf_after_cr = lf_after_cr_here & range;
    const LaneBits breaks = (cr_bits | lf_bits) & range & ~lf_after_cr;
    if constexpr (kWrite) {
      bytes = hn::IfThenElse(hn::Or(is_cr, is_lf), lf, bytes);
      out = PutWithLineBreaks(bytes, breaks, last & ~lf_after_cr, out);
    }
    chars += static_cast<std::uint64_t>(std::popcount(last));
    after_cr = (cr_bits >> (end - 1)) & 1;
    i += end;
  }
  out_ref = out;
  chars_ref = chars;
  after_cr_ref = after_cr;
  return i;
}

std::size_t ReadBlocksImpl(const unsigned char* in, std::size_t n, char*& out, std::uint64_t& chars,
                           bool& after_cr) {
  return ReadOrCheckBlocks<true>(in, n, out, chars, after_cr);
}

std::size_t CheckBlocksImpl(const unsigned char* in, std::size_t n, char*& scratch,
                            std::uint64_t& chars, bool& after_cr) {
  return ReadOrCheckBlocks<false>(in, n, scratch, chars, after_cr);
}
#endif

}  // namespace quillnet::display_codec_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillnet::display_codec_kernels {
namespace {

// The AVX-512 path takes the code written for that set's byte instructions where the processor
// has them (and tests allow it): measured, it is several times faster there than Highway's code.
std::atomic<bool> avx512_bytes_allowed{true};

#if HWY_TARGETS & HWY_AVX3
bool Avx512BytesUsable() {
  return display_codec_avx512::Runs() && avx512_bytes_allowed.load(std::memory_order_relaxed);
}
#endif

struct Kernels {
  std::int64_t target;
  decltype(&HWY_STATIC_DISPATCH(ShowBlocksImpl)) show_blocks;
  decltype(&HWY_STATIC_DISPATCH(ReadBlocksImpl)) read_blocks;
  decltype(&HWY_STATIC_DISPATCH(CheckBlocksImpl)) check_blocks;
  bool (*usable)() = nullptr;
};

constexpr Kernels kBuilt[] = {
#if HWY_TARGETS & HWY_AVX3
    // (Checking, it writes the bytes anyway, into the caller's scratch memory.)
    Kernels{HWY_AVX3, &display_codec_avx512::ShowBlocks, &display_codec_avx512::ReadBlocks,
            &display_codec_avx512::ReadBlocks, &Avx512BytesUsable},
#endif
#define VECTOR_TARGET(target, space) \
  Kernels{target, &space::ShowBlocksImpl, &space::ReadBlocksImpl, &space::CheckBlocksImpl},
#include "core/vector_targets.inc"
#undef VECTOR_TARGET
};

ForVectorPath<Kernels> kernels(kBuilt);

}  // namespace

void UseAvx512BytesForTest(bool allowed) {
  avx512_bytes_allowed.store(allowed);
  ChooseVectorCodeAgainForTest();
}

std::size_t ShowBlocks(const unsigned char* in, std::size_t n, char*& out) {
  return kernels.Get().show_blocks(in, n, out);
}

std::size_t ReadBlocks(const unsigned char* in, std::size_t n, char*& out, std::uint64_t& chars,
                       bool& after_cr) {
  return kernels.Get().read_blocks(in, n, out, chars, after_cr);
}

std::size_t CheckBlocks(const unsigned char* in, std::size_t n, char* scratch, std::uint64_t& chars,
                        bool& after_cr) {
  return kernels.Get().check_blocks(in, n, scratch, chars, after_cr);
}

}  // namespace quillnet::display_codec_kernels
#endif
