// The vector work of the display codec, with Highway: one source compiled for each instruction set
// the processor family offers (see core/vector/vector_target.h), a whole vector at a time (16 bytes
// on SSSE3, SSE4 and NEON, 32 on AVX2, 64 on AVX-512). Byte shuffles never cross a 128-bit block on
// those sets but AVX-512 with its byte instructions, which the AVX-512 code takes: elsewhere the
// work that moves bytes is done block by block.
//
// Showing bytes: each byte's UTF-8 form (one to three bytes) is worked out in three vectors, one
// for each byte of the forms, and woven into four vectors of four-byte slots, one slot per byte;
// a shuffle chosen by the lengths of four forms in a row closes the gaps. Copying each form from
// a table is faster in vectors of 16 bytes, and in vectors of 32 where no line break is to be
// made. Reading text: the byte each character stands for is worked out at the last byte of its
// form, from the bytes before it, and the bytes of the characters' last bytes are kept.
//
// Where the data can go either way at random, as whether a vector ends inside a character, the
// code chooses nothing by it: a branch guessed wrong costs more than the work it would save.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/vector/display_codec_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/message/code_page.h"
#include "core/vector/display_codec_kernels.h"
#include "core/vector/vector_target.h"

// The tables of the vector code, where any is built (see below for the sets that build none).
#if !defined(QUILLNET_DISPLAY_CODEC_KERNEL_TABLES) && (HWY_TARGETS & ~(HWY_SCALAR | HWY_EMU128))
#define QUILLNET_DISPLAY_CODEC_KERNEL_TABLES
namespace quillnet::display_codec_kernels {
namespace {

using namespace code_page;

// The forms of the bytes 0x80 to 0x9F, byte by byte of the form (0 past a form's end).
struct HighForms {
  alignas(16) std::uint8_t first[32], second[32], third[32];
  std::uint8_t padding[32];  // read, never used, by lookups in 64 bytes from `third`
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

// The forms of kShownBytes as words: the form's bytes from the lowest on, its length in the top
// byte (which lands past the form when the word is stored). Past the 256 bytes, at 256 + byte,
// the forms of the two bytes of a CR LF pair: the line break for the CR, nothing for the LF.
constexpr std::size_t kPairForms = 256;
constexpr auto kShownWords = [] {
  std::array<std::uint32_t, 2 * 256> words{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned k = 0; k < 4; ++k) {
      words[b] |= std::uint32_t{static_cast<std::uint8_t>(kShownBytes[b].bytes[k])} << (8 * k);
    }
  }
  words[kPairForms + kCr] = std::uint32_t{1} << 24 | kLf;
  words[kPairForms + kLf] = 0;
  return words;
}();

// Four slots of four bytes, holding forms of l0..l3 bytes: for the key l0 + 4 l1 + 16 l2 + 64 l3,
// the shuffle that puts them one after another, and their total length in its last place (which
// chooses a byte that lands past the forms).
struct Gathers {
  alignas(16) std::uint8_t shuffle[256][16];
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
    for (unsigned k = used; k < 15; ++k) g.shuffle[key][k] = 0x80;  // zero
    g.shuffle[key][15] = static_cast<std::uint8_t>(used);
  }
  return g;
}();

// For each set of eight lanes (a bit each), the indexes of those lanes one after another, the
// rest 0x80 (zero); in the row's second half the same plus 8, for the upper eight lanes of a
// block, read as the first half of 16 bytes from there (hence the padding after the last row).
struct Compressions {
  alignas(16) std::uint8_t lanes[256][16];
  std::uint8_t padding[8];
};

constexpr Compressions kCompressions = [] {
  Compressions c{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned used = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if ((bits >> lane) & 1) c.lanes[bits][used++] = static_cast<std::uint8_t>(lane);
    }
    for (unsigned k = used; k < 8; ++k) c.lanes[bits][k] = 0x80;
    for (unsigned k = 0; k < 8; ++k) c.lanes[bits][8 + k] = c.lanes[bits][k] | 8;
  }
  return c;
}();

#if HWY_TARGETS & HWY_AVX3
// For AVX-512's byte permutes. Reading: the lanes of each half of a vector, each twice.
// Showing: the forms of 16 bytes one after another, three places each (places 48 on unused):
// the byte whose form a place holds, as an index into the first and the second bytes of the forms
// together (64 on for the second) and as an index into one vector.
struct BytePermutes {
  alignas(64) std::uint8_t twice[2][64];
  alignas(64) std::uint8_t first_second[4][64], byte_of_place[4][64];
};

constexpr BytePermutes kBytePermutes = [] {
  BytePermutes p{};
  for (unsigned j = 0; j < 64; ++j) {
    p.twice[0][j] = static_cast<std::uint8_t>(j / 2);
    p.twice[1][j] = static_cast<std::uint8_t>(32 + j / 2);
    for (unsigned group = 0; group < 4; ++group) {
      const auto byte = static_cast<std::uint8_t>(group * 16 + (j < 48 ? j / 3 : 0));
      p.first_second[group][j] = static_cast<std::uint8_t>(j % 3 == 1 ? 64 + byte : byte);
      p.byte_of_place[group][j] = byte;
    }
  }
  return p;
}();

constexpr std::uint64_t kEvenLanes = 0x5555555555555555;
constexpr std::uint64_t kFormPlaces = 0x0000FFFFFFFFFFFF;   // places 0 to 47
constexpr std::uint64_t kThirdPlaces = 0x0000924924924924;  // places 2, 5, ..., 47
#endif

// No form has a 0 byte, so the bytes that are 0 are those past the end of a form.
constexpr bool FormsHaveNoZeroByte() {
  for (unsigned b = 0; b < 256; ++b) {
    const int length = kShownBytes[b].bytes[3];
    for (int k = 0; k < 3; ++k) {
      if ((kShownBytes[b].bytes[k] == 0) != (k >= length)) return false;
    }
  }
  return true;
}
static_assert(FormsHaveNoZeroByte());

// The characters past U+00FF that the code page carries, other than the control pictures, in a
// table of 64 places keyed by the low four bits of the byte before the last (so that one 16-byte
// lookup finds the offset).
constexpr unsigned char kWideBeforeLast[] = {0x80, 0xC5, 0xCB, 0x82, 0xC6, 0x84};
constexpr auto kWideTables = PlaceWideChars<16, 64>(kWideBeforeLast);
static_assert(kWideTables.complete);

// What reading needs to know of a byte, by its low four bits. A place for none of the bytes named
// holds a byte whose low four bits differ from the place's, which no byte equals: a byte equals
// the entry of its low four bits exactly when it is one of them.
struct ReadTables {
  // The bytes before the last of the characters in kWideTables (their low four bits differ).
  alignas(16) std::uint8_t page[16];
  // For those: their characters' offset in kWideTables, and a tag of their own in the top three
  // bits (001 to 110).
  alignas(16) std::uint8_t offset[16], tag[16];
  // Each character's byte (100 in the top three bits), XORed with the tag of its byte before the
  // last; 0x60 (011) where no character is. XORed with the tag of the byte before the last at
  // hand, an entry gives a byte from 0x80 to 0x9F exactly when it is that character's.
  alignas(16) std::uint8_t wide[64];
};

constexpr ReadTables kReadTables = [] {
  ReadTables t{};
  for (unsigned low = 0; low < 16; ++low) {
    t.page[low] = static_cast<std::uint8_t>(low ^ 1);
  }
  const auto tag_of = [](std::size_t k) { return static_cast<std::uint8_t>((k + 1) << 5); };
  for (std::size_t k = 0; k < std::size(kWideBeforeLast); ++k) {
    const unsigned char page = kWideBeforeLast[k];
    t.page[page & 0x0F] = page;
    t.offset[page & 0x0F] = kWideTables.offset[page & 0x0F];
    t.tag[page & 0x0F] = tag_of(k);
  }
  for (std::size_t place = 0; place < 64; ++place) {
    t.wide[place] = 0x60;
    for (std::size_t k = 0; k < std::size(kWideBeforeLast); ++k) {
      if (kWideTables.before_last[place] == kWideBeforeLast[k]) {
        t.wide[place] = static_cast<std::uint8_t>(kWideTables.byte[place] ^ tag_of(k));
      }
    }
  }
  return t;
}();
static_assert(std::size(kWideBeforeLast) < 7, "tags of three bits, 111 being no tag's");

}  // namespace
}  // namespace quillnet::display_codec_kernels
#endif

// On AVX-512 this code takes the set's byte instructions too (VBMI, VBMI2: permutes of bytes across
// a whole register and compression of bytes), and runs only where the processor has them.
#if HWY_TARGET == HWY_AVX3
HWY_PUSH_ATTRIBUTES(HWY_TARGET_STR ",avx512vbmi,avx512vbmi2");
#else
HWY_BEFORE_NAMESPACE();
#endif
namespace quillnet::display_codec_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// One lane at a time, or vectors emulated a lane at a time (as in the page's WebAssembly), gain
// nothing over the byte-by-byte code, which does the work instead (measured).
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

// Vectors of one byte in every lane, for Kept.
struct Splats {
  alignas(16) std::uint8_t rows[256][16];
};

constexpr Splats kSplats = [] {
  Splats s{};
  for (unsigned v = 0; v < 256; ++v) {
    for (auto& lane : s.rows[v]) lane = static_cast<std::uint8_t>(v);
  }
  return s;
}();

// A vector with every lane `value`, made once and kept. Where a loop has more vectors live than
// registers, GCC makes a constant again at each use inside it (on AVX2, three instructions each
// time); one made by Kept before the loop stays in a register or is read from the stack. In
// vectors of 16 bytes it is read from memory where it is used, which is faster there (measured).
HWY_INLINE V8 Kept(std::uint8_t value) {
  if constexpr (kLanes == 16) return hn::Load(D8(), kSplats.rows[value]);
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
  const V16 high =
      hn::TableLookupBytesOr0(v, hn::LoadU(d, kCompressions.lanes[(bits >> 8) & 0xFF] + 8));
  hn::StoreU(hn::LowerHalf(half, high), half, reinterpret_cast<std::uint8_t*>(out));
  return out + std::popcount((bits >> 8) & 0xFF);
}

// The same for a whole vector.
char* CompressTo(V8 v, LaneBits bits, char* out) {
#if HWY_TARGET == HWY_AVX3
  // AVX-512's compression of bytes (VBMI2) into a register, which is then stored: the form that
  // stores by itself is many times slower on some processors.
  hn::StoreU(V8{_mm512_maskz_compress_epi8(bits, v.raw)}, D8(),
             reinterpret_cast<std::uint8_t*>(out));
  return out + std::popcount(bits);
#else
  V16 blocks[kBlocks];
  SplitInto(D8(), v, blocks);
  for (const V16 block : blocks) {
    out = CompressBlock(block, bits & 0xFFFF, out);
    bits >>= 16;
  }
  return out;
#endif
}

// A table of 16 bytes (aligned to 16) in every block. Loaded aligned where a block is the whole
// vector, so that SSE instructions may take it from memory directly.
V8 LoadTable(const std::uint8_t* table) {
  if constexpr (kLanes == 16) return hn::Load(D8(), table);
  return hn::LoadDup128(D8(), table);
}

// Lanes of `yes` where bit kBit of `selector` is set, of `no` elsewhere.
template <int kBit>
HWY_INLINE V8 IfBitThenElse(V8 selector, V8 yes, V8 no) {
  const D8 d;
  // The bit moved to the top of its byte: shifting 16-bit lanes moves no bit past a byte's top.
  const hn::Repartition<std::uint16_t, D8> d16;
  const V8 top = hn::BitCast(d, hn::ShiftLeft<7 - kBit>(hn::BitCast(d16, selector)));
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSE4
  // The byte blend of SSE4 and AVX2 and the masks of AVX-512 look at a byte's top bit only.
  return hn::IfThenElse(hn::MaskFromVec(top), yes, no);
#else
  const hn::RebindToSigned<D8> di;
  return hn::IfThenElse(hn::MaskFromVec(hn::BitCast(d, hn::BroadcastSignBit(hn::BitCast(di, top)))),
                        yes, no);
#endif
}

// Lookups of the low five or six bits of an index in a table of 32 or 64 bytes.
struct TableLookups {
  explicit TableLookups(V8 low_four_bits) : low_four(low_four_bits) {}
#if HWY_TARGET == HWY_AVX3
  // One permute of bytes across the register (VBMI), which Highway 1.0 does not offer for bytes.
  // The lookup in 32 bytes reads 64.
  V8 Lookup32(const std::uint8_t* table, V8 index) const { return Lookup64(table, index); }
  V8 Lookup64(const std::uint8_t* table, V8 index) const {
    return V8{_mm512_permutexvar_epi8(index.raw, hn::LoadU(D8(), table).raw)};
  }
#else
  V8 Lookup32(const std::uint8_t* table, V8 index) const {
    const V8 low = hn::And(index, low_four);
    return IfBitThenElse<4>(index, hn::TableLookupBytes(LoadTable(table + 16), low),
                            hn::TableLookupBytes(LoadTable(table), low));
  }
  V8 Lookup64(const std::uint8_t* table, V8 index) const {
    const V8 low = hn::And(index, low_four);
    const V8 lower = IfBitThenElse<4>(index, hn::TableLookupBytes(LoadTable(table + 16), low),
                                      hn::TableLookupBytes(LoadTable(table), low));
    const V8 upper = IfBitThenElse<4>(index, hn::TableLookupBytes(LoadTable(table + 48), low),
                                      hn::TableLookupBytes(LoadTable(table + 32), low));
    return IfBitThenElse<5>(index, upper, lower);
  }
#endif
  V8 low_four;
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

// Writes the forms of a vector of bytes one after another, given their first, second and third
// bytes (0 past a form's end).
#if HWY_TARGET == HWY_AVX3
HWY_INLINE char* PutForms(V8 first, V8 second, V8 third, V8 /*one*/, char* out) {
  // The forms of 16 bytes at a time put in their places by permutes (VBMI), three places each,
  // and the bytes that are not 0 kept.
  for (std::size_t group = 0; group < 4; ++group) {
    __m512i forms = _mm512_maskz_permutex2var_epi8(
        kFormPlaces, first.raw, hn::Load(D8(), kBytePermutes.first_second[group]).raw, second.raw);
    forms = _mm512_mask_permutexvar_epi8(
        forms, kThirdPlaces, hn::Load(D8(), kBytePermutes.byte_of_place[group]).raw, third.raw);
    out = CompressTo(V8{forms}, _mm512_test_epi8_mask(forms, forms), out);
  }
  return out;
}
#else
HWY_INLINE char* PutForms(V8 first, V8 second, V8 third, V8 one, char* out) {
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
  // Each form's length, two bits; for four bytes in a row (a 32-bit lane) the key
  // l0 + 4 l1 + 16 l2 + 64 l3, times 16 to point at its row of kGathers.
  const V8 lengths =
      hn::Add(hn::Add(hn::Min(first, one), hn::Min(second, one)), hn::Min(third, one));
  auto keys = hn::BitCast(d32, lengths);
  keys = hn::Or(keys, hn::ShiftRight<6>(keys));   // l1 beside l0, l3 beside l2
  keys = hn::Or(keys, hn::ShiftRight<12>(keys));  // l2 and l3 beside them
  keys = hn::And(hn::ShiftLeft<4>(keys), hn::Set(d32, 0xFF0));
  alignas(64) std::uint32_t key[kLanes / 4];
  hn::Store(keys, d32, key);
  const D16 d_block;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t* row = &kGathers.shuffle[0][0] + key[4 * b + k];
      const V16 gathered = hn::TableLookupBytesOr0(slots[k][b], hn::Load(d_block, row));
      hn::StoreU(gathered, d_block, reinterpret_cast<std::uint8_t*>(out));
      out += row[15];
    }
  }
  return out;
}
#endif

// The vectors of ASCII in a row after which the next ones are tested for ASCII.
constexpr int kAsciiRun = 4;

// Whether showing takes each byte's form from a table rather than working forms out in vectors,
// and whether it does so for CR LF pairs too: in vectors of 16 the table is faster for mail and
// scrambled bytes alike; in vectors of 32 it is faster for scrambled bytes only (measured).
constexpr bool kFormsFromTable = kLanes <= 32;
constexpr bool kPairsFromTable = kLanes == 16;

// Writes the forms of a vector of bytes one after another, each copied from kShownWords, those
// of the bytes of CR LF pairs (marked in `pairs`) from its second part. Eight bytes at a time, and
// those without a part of a pair the short way: in mail, with a pair in every line, most eights
// have none, so that the choice is mostly guessed right. Those take half their bytes from a word
// and load the others one by one, which shares the work between the processor's loads and its
// arithmetic (faster than either way alone, measured).
HWY_INLINE char* PutFormsFromTable(const unsigned char* in, LaneBits pairs, char* out) {
  for (std::size_t k = 0; k < kLanes; k += 8, pairs >>= 8) {
    if ((pairs & 0xFF) == 0) {
      std::uint32_t four;
      std::memcpy(&four, in + k, 4);
      for (std::size_t b = 0; b < 8; ++b) {
        const std::uint32_t form = kShownWords[b < 4 ? (four >> (8 * b)) & 0xFF : in[k + b]];
        std::memcpy(out, &form, 4);
        out += form >> 24;
      }
    } else {
      for (std::size_t b = 0; b < 8; ++b) {
        const std::uint32_t form = kShownWords[in[k + b] | ((pairs >> b) & 1) << 8];
        std::memcpy(out, &form, 4);
        out += form >> 24;
      }
    }
  }
  return out;
}

// How many vectors after one with line breaks are still taken the way line breaks need.
constexpr int kQuietVectors = static_cast<int>(512 / kLanes);

std::size_t ShowBlocksImpl(const unsigned char* in, std::size_t n, char*& out_ref) {
  const D8 d;
  char* out = out_ref;
  const V8 cr = Kept(kCr), lf = Kept(kLf), tab = Kept('\t'), del = Kept(0x7F);
  const V8 picture_lead = Kept(0xE2), picture_middle = Kept(0x90), picture_of_delete = Kept(0xA1),
           high_bit = Kept(0x80), lead_c2 = Kept(0xC2), lead_c3 = Kept(0xC3), low_six = Kept(0xBF),
           one = Kept(1);
  const ByteRange printable_range(0x20, 0x7E), low_controls(0x00, 0x1F), latin_range(0xA0, 0xFF),
      c3_range(0xC0, 0xFF), high_controls(0x80, 0x9F);
  const TableLookups tables(Kept(0x0F));
  std::size_t i = 0;
  int ascii_run = kAsciiRun;  // vectors of printable ASCII and line breaks just before, at least
  int quiet = 0;              // vectors still to work out in vectors after one with a CR LF pair
  // One byte past each vector is read to see whether a CR that ends it has its LF.
  for (; n - i > kLanes; i += kLanes) {
    const V8 x = hn::LoadU(d, in + i);
    const V8 next = hn::LoadU(d, in + i + 1);
    const V8 previous = LoadBefore<1>(in, i);
    // CR LF: a line break where the CR is, nothing for the LF.
    const M8 line_break = hn::And(hn::Eq(x, cr), hn::Eq(next, lf));
    const M8 dropped = hn::And(hn::Eq(x, lf), hn::Eq(previous, cr));
    // Printable ASCII and CR LF pairs, as in mail in English, without working out forms. Where
    // they come only now and then, as in mail in other languages, a test of each vector would
    // guess wrong each time and cost more than it saves: the test is made only in runs of them.
    const bool ascii =
        hn::AllTrue(d, hn::Or(printable_range.Holds(x), hn::Or(line_break, dropped)));
    if (ascii_run >= kAsciiRun && ascii) {
      out = CompressTo(hn::IfThenElse(line_break, lf, x), ~Bits(dropped) & kAllLanes, out);
      continue;
    }
    ascii_run = ascii ? ascii_run + 1 : 0;
    if constexpr (kFormsFromTable) {
      // Where the table is not the faster for CR LF pairs, vectors are taken from it unless one
      // of the last few had a part of a pair. (Mail has one in every line, scrambled text hardly
      // ever.)
      const LaneBits pairs = Bits(hn::Or(line_break, dropped));
      if constexpr (!kPairsFromTable) quiet = pairs != 0 ? kQuietVectors : quiet - (quiet > 0);
      if (kPairsFromTable || (quiet == 0 && pairs == 0)) {
        out = PutFormsFromTable(in + i, pairs, out);
        continue;
      }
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
    out = PutForms(first, second, third, one, out);
  }
  // The LF of a CR LF that ended the last vector was shown with it.
  if (i > 0 && in[i - 1] == kCr && in[i] == kLf) ++i;
  out_ref = out;
  return i;
}

// Writes the bytes read from vectors: the lanes marked in `put`, each marked in `breaks` too with
// a CR before it. Line breaks come every line in most mail and hardly ever in scrambled text, and
// a branch that goes one way or the other at random costs more than the work it saves: once a
// vector has had line breaks, the following ones are written with room for a CR before every
// byte, whether they have line breaks or not, until several in a row have had none.
class ReadWriter {
 public:
  ReadWriter(V8 cr, V8 lf) : cr_(cr), lf_(lf) {}

  HWY_INLINE char* Put(V8 bytes, M8 breaks, M8 put, char* out) {
    const LaneBits break_bits = Bits(breaks);
    if (quiet_ == 0 && break_bits == 0) return CompressTo(bytes, Bits(put), out);
    quiet_ = break_bits != 0 ? kQuietVectors : quiet_ - 1;
    return PutWithCrs(bytes, breaks, put, out);
  }

  // The same for a vector of ASCII, given its line ends (CR or LF) and the LFs that follow a CR.
  HWY_INLINE char* PutAscii(V8 x, M8 line_end, M8 dropped, char* out) {
    const D8 d;
    if (quiet_ == 0 && hn::AllFalse(d, line_end)) {
      hn::StoreU(x, d, reinterpret_cast<std::uint8_t*>(out));
      return out + kLanes;
    }
    return Put(hn::IfThenElse(line_end, lf_, x), hn::AndNot(dropped, line_end), hn::Not(dropped),
               out);
  }

 private:
#if HWY_TARGET == HWY_AVX3
  HWY_INLINE char* PutWithCrs(V8 bytes, M8 breaks, M8 put, char* out) const {
    // Each half of the bytes, every byte twice, the first a CR; the marks spread to match.
    for (std::size_t half = 0; half < 2; ++half) {
      const V8 twice = hn::Load(D8(), kBytePermutes.twice[half]);
      const __m512i places =
          _mm512_mask_mov_epi8(_mm512_permutexvar_epi8(twice.raw, bytes.raw), kEvenLanes, cr_.raw);
      const std::uint64_t used = _pdep_u64(breaks.raw >> (32 * half), kEvenLanes) |
                                 _pdep_u64(put.raw >> (32 * half), ~kEvenLanes);
      out = CompressTo(V8{places}, used, out);
    }
    return out;
  }
#else
  HWY_INLINE char* PutWithCrs(V8 bytes, M8 breaks, M8 put, char* out) const {
    const D8 d;
    // Each byte with a place for a CR before it, and each place's mark, in the same lanes.
    V16 low[kBlocks], high[kBlocks];
    SplitInto(d, hn::InterleaveLower(d, cr_, bytes), low);
    SplitInto(d, hn::InterleaveUpper(d, cr_, bytes), high);
    const V8 marks_of_breaks = hn::VecFromMask(d, breaks), marks_of_put = hn::VecFromMask(d, put);
    LaneBits low_bits =
        Bits(hn::MaskFromVec(hn::InterleaveLower(d, marks_of_breaks, marks_of_put)));
    LaneBits high_bits =
        Bits(hn::MaskFromVec(hn::InterleaveUpper(d, marks_of_breaks, marks_of_put)));
    for (std::size_t b = 0; b < kBlocks; ++b) {
      out = CompressBlock(low[b], low_bits & 0xFFFF, out);
      out = CompressBlock(high[b], high_bits & 0xFFFF, out);
      low_bits >>= 16;
      high_bits >>= 16;
    }
    return out;
  }
#endif

  V8 cr_, lf_;
  int quiet_ = 0;  // vectors still to write with room for CRs
};

// The bytes from 0x80 up to a limit, made before a loop: signed bytes below limit - 0x100.
struct HighBelow {
  explicit HighBelow(unsigned limit) : limit(Kept(static_cast<std::uint8_t>(limit))) {}
  M8 Holds(V8 x) const {
    const hn::RebindToSigned<D8> di;
    return hn::RebindMask(D8(), hn::Lt(hn::BitCast(di, x), hn::BitCast(di, limit)));
  }
  V8 limit;
};

// Reads whole vectors, writing their bytes where `kWrite`; without it, only checks what it takes.
// Each character's byte is worked out at the last byte of its form, from that byte and the two
// before it, which may lie in the vector before; the bytes of the characters whose forms end in
// a vector are kept. A vector with anything else in it ends the work, which then goes back to the
// start of the character cut by the end of the vector before, if any.
template <bool kWrite>
std::size_t ReadOrCheckBlocks(const unsigned char* in, std::size_t n, char*& out_ref,
                              std::uint64_t& chars_ref, bool& after_cr_ref) {
  const D8 d;
  char* out = out_ref;
  std::uint64_t chars = chars_ref;
  const V8 cr = Kept(kCr), lf = Kept(kLf), low_four = Kept(0x0F), lead3 = Kept(0xE2),
           lead_c3 = Kept(0xC3), c3_offset = Kept(0x40), picture_middle = Kept(0x90),
           picture_of_delete_last = Kept(0xA1), low_five = Kept(0x1F), del = Kept(0x7F);
  const V8 page_table = LoadTable(kReadTables.page), offset_table = LoadTable(kReadTables.offset),
           tag_table = LoadTable(kReadTables.tag);
  const HighBelow high_byte(0x100), continuation(0xC0), high_control(0xA0);
  const ByteRange any_lead(0xC0, 0xFF), latin_lead(0xC2, 0xC3);
  const TableLookups tables(low_four);
  std::size_t i = 0;
  LaneBits owed = 0;          // 1 where the vector before ended inside a character
  int ascii_run = kAsciiRun;  // vectors of ASCII just before, at least
  ReadWriter writer(cr, lf);
  for (; n - i >= kLanes; i += kLanes) {
    const V8 x = hn::LoadU(d, in + i);
    // The bytes one and two before each lane; before in[0], nothing, or the CR the text's last
    // character was.
    V8 previous, second_before;
    if (i > 0) {
      previous = hn::LoadU(d, in + i - 1);
      second_before = hn::LoadU(d, in + i - 2);
    } else {
      alignas(64) std::uint8_t start[kLanes + 2] = {0, after_cr_ref ? kCr : std::uint8_t{0}};
      std::memcpy(start + 2, in, kLanes);
      previous = hn::LoadU(d, start + 1);
      second_before = hn::Load(d, start);
    }
    // A line break is CR LF, and the LF of a CR LF pair is no line break of its own.
    const M8 is_lf = hn::Eq(x, lf);
    const M8 line_end = hn::Or(hn::Eq(x, cr), is_lf);
    const M8 dropped = hn::And(is_lf, hn::Eq(previous, cr));
    const LaneBits high_bits = Bits(high_byte.Holds(x));
    // A run of ASCII, taken on its own without working out characters. Where ASCII comes only now
    // and then, as in most mail in other languages than English, a test of each vector would
    // guess wrong each time and cost more than it saves: the test is made only in runs of ASCII.
    // (And of `owed` and the vector in one test: `owed` holds at random.)
    if (ascii_run >= kAsciiRun && (high_bits | owed) == 0) {
      if constexpr (kWrite) out = writer.PutAscii(x, line_end, dropped, out);
      chars += kLanes;
      continue;
    }
    ascii_run = high_bits == 0 ? ascii_run + 1 : 0;
    const V8 low_before = hn::And(previous, low_four);

    // The forms: a lead (C0 to FF) and a continuation byte (80 to BF), or E2 and two. Leads the
    // code page does not use are taken for two-byte ones here, and found below, where the
    // character they begin is not one the code page carries.
    const M8 high = high_byte.Holds(x);
    const M8 cont = continuation.Holds(x);
    const M8 after_lead3 = hn::Eq(previous, lead3);
    const M8 expected = hn::Or(any_lead.Holds(previous), hn::Eq(second_before, lead3));
    M8 bad = hn::Xor(cont, expected);

    // The byte each character stands for, at the last byte of its form (other lanes get values
    // that are never kept). C2 xx stands for xx, C3 xx for xx + 0x40.
    const M8 after_c3 = hn::Eq(previous, lead_c3);
    V8 bytes = hn::Add(x, hn::IfThenElseZero(after_c3, c3_offset));
    // E2 90 80 to E2 90 9F stand for 0 to 31, E2 90 A1 for 127: the control pictures.
    const M8 after_picture_middle = hn::Eq(previous, picture_middle);
    const M8 picture_of_delete = hn::Eq(x, picture_of_delete_last);
    bytes = hn::IfThenElse(hn::And(cont, after_picture_middle),
                           hn::IfThenElse(picture_of_delete, del, hn::And(x, low_five)), bytes);
    // The other characters past U+00FF from their table.
    const M8 after_page = hn::Eq(hn::TableLookupBytes(page_table, low_before), previous);
    const V8 place = hn::Add(hn::TableLookupBytes(offset_table, low_before), x);
    const V8 wide_byte = hn::Xor(tables.Lookup64(kReadTables.wide, place),
                                 hn::TableLookupBytes(tag_table, low_before));
    bytes = hn::IfThenElse(hn::And(cont, after_page), wide_byte, bytes);
    // Every continuation byte belongs to a character the code page carries.
    const M8 carried = hn::Or(
        hn::Or(latin_lead.Holds(previous), after_lead3),
        hn::Or(hn::And(after_picture_middle, hn::Or(high_control.Holds(x), picture_of_delete)),
               hn::And(after_page, high_control.Holds(wide_byte))));
    bad = hn::Or(bad, hn::AndNot(carried, cont));
    if (!hn::AllFalse(d, bad)) break;

    // Forms end where no continuation byte is to follow.
    const M8 not_last = hn::Or(hn::AndNot(cont, high), after_lead3);
    if constexpr (kWrite) {
      out = writer.Put(hn::IfThenElse(line_end, lf, bytes), hn::AndNot(dropped, line_end),
                       hn::Not(hn::Or(not_last, dropped)), out);
    }
    const LaneBits last = ~Bits(not_last) & kAllLanes;
    chars += static_cast<std::uint64_t>(std::popcount(last));
    owed = (~last >> (kLanes - 1)) & 1;
  }
  // Back to the start of a character cut by the end of the last vector taken: a lead there, or
  // E2 and one continuation byte.
  if (owed != 0) i -= in[i - 1] >= 0xC0 ? 1 : 2;
  if (i > 0) after_cr_ref = in[i - 1] == kCr;
  out_ref = out;
  chars_ref = chars;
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

std::atomic<bool> avx512_bytes_allowed{true};

// The AVX-512 code needs the set's byte instructions (and tests may forbid it); without them the
// AVX-512 path takes the AVX2 code, as fast there as Highway's AVX-512 code without them
// (measured).
bool Avx512BytesUsable() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool runs =
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
  return runs && avx512_bytes_allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

constexpr bool (*UsableFor(std::int64_t target))() {
  return target == HWY_AVX3 ? &Avx512BytesUsable : nullptr;
}

struct Kernels {
  std::int64_t target;
  decltype(&HWY_STATIC_DISPATCH(ShowBlocksImpl)) show_blocks;
  decltype(&HWY_STATIC_DISPATCH(ReadBlocksImpl)) read_blocks;
  decltype(&HWY_STATIC_DISPATCH(CheckBlocksImpl)) check_blocks;
  bool (*usable)() = nullptr;
};

constexpr Kernels kBuilt[] = {
#define VECTOR_TARGET(target, space)                                                       \
  Kernels{target, &space::ShowBlocksImpl, &space::ReadBlocksImpl, &space::CheckBlocksImpl, \
          UsableFor(target)},
#include "core/vector/vector_targets.inc"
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
