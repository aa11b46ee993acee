// The display codec's blocks of 64 bytes on x86-64 processors with the AVX-512 byte instructions
// (VBMI, VBMI2), for the avx512 vector path: the same mapping as the portable vector code in
// core/display_codec_kernels.cpp, at several times its speed, with the byte permutes and the
// byte compression across a whole 64-byte register that only these processors have.

#include "core/display_codec_avx512.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <algorithm>
#include <array>

#include "core/code_page.h"

namespace quillnet::display_codec_avx512 {
namespace {

using namespace code_page;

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

// The characters past U+00FF that the code page carries, the control pictures included, in a
// table of 128 places keyed by the low six bits of the byte before the last (one 64-byte lookup).
constexpr unsigned char kWideBeforeLast[] = {0x90, 0x80, 0xC5, 0xCB, 0x82, 0xC6, 0x84};
constexpr auto kWideTables = PlaceWideChars<64, 128>(kWideBeforeLast);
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

}  // namespace

bool Runs() {
  static const bool runs = HasAvx512Bytes();
  return runs;
}

std::size_t ShowBlocks(const unsigned char* in, std::size_t n, char*& out) {
  return ShowBlocksAvx512(in, n, out);
}

std::size_t ReadBlocks(const unsigned char* in, std::size_t n, char*& out, std::uint64_t& chars,
                       bool& after_cr) {
  return ReadBlocksAvx512(in, n, out, chars, after_cr);
}

}  // namespace quillnet::display_codec_avx512

#else

namespace quillnet::display_codec_avx512 {

bool Runs() { return false; }
std::size_t ShowBlocks(const unsigned char*, std::size_t, char*&) { return 0; }
std::size_t ReadBlocks(const unsigned char*, std::size_t, char*&, std::uint64_t&, bool&) {
  return 0;
}

}  // namespace quillnet::display_codec_avx512

#endif
