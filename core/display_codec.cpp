#include "core/display_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/byte_words.h"
#include "core/io_error.h"
#include "core/utf8.h"

// The AVX-512 path is built on x86-64 unless the build turns it off (the portable test build
// does, so that the byte-by-byte code is tested on machines that have AVX-512 too).
#ifndef QUILLNET_DISPLAY_CODEC_AVX512
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLNET_DISPLAY_CODEC_AVX512 1
#else
#define QUILLNET_DISPLAY_CODEC_AVX512 0
#endif
#endif
#if QUILLNET_DISPLAY_CODEC_AVX512
#include <hwy/detect_targets.h>
#include <immintrin.h>

#include "core/vector_target.h"
#endif

namespace quillnet {
namespace {

using namespace byte_words;

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;

// Windows-1252 characters of the bytes 0x80 to 0x9F; unassigned bytes map to themselves.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The character that shows `byte` on its own (not as part of a CR LF pair).
constexpr char32_t DisplayCharForByte(unsigned char byte) {
  if (byte == '\t') return byte;
  if (byte < 0x20) return kControlPictures + byte;
  if (byte == 0x7F) return kDeletePicture;
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// The UTF-8 form of the character that shows a byte, ready to be copied: up to three bytes, and
// in the fourth their number. All four are stored at once; the next character, or the final
// trim of the output, overwrites the count.
struct ShownByte {
  char bytes[4];
};

constexpr ShownByte MakeShownByte(unsigned char byte) {
  const char32_t ch = DisplayCharForByte(byte);
  ShownByte shown{};
  if (ch < 0x80) {
    shown.bytes[0] = static_cast<char>(ch);
    shown.bytes[3] = 1;
  } else if (ch < 0x800) {
    shown.bytes[0] = static_cast<char>(0xC0 | (ch >> 6));
    shown.bytes[1] = static_cast<char>(0x80 | (ch & 0x3F));
    shown.bytes[3] = 2;
  } else {
    shown.bytes[0] = static_cast<char>(0xE0 | (ch >> 12));
    shown.bytes[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    shown.bytes[2] = static_cast<char>(0x80 | (ch & 0x3F));
    shown.bytes[3] = 3;
  }
  return shown;
}

constexpr auto kShownBytes = [] {
  std::array<ShownByte, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = MakeShownByte(static_cast<unsigned char>(b));
  return table;
}();

// Writes the UTF-8 form of the character that shows `byte` and returns the end of it. Stores
// four bytes, so one byte past the longest form must be writable.
inline char* PutShown(unsigned char byte, char* out) {
  std::memcpy(out, kShownBytes[byte].bytes, 4);
  return out + kShownBytes[byte].bytes[3];
}

// Eight printable ASCII characters (0x20 to 0x7E), each shown as itself.
constexpr bool AllPrintableAscii(std::uint64_t word) {
  return !HasByteBelow(word, 0x20) && !HasByteAbove(word, 0x7E);
}

// The bytes of a word that are not ASCII characters standing for their own byte (line breaks
// and bytes past ASCII), each marked by its high bit; above the first mark there may be false
// ones.
constexpr std::uint64_t NotPlainAscii(std::uint64_t word) {
  const auto equal = [word](unsigned char value) {
    const std::uint64_t x = word ^ (kOnes * value);
    return (x - kOnes) & ~x & kHighBits;
  };
  return (word & kHighBits) | equal(kCr) | equal(kLf);
}

// The byte a character at or above U+0100 stands for, or -1 when the code page cannot carry it.
// The characters of the bytes 0x80 to 0x9F lie in U+0100-U+02FF and U+2000-U+213F; the control
// pictures follow from their code.
constexpr std::size_t kLatinFirst = 0x100, kLatinCount = 0x200;
constexpr std::size_t kPunctuationFirst = 0x2000, kPunctuationCount = 0x140;

template <std::size_t First, std::size_t Count>
constexpr std::array<unsigned char, Count> HighControlsIn() {
  std::array<unsigned char, Count> table{};  // 0: none (no character here stands for byte 0)
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    const char32_t ch = kHighControls[i];
    if (ch >= First && ch < First + Count) table[ch - First] = static_cast<unsigned char>(0x80 + i);
  }
  return table;
}

constexpr auto kLatinBytes = HighControlsIn<kLatinFirst, kLatinCount>();
constexpr auto kPunctuationBytes = HighControlsIn<kPunctuationFirst, kPunctuationCount>();

constexpr int ByteForWideChar(char32_t ch) {
  if (ch - kLatinFirst < kLatinCount) {
    const int byte = kLatinBytes[ch - kLatinFirst];
    return byte != 0 ? byte : -1;
  }
  if (ch - kPunctuationFirst < kPunctuationCount) {
    const int byte = kPunctuationBytes[ch - kPunctuationFirst];
    return byte != 0 ? byte : -1;
  }
  if (ch - kControlPictures < 0x20) return static_cast<int>(ch - kControlPictures);
  if (ch == kDeletePicture) return 0x7F;
  return -1;
}

// The byte a character stands for, or -1 when the code page cannot carry it. A line break
// character (LF or CR) is not handled here.
constexpr int ByteForDisplayChar(char32_t ch) {
  if (ch < 0x100) return static_cast<int>(ch);
  return ByteForWideChar(ch);
}

// Every character the code page carries, and no other, maps back to the byte shown by it.
constexpr bool LookupAgreesWithTable() {
  for (unsigned b = 0; b < 256; ++b) {
    if (ByteForDisplayChar(DisplayCharForByte(static_cast<unsigned char>(b))) !=
        static_cast<int>(b)) {
      return false;
    }
  }
  int carried = 0;
  for (char32_t ch = 0x100; ch < 0x3000; ++ch) carried += ByteForDisplayChar(ch) >= 0;
  return carried == 32 + 1 + 27;  // control pictures, the delete picture, 27 of kHighControls
}
static_assert(LookupAgreesWithTable());

// The block-at-a-time code for the processor, or none.
using ShowBlocks = std::size_t (*)(const unsigned char* in, std::size_t n, char*& out);
using ReadBlocks = std::size_t (*)(const unsigned char* in, std::size_t n, char*& out,
                                   std::uint64_t& chars, bool& after_cr);

#if QUILLNET_DISPLAY_CODEC_AVX512

// Whole blocks of 64 bytes at a time on x86-64 processors with the AVX-512 byte instructions
// (VBMI, VBMI2): the same mapping as the byte-by-byte code, which still does the ends of a
// piece, characters cut by its end and everything that ends in an error.

// The encoder's table split by the byte of the UTF-8 form, for table lookups in registers.
struct alignas(64) ShowTables {
  unsigned char first[256], second[256], third[256];  // 0 where a form is shorter
};

constexpr ShowTables kShowTables = [] {
  ShowTables t{};
  for (unsigned b = 0; b < 256; ++b) {
    t.first[b] = static_cast<unsigned char>(kShownBytes[b].bytes[0]);
    t.second[b] = static_cast<unsigned char>(kShownBytes[b].bytes[1]);
    t.third[b] = static_cast<unsigned char>(kShownBytes[b].bytes[2]);
  }
  return t;
}();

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

// The characters past U+00FF that the code page carries, looked up by the byte before the last
// of their UTF-8 form (the lead of a two-byte form; the middle of a three-byte form, whose lead
// is always E2) and the last. Each such byte has its own offset, found by the low six bits of
// the byte, and a character's place in a table of 128 is its offset plus its last byte (modulo
// 128); the offsets are chosen so that no two characters share a place. A place also holds the
// byte before the last of its character, which tells whether a character looked up is there.
struct alignas(64) WideTables {
  unsigned char offset[64];
  unsigned char byte[128];
  unsigned char before_last[128];  // 0 for an empty place
  bool complete;                   // every character has its place
};

constexpr WideTables kWideTables = [] {
  WideTables t{};
  // The bytes before the last, those with the most characters first.
  constexpr unsigned char kBeforeLast[] = {0x90, 0x80, 0xC5, 0xCB, 0x82, 0xC6, 0x84};
  int placed = 0;
  for (unsigned char before_last : kBeforeLast) {
    // The first of the 64 characters whose forms have this byte before the last.
    const char32_t first = before_last >= 0xC0
                               ? static_cast<char32_t>(before_last & 0x1F) << 6
                               : 0x2000 | (static_cast<char32_t>(before_last & 0x3F) << 6);
    for (unsigned offset = 0; offset < 128; ++offset) {
      bool fits = true;
      for (char32_t low = 0; low < 64; ++low) {
        if (ByteForWideChar(first + low) >= 0 && t.before_last[(offset + low) & 127] != 0) {
          fits = false;
        }
      }
      if (!fits) continue;
      t.offset[before_last & 0x3F] = static_cast<unsigned char>(offset);
      for (char32_t low = 0; low < 64; ++low) {
        const int byte = ByteForWideChar(first + low);
        if (byte < 0) continue;
        t.byte[(offset + low) & 127] = static_cast<unsigned char>(byte);
        t.before_last[(offset + low) & 127] = before_last;
        ++placed;
      }
      break;
    }
  }
  // Every character past U+00FF that the code page carries is one of these.
  int carried = 0;
  for (char32_t ch = 0x100; ch < 0x10000; ++ch) carried += ByteForWideChar(ch) >= 0;
  t.complete = placed == carried && carried == 32 + 1 + 27;
  return t;
}();
static_assert(kWideTables.complete);

// Index vectors for byte permutations.
struct alignas(64) Indexes {
  unsigned char previous[64];  // byte j - 1 (byte 0 for the first)
  unsigned char next[64];      // byte j + 1 (byte 63 for the last)
  unsigned char twice[2][64];  // bytes 0-31 or 32-63, each twice
  // The UTF-8 forms of 16 bytes one after another, three places each: the byte whose form
  // goes in each place, as an index into the first-byte and second-byte vectors together (64
  // and up select the second) and as an index into one vector. Places past the 48th are unused.
  unsigned char first_second[4][64], byte_of_place[4][64];
};

constexpr Indexes kIndexes = [] {
  Indexes x{};
  for (unsigned j = 0; j < 64; ++j) {
    x.previous[j] = static_cast<unsigned char>(j == 0 ? 0 : j - 1);
    x.next[j] = static_cast<unsigned char>(j == 63 ? 63 : j + 1);
    x.twice[0][j] = static_cast<unsigned char>(j / 2);
    x.twice[1][j] = static_cast<unsigned char>(32 + j / 2);
    for (unsigned group = 0; group < 4; ++group) {
      const auto byte = static_cast<unsigned char>(group * 16 + (j < 48 ? j / 3 : 0));
      x.first_second[group][j] = static_cast<unsigned char>(j % 3 == 1 ? 64 + byte : byte);
      x.byte_of_place[group][j] = byte;
    }
  }
  return x;
}();

constexpr std::uint64_t kFormPlaces = 0x0000FFFFFFFFFFFFULL;   // places 0 to 47
constexpr std::uint64_t kThirdPlaces = 0x0000924924924924ULL;  // places 2, 5, ..., 47
constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;
constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAULL;

#define QUILLNET_AVX512_BYTES \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

QUILLNET_AVX512_BYTES inline __m512i Load64(const void* p) { return _mm512_loadu_si512(p); }

// Bytes of `table` chosen by the low six bits of `index`. (The unmasked intrinsic leaves gcc
// warning about an undefined source operand.)
QUILLNET_AVX512_BYTES inline __m512i Permute(__m512i index, __m512i table) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, table);
}

// `value`, which the compiler can no longer see as a constant: it stays in a register instead of
// being built anew in every round of a loop.
QUILLNET_AVX512_BYTES inline __m512i Held(__m512i value) {
  asm("" : "+v"(value));
  return value;
}

// A lookup in a 256-byte table held in four registers.
QUILLNET_AVX512_BYTES inline __m512i Lookup256(const unsigned char* table, __m512i bytes,
                                               __mmask64 high) {
  const __m512i low_half = _mm512_permutex2var_epi8(Load64(table), bytes, Load64(table + 64));
  const __m512i high_half =
      _mm512_permutex2var_epi8(Load64(table + 128), bytes, Load64(table + 192));
  return _mm512_mask_blend_epi8(high, low_half, high_half);
}

// Shows the bytes of in[0, n) in blocks of 64 while 64 remain, and returns how many it took. A
// CR that ends a block is left for the next block, where the byte after it is seen. Needs room
// for 64 bytes past the longest result of a block.
QUILLNET_AVX512_BYTES std::size_t ShowBlocksAvx512(const unsigned char* in, std::size_t n,
                                                   char*& out_ref) {
  char* out = out_ref;
  const __m512i space = Held(_mm512_set1_epi8(0x20)), tilde = Held(_mm512_set1_epi8(0x7E));
  const __m512i cr = Held(_mm512_set1_epi8(static_cast<char>(kCr)));
  const __m512i lf = Held(_mm512_set1_epi8(static_cast<char>(kLf)));
  const __m512i next_index = Load64(kIndexes.next);
  std::size_t i = 0;
  while (n - i >= 64) {
    const __m512i x = Load64(in + i);
    const __mmask64 printable = _mm512_cmpge_epu8_mask(x, space) & _mm512_cmple_epu8_mask(x, tilde);
    if (printable == ~__mmask64{0}) {
      _mm512_storeu_si512(out, x);
      out += 64;
      i += 64;
      continue;
    }
    const __mmask64 is_cr = _mm512_cmpeq_epi8_mask(x, cr);
    const __mmask64 taken = is_cr >> 63 ? ~__mmask64{0} >> 1 : ~__mmask64{0};
    const __mmask64 high = _mm512_movepi8_mask(x);
    // CR LF: a line break where the CR is, nothing for the LF.
    const __mmask64 cr_lf = is_cr & _mm512_cmpeq_epi8_mask(Permute(next_index, x), lf) & taken;
    const __mmask64 shown = taken & ~(cr_lf << 1);
    const __m512i first = _mm512_mask_mov_epi8(
        _mm512_maskz_mov_epi8(shown, Lookup256(kShowTables.first, x, high)), cr_lf, lf);
    const __m512i second =
        _mm512_maskz_mov_epi8(shown & ~cr_lf, Lookup256(kShowTables.second, x, high));
    const __m512i third =
        _mm512_maskz_mov_epi8(shown & ~cr_lf, Lookup256(kShowTables.third, x, high));
    // The three places of each byte's form hold its bytes, or 0 past its end: no form has a
    // 0 byte, and the places past the 48th are left 0.
    for (int group = 0; group < 4; ++group) {
      __m512i forms = _mm512_maskz_permutex2var_epi8(kFormPlaces, first,
                                                     Load64(kIndexes.first_second[group]), second);
      forms = _mm512_mask_permutexvar_epi8(forms, kThirdPlaces,
                                           Load64(kIndexes.byte_of_place[group]), third);
      const __mmask64 used = _mm512_test_epi8_mask(forms, forms);
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(used, forms));
      out += _mm_popcnt_u64(used);
    }
    i += taken >> 63 ? 64 : 63;
  }
  out_ref = out;
  return i;
}

// Reads display text from in[0, n), which starts with a whole character, in blocks of 64 bytes
// while 64 remain, and returns how many bytes it took. Takes ASCII, line breaks and the two- and
// three-byte characters the code page carries; stops before anything else (every such character
// is an error), so that the byte-by-byte code reports it. A character cut by the end of a block
// is left for the next block. `chars` counts the characters taken; `after_cr` says whether the
// last of them was a CR. Needs room for 128 bytes past the output of the bytes taken.
QUILLNET_AVX512_BYTES std::size_t ReadBlocksAvx512(const unsigned char* in, std::size_t n,
                                                   char*& out_ref, std::uint64_t& chars_ref,
                                                   bool& after_cr_ref) {
  char* out = out_ref;
  const __m512i cr = Held(_mm512_set1_epi8(static_cast<char>(kCr)));
  const __m512i lf = Held(_mm512_set1_epi8(static_cast<char>(kLf)));
  const __m512i top_two = Held(_mm512_set1_epi8(static_cast<char>(0xC0)));
  const __m512i c2 = Held(_mm512_set1_epi8(static_cast<char>(0xC2)));
  const __m512i df = Held(_mm512_set1_epi8(static_cast<char>(0xDF)));
  const __m512i e2 = Held(_mm512_set1_epi8(static_cast<char>(0xE2)));
  const __m512i c3 = Held(_mm512_set1_epi8(static_cast<char>(0xC3)));
  const __m512i c4 = Held(_mm512_set1_epi8(static_cast<char>(0xC4)));
  const __m512i x40 = Held(_mm512_set1_epi8(0x40));
  const __m512i previous_index = Load64(kIndexes.previous);
  const __m512i wide_offsets = Load64(kWideTables.offset);
  const __m512i wide_bytes[2] = {Load64(kWideTables.byte), Load64(kWideTables.byte + 64)};
  const __m512i wide_before_last[2] = {Load64(kWideTables.before_last),
                                       Load64(kWideTables.before_last + 64)};
  std::uint64_t chars = chars_ref;
  bool after_cr = after_cr_ref;
  std::size_t i = 0;
  while (n - i >= 64) {
    const __m512i x = Load64(in + i);
    const __mmask64 high = _mm512_movepi8_mask(x);
    const __mmask64 is_cr = _mm512_cmpeq_epi8_mask(x, cr);
    const __mmask64 is_lf = _mm512_cmpeq_epi8_mask(x, lf);
    if ((high | is_cr | is_lf) == 0) {
      _mm512_storeu_si512(out, x);
      out += 64;
      i += 64;
      chars += 64;
      after_cr = false;
      continue;
    }
    // 80-BF: below C0 taken as signed bytes.
    const __mmask64 cont = _mm512_cmplt_epi8_mask(x, top_two);
    const __mmask64 lead2 = _mm512_cmpge_epu8_mask(x, c2) & _mm512_cmple_epu8_mask(x, df);
    const __mmask64 lead3 = _mm512_cmpeq_epi8_mask(x, e2);
    const __mmask64 expected = (lead2 << 1) | (lead3 << 1) | (lead3 << 2);

    // The byte each character stands for, at the last byte of its form.
    const __m512i previous = Permute(previous_index, x);
    const __mmask64 last2 = cont & (lead2 << 1), last3 = cont & (lead3 << 2);
    // C2 xx stands for xx, C3 xx for xx + 0x40.
    const __mmask64 latin = last2 & _mm512_cmplt_epu8_mask(previous, c4);
    __m512i bytes = _mm512_mask_add_epi8(x, last2 & _mm512_cmpeq_epi8_mask(previous, c3), x, x40);
    const __m512i place = _mm512_add_epi8(Permute(previous, wide_offsets), x);
    const __m512i wide = _mm512_permutex2var_epi8(wide_bytes[0], place, wide_bytes[1]);
    const __mmask64 known = _mm512_cmpeq_epi8_mask(
        _mm512_permutex2var_epi8(wide_before_last[0], place, wide_before_last[1]), previous);
    const __mmask64 is_wide = (last2 & ~latin) | last3;
    bytes = _mm512_mask_mov_epi8(bytes, is_wide, wide);

    // Taken: the characters before the first that is not, and before one cut by the block's end.
    std::size_t end = 64;
    const __mmask64 bad_here = (high & ~(cont | lead2 | lead3)) | (cont & ~expected);
    if (bad_here != 0) end = static_cast<std::size_t>(__builtin_ctzll(bad_here));
    const __mmask64 bad_within = (expected & ~cont) | (is_wide & ~known);
    if (bad_within != 0) {
      // The character's first byte: the last byte before that is no continuation byte.
      const __mmask64 before = ~cont & ((__mmask64{1} << __builtin_ctzll(bad_within)) - 1);
      end = std::min(end, static_cast<std::size_t>(63 - __builtin_clzll(before)));
    }
    if ((lead2 | lead3) >> 63) end = std::min<std::size_t>(end, 63);
    if ((lead3 >> 62) & 1) end = std::min<std::size_t>(end, 62);
    if (end == 0) break;

    const __mmask64 range = end == 64 ? ~__mmask64{0} : (__mmask64{1} << end) - 1;
    const __mmask64 last = ~(expected >> 1) & range;
    const __mmask64 lf_after_cr = is_lf & ((is_cr << 1) | __mmask64{after_cr}) & range;
    const __mmask64 breaks = (is_cr | is_lf) & range & ~lf_after_cr;
    const __mmask64 put = last & ~lf_after_cr;
    bytes = _mm512_mask_mov_epi8(bytes, is_cr | is_lf, lf);
    if (breaks == 0) {
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(put, bytes));
      out += _mm_popcnt_u64(put);
    } else {
      // Each line break is CR LF: every byte gets a place before it for a CR.
      for (int half = 0; half < 2; ++half) {
        const __m512i places =
            _mm512_mask_mov_epi8(Permute(Load64(kIndexes.twice[half]), bytes), kEvenBits, cr);
        const __mmask64 used = _pdep_u64((breaks >> (32 * half)) & 0xFFFFFFFFu, kEvenBits) |
                               _pdep_u64((put >> (32 * half)) & 0xFFFFFFFFu, kOddBits);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(used, places));
        out += _mm_popcnt_u64(used);
      }
    }
    chars += _mm_popcnt_u64(last);
    after_cr = (is_cr >> (end - 1)) & 1;
    i += end;
  }
  out_ref = out;
  chars_ref = chars;
  after_cr_ref = after_cr;
  return i;
}

#undef QUILLNET_AVX512_BYTES

bool HasAvx512Bytes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
}

const bool kAvx512Bytes = HasAvx512Bytes();

// The block code on the AVX-512 vector path, when the processor has the byte instructions too.
bool OnAvx512Blocks() { return kAvx512Bytes && VectorPath() == HWY_AVX3; }
ShowBlocks ShowBlocksHere() { return OnAvx512Blocks() ? ShowBlocksAvx512 : nullptr; }
ReadBlocks ReadBlocksHere() { return OnAvx512Blocks() ? ReadBlocksAvx512 : nullptr; }
#else
ShowBlocks ShowBlocksHere() { return nullptr; }
ReadBlocks ReadBlocksHere() { return nullptr; }
#endif

std::string DescribeChar(char32_t ch) {
  std::string shown;
  if (ch >= 0x20 && !(ch >= 0x7f && ch < 0xa0)) AppendUtf8(ch, shown);
  char code_buffer[16];
  std::snprintf(code_buffer, sizeof code_buffer, "U+%04X", static_cast<unsigned>(ch));
  const std::string code(code_buffer);
  return shown.empty() ? code : "\"" + shown + "\" (" + code + ")";
}

}  // namespace

// Room(n): a held-back CR, then up to three bytes for each byte, and 64 bytes for what the
// eight-byte copies, PutShown and the block code stores past the end of what they write.
char* DisplayEncoder::Feed(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n == 0) return out;
  std::size_t i = 0;
  if (pending_cr_) {
    pending_cr_ = false;
    if (in[0] == kLf) {
      *out++ = '\n';
      i = 1;
    } else {
      out = PutShown(kCr, out);
    }
  }
  if (const ShowBlocks blocks = ShowBlocksHere()) i += blocks(in + i, n - i, out);
  while (i < n) {
    if (i + 8 <= n) {
      const std::uint64_t word = Load8(in + i);
      if (AllPrintableAscii(word)) {
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
        continue;
      }
      if (!HasByte(word, kCr)) {
        for (int k = 0; k < 8; ++k) out = PutShown(in[i + k], out);
        i += 8;
        continue;
      }
    }
    const unsigned char byte = in[i++];
    if (byte == kCr) {
      if (i == n) {
        pending_cr_ = true;
        break;
      }
      if (in[i] == kLf) {
        *out++ = '\n';
        ++i;
        continue;
      }
    }
    out = PutShown(byte, out);
  }
  return out;
}

void DisplayEncoder::Feed(std::string_view bytes, std::string& utf8_out) {
  if (bytes.empty()) return;
  const std::size_t start = utf8_out.size();
  utf8_out.resize(start + Room(bytes.size()));
  char* const end = Feed(bytes, utf8_out.data() + start);
  utf8_out.resize(static_cast<std::size_t>(end - utf8_out.data()));
}

void DisplayEncoder::Finish(std::string& utf8_out) {
  if (pending_cr_) AppendUtf8(DisplayCharForByte(kCr), utf8_out);
  pending_cr_ = false;
}

char* DisplayDecoder::Put(char32_t ch, char* out) {
  ++position_;
  const bool skip_lf = after_cr_;
  after_cr_ = false;
  if (ch == '\n' && skip_lf) return out;
  if (ch == '\n' || ch == '\r') {
    *out++ = '\r';
    *out++ = '\n';
    after_cr_ = ch == '\r';
    return out;
  }
  const int byte = ByteForDisplayChar(ch);
  if (byte < 0) {
    throw TextEncodingError("The character " + DescribeChar(ch) + " at position " +
                            std::to_string(position_) +
                            " cannot be written in the Windows-1252 code page");
  }
  *out++ = static_cast<char>(byte);
  return out;
}

char* DisplayDecoder::Step(unsigned char b, char* out) {
  auto malformed = [this] {
    return TextEncodingError("The text is not valid UTF-8 at byte " +
                             std::to_string(byte_offset_ + 1));
  };
  if (partial_needed_ > 0) {
    if ((b & 0xC0) != 0x80) throw malformed();
    partial_ = (partial_ << 6) | (b & 0x3F);
    if (--partial_needed_ == 0) {
      if (partial_ < partial_min_ || partial_ > 0x10FFFF ||
          (partial_ >= 0xD800 && partial_ <= 0xDFFF)) {
        throw malformed();
      }
      out = Put(partial_, out);
    }
  } else if (b < 0x80) {
    out = Put(b, out);
  } else if ((b & 0xE0) == 0xC0) {
    partial_ = b & 0x1F, partial_needed_ = 1, partial_min_ = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    partial_ = b & 0x0F, partial_needed_ = 2, partial_min_ = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    partial_ = b & 0x07, partial_needed_ = 3, partial_min_ = 0x10000;
  } else {
    throw malformed();
  }
  ++byte_offset_;
  return out;
}

// Room(n): each byte that ends a character gives at most two bytes (a line break gives CR LF),
// which leaves the eight-byte copies and the block code the room they need past what they write.
char* DisplayDecoder::Feed(std::string_view utf8, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  // The rest of a character begun in the previous piece, byte by byte.
  while (partial_needed_ > 0 && i < n) out = Step(in[i++], out);

  // Whole characters that need no checking beyond their form are taken here, with the position
  // kept in locals; anything else, an error included, goes byte by byte through Step.
  const std::uint64_t first_offset = byte_offset_ - i;
  std::uint64_t position = position_;
  bool after_cr = after_cr_;
  const ReadBlocks read_blocks = ReadBlocksHere();
  while (i < n) {
    if (read_blocks != nullptr && n - i >= 64) {
      i += read_blocks(in + i, n - i, out, position, after_cr);
      if (i == n) break;
    }
    const unsigned b0 = in[i];
    if (b0 < 0x80) {
      if (i + 8 <= n) {
        // ASCII up to the first line break or other byte is copied as it is.
        const std::uint64_t word = Load8(in + i);
        const std::uint64_t special = NotPlainAscii(word);
        const std::size_t plain = special == 0 ? 8 : FirstMarked(special);
        if (plain > 0) {
          std::memcpy(out, &word, 8);
          out += plain;
          i += plain;
          position += plain;
          after_cr = false;
          continue;
        }
      }
      ++position;
      ++i;
      if (b0 == kLf && after_cr) {
        after_cr = false;
      } else if (b0 == kLf || b0 == kCr) {
        out[0] = static_cast<char>(kCr);
        out[1] = static_cast<char>(kLf);
        out += 2;
        after_cr = b0 == kCr;
      } else {
        *out++ = static_cast<char>(b0);
        after_cr = false;
      }
      continue;
    }
    if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < n) {
      const unsigned b1 = in[i + 1];
      if ((b1 & 0xC0) == 0x80) {
        const char32_t ch = ((b0 & 0x1F) << 6) | (b1 & 0x3F);
        const int byte = ch < 0x100 ? static_cast<int>(ch) : ByteForWideChar(ch);
        if (byte >= 0) {
          *out++ = static_cast<char>(byte);
          ++position;
          i += 2;
          after_cr = false;
          continue;
        }
      }
    } else if (b0 >= 0xE0 && b0 < 0xF0 && i + 2 < n) {
      const unsigned b1 = in[i + 1], b2 = in[i + 2];
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        const char32_t ch = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        const int byte = ch >= 0x800 ? ByteForWideChar(ch) : -1;
        if (byte >= 0) {
          *out++ = static_cast<char>(byte);
          ++position;
          i += 3;
          after_cr = false;
          continue;
        }
      }
    }
    // A longer, cut-off, malformed or unwritable character: exactly as byte by byte.
    position_ = position;
    after_cr_ = after_cr;
    byte_offset_ = first_offset + i;
    do {
      out = Step(in[i++], out);
    } while (partial_needed_ > 0 && i < n);
    position = position_;
    after_cr = after_cr_;
  }
  position_ = position;
  after_cr_ = after_cr;
  byte_offset_ = first_offset + n;
  return out;
}

void DisplayDecoder::Feed(std::string_view utf8, std::string& bytes_out) {
  if (utf8.empty()) return;
  const std::size_t start = bytes_out.size();
  bytes_out.resize(start + Room(utf8.size()));
  char* end;
  try {
    end = Feed(utf8, bytes_out.data() + start);
  } catch (...) {
    bytes_out.resize(start);
    throw;
  }
  bytes_out.resize(static_cast<std::size_t>(end - bytes_out.data()));
}

void DisplayDecoder::Finish(std::string& /*bytes_out*/) {
  if (partial_needed_ > 0) {
    throw TextEncodingError("The text ends inside a UTF-8 character at byte " +
                            std::to_string(byte_offset_));
  }
}

int CodePageByte(char32_t ch) { return ByteForDisplayChar(ch); }

std::string BytesToDisplay(std::string_view bytes) {
  std::string out;
  DisplayEncoder encoder;
  encoder.Feed(bytes, out);
  encoder.Finish(out);
  return out;
}

std::string DisplayToBytes(std::string_view utf8) {
  std::string out;
  DisplayDecoder decoder;
  decoder.Feed(utf8, out);
  decoder.Finish(out);
  return out;
}

}  // namespace quillnet
