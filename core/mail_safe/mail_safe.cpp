#include "core/mail_safe/mail_safe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/append_into.h"
#include "core/message/utf8.h"
#include "core/vector/mail_safe_kernels.h"

namespace quillnet {
namespace {

using mail_safe_format::kBeginLine;
using mail_safe_format::kEndLine;
using mail_safe_format::kLineBytes;
using mail_safe_format::kLineCharacters;
using mail_safe_format::kLineWithBreak;

constexpr std::string_view kBeginWord = "BEGIN";
constexpr std::string_view kNameWord = "QUILLNET";
constexpr std::string_view kMessageWord = "MESSAGE";
constexpr std::string_view kEndWord = "END";

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// ---- CRC-24, sixteen bytes at a time ----
//
// The 24-bit register is kept in the top three bytes of a 32-bit one, so that the usual tables
// for a most-significant-bit-first CRC apply: table k gives the effect of a byte followed by k
// zero bytes.
constexpr std::uint32_t kPolynomial = 0x864CFBu << 8;  // 0x1864CFB without its top bit

using Crc24Tables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr Crc24Tables MakeCrc24Tables() {
  Crc24Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
    t[0][b] = r;
  }
  for (std::size_t k = 1; k < 16; ++k) {
    for (std::size_t b = 0; b < 256; ++b) {
      const std::uint32_t previous = t[k - 1][b];
      t[k][b] = (previous << 8) ^ t[0][previous >> 24];
    }
  }
  return t;
}

constexpr Crc24Tables kCrcTables = MakeCrc24Tables();

inline std::uint32_t LoadBigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The CRC of a byte run with the register at 0, by the tables; `r` is the register kept as above.
inline std::uint32_t TableCrc(const unsigned char* p, std::size_t n, std::uint32_t r) {
  const auto& t = kCrcTables;
  // Four words: the first, with the register, goes through tables 15 to 12, the last through
  // tables 3 to 0.
  auto word = [](std::uint32_t w, std::size_t last) {
    const auto& t = kCrcTables;
    return t[last + 3][w >> 24] ^ t[last + 2][(w >> 16) & 0xFF] ^ t[last + 1][(w >> 8) & 0xFF] ^
           t[last][w & 0xFF];
  };
  while (n >= 16) {
    r = word(r ^ LoadBigEndian32(p), 12) ^ word(LoadBigEndian32(p + 4), 8) ^
        word(LoadBigEndian32(p + 8), 4) ^ word(LoadBigEndian32(p + 12), 0);
    p += 16;
    n -= 16;
  }
  while (n > 0) {
    r = (r << 8) ^ t[0][(r >> 24) ^ *p++];
    --n;
  }
  return r;
}

// ---- base64 ----

// Two alphabet characters for each 12 bits.
constexpr auto kPairs = [] {
  std::array<char, 2 * 4096> pairs{};
  for (std::size_t x = 0; x < 4096; ++x) {
    pairs[2 * x] = kAlphabet[x >> 6];
    pairs[2 * x + 1] = kAlphabet[x & 63];
  }
  return pairs;
}();

constexpr unsigned char kNotBase64 = 0xFF;
constexpr auto kValues = [] {
  std::array<unsigned char, 256> values{};
  values.fill(kNotBase64);
  for (unsigned char v = 0; v < 64; ++v) values[static_cast<unsigned char>(kAlphabet[v])] = v;
  return values;
}();

// The value of a character, placed for its place in a group of four; a character outside the
// alphabet sets the top bit instead.
constexpr std::uint32_t kBad = 0x80000000u;
using PlacedValues = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr PlacedValues kPlaced = [] {
  PlacedValues t{};
  for (std::size_t place = 0; place < 4; ++place) {
    for (std::size_t c = 0; c < 256; ++c) {
      t[place][c] =
          kValues[c] == kNotBase64 ? kBad : std::uint32_t{kValues[c]} << (6 * (3 - place));
    }
  }
  return t;
}();

// The 24 bits of a group of four characters, or a value with kBad set.
inline std::uint32_t Group(const unsigned char* p) {
  return kPlaced[0][p[0]] | kPlaced[1][p[1]] | kPlaced[2][p[2]] | kPlaced[3][p[3]];
}

inline char* PutGroupBytes(std::uint32_t group, char* out) {
  out[0] = static_cast<char>(group >> 16);
  out[1] = static_cast<char>(group >> 8);
  out[2] = static_cast<char>(group);
  return out + 3;
}

// Writes the four characters of three bytes.
inline char* PutGroup(const unsigned char* in, char* out) {
  const std::uint32_t w = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs[2 * (w >> 12)], 2);
  std::memcpy(out + 2, &kPairs[2 * (w & 0xFFF)], 2);
  return out + 4;
}

// Two characters of a table entry as a number whose bytes, stored, are in memory order.
inline std::uint64_t Pair(std::uint32_t twelve_bits) {
  std::uint16_t pair;
  std::memcpy(&pair, &kPairs[2 * twelve_bits], 2);
  return pair;
}

// Writes a full line: its characters and a line break. Six bytes at a time, their eight
// characters stored at once, and the three bytes left over when the line is not a multiple of six.
inline char* PutLine(const unsigned char* in, char* out) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  constexpr std::size_t kSixes = kLineBytes - kLineBytes % 6;
  for (std::size_t k = 0; k < kSixes; k += 6) {
    const std::uint32_t a =
        (std::uint32_t{in[k]} << 16) | (std::uint32_t{in[k + 1]} << 8) | in[k + 2];
    const std::uint32_t b =
        (std::uint32_t{in[k + 3]} << 16) | (std::uint32_t{in[k + 4]} << 8) | in[k + 5];
    const std::uint64_t p0 = Pair(a >> 12), p1 = Pair(a & 0xFFF), p2 = Pair(b >> 12),
                        p3 = Pair(b & 0xFFF);
    const std::uint64_t eight = kLittle ? p0 | (p1 << 16) | (p2 << 32) | (p3 << 48)
                                        : (p0 << 48) | (p1 << 32) | (p2 << 16) | p3;
    std::memcpy(out, &eight, 8);
    out += 8;
  }
  if constexpr (kSixes < kLineBytes) out = PutGroup(in + kSixes, out);
  *out++ = '\n';
  return out;
}

// Writes the last, shorter line of 1 to kLineBytes - 1 bytes, padded.
char* PutLastLine(const unsigned char* in, std::size_t n, char* out) {
  std::size_t k = 0;
  for (; k + 3 <= n; k += 3) out = PutGroup(in + k, out);
  if (n - k == 1) {
    *out++ = kAlphabet[in[k] >> 2];
    *out++ = kAlphabet[(in[k] & 3) << 4];
    *out++ = '=';
    *out++ = '=';
  } else if (n - k == 2) {
    *out++ = kAlphabet[in[k] >> 2];
    *out++ = kAlphabet[((in[k] & 3) << 4) | (in[k + 1] >> 4)];
    *out++ = kAlphabet[(in[k + 1] & 15) << 2];
    *out++ = '=';
  }
  *out++ = '\n';
  return out;
}

char* PutText(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// ---- reading ----

bool IsSeparator(char32_t ch) {
  switch (ch) {
    case '\t':
    case '\n':
    case 0x0B:
    case 0x0C:
    case '\r':
    case ' ':
    case '>':
    case '|':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return ch >= 0x2000 && ch <= 0x200B;
  }
}

}  // namespace

std::uint32_t Crc24(std::string_view bytes, std::uint32_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint32_t r = crc << 8;
  // The whole blocks of 16 bytes by carry-less multiplication, where the processor has it.
  unsigned char folded[16];
  if (const std::size_t taken = mail_safe_kernels::FoldCrc24(p, n, r, folded); taken > 0) {
    r = TableCrc(folded, 16, 0);
    p += taken;
    n -= taken;
  }
  return TableCrc(p, n, r) >> 8;
}

// ---- MailSafeWriter ----

char* MailSafeWriter::Begin(char* out) {
  begun_ = true;
  return PutText(kBeginLine, out);
}

char* MailSafeWriter::Feed(std::string_view bytes, char* out) {
  if (!begun_) out = Begin(out);
  crc_ = Crc24(bytes, crc_);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if (held_size_ > 0) {
    const std::size_t take = std::min(n, kLineBytes - held_size_);
    std::memcpy(held_ + held_size_, in, take);
    held_size_ += take;
    in += take;
    n -= take;
    if (held_size_ < kLineBytes) return out;
    out = PutLine(held_, out);
    held_size_ = 0;
  }
  const std::size_t done = mail_safe_kernels::EncodeLines(in, n / kLineBytes, out);
  out += done * kLineWithBreak;
  in += done * kLineBytes;
  n -= done * kLineBytes;
  for (; n >= kLineBytes; in += kLineBytes, n -= kLineBytes) out = PutLine(in, out);
  std::memcpy(held_, in, n);
  held_size_ = n;
  return out;
}

namespace {

// A CRC-24's three bytes, most significant first.
std::string CheckBytes(std::uint32_t crc) {
  return {static_cast<char>(crc >> 16), static_cast<char>(crc >> 8), static_cast<char>(crc)};
}

// "=" and the base64 of a CRC-24's three bytes, most significant first, and a line break.
char* PutCheckLine(std::uint32_t crc, char* out) {
  const unsigned char bytes[3] = {static_cast<unsigned char>(crc >> 16),
                                  static_cast<unsigned char>(crc >> 8),
                                  static_cast<unsigned char>(crc)};
  *out++ = '=';
  out = PutGroup(bytes, out);
  *out++ = '\n';
  return out;
}

}  // namespace

// The last line, two check lines and the end line.
static_assert(MailSafeWriter::kFinishRoom >= kLineWithBreak + 2 * 6 + kEndLine.size());

char* MailSafeWriter::Finish(char* out, std::optional<std::uint32_t> message_check) {
  if (!begun_) out = Begin(out);
  if (held_size_ > 0) out = PutLastLine(held_, held_size_, out);
  held_size_ = 0;
  // The checksum covers the message check too, so that a check line changed on its way is
  // damage like any other, not taken for another key.
  out = PutCheckLine(message_check ? Crc24(CheckBytes(*message_check), crc_) : crc_, out);
  if (message_check) out = PutCheckLine(*message_check, out);
  out = PutText(kEndLine, out);
  begun_ = false;
  crc_ = kCrc24Init;
  return out;
}

void MailSafeWriter::Feed(std::string_view bytes, std::string& text_out) {
  AppendInto(text_out, Room(bytes.size()), [&](char* out) { return Feed(bytes, out); });
}

void MailSafeWriter::Finish(std::string& text_out, std::optional<std::uint32_t> message_check) {
  AppendInto(text_out, kFinishRoom, [&](char* out) { return Finish(out, message_check); });
}

// ---- MailSafeReader ----

void MailSafeReader::Damaged(const std::string& what) const {
  throw MailSafeDamaged("The scrambled message was changed on its way: " + what);
}

char* MailSafeReader::Step(unsigned char byte, char* out) {
  if (state_ == State::kSeeking) {
    // Only the letters of BEGIN matter here, whatever the bytes around them.
    if (byte == static_cast<unsigned char>(kBeginWord[matched_])) {
      if (++matched_ == kBeginWord.size()) {
        state_ = State::kBetweenWords;
        matched_ = 0;
      }
    } else {
      matched_ = byte == 'B' ? 1 : 0;
    }
    return out;
  }
  if (state_ == State::kDone) return out;

  // One UTF-8 character.
  const bool in_block = state_ != State::kBetweenWords;
  auto not_utf8 = [&] {
    if (in_block) Damaged("it holds bytes that are not UTF-8 text");
    state_ = State::kSeeking;
    matched_ = 0;
  };
  const bool continuing = reader_.needed > 0;
  switch (reader_.Byte(byte)) {
    case 0:
      return out;
    case -1:
      not_utf8();
      // A byte that cut a character short is looked at again in the search for BEGIN.
      return continuing ? Step(byte, out) : out;
    default:
      break;
  }
  const char32_t ch = reader_.ch;
  if (IsSeparator(ch)) {
    if (state_ == State::kBetweenWords && matched_ > 0) {  // QUILLNET is one word
      state_ = State::kSeeking;
      matched_ = 0;
    }
    return out;
  }
  return Significant(ch, out);
}

char* MailSafeReader::Significant(char32_t ch, char* out) {
  const unsigned value = ch < 0x80 ? kValues[ch] : kNotBase64;
  auto foreign = [&] { Damaged("it holds the character " + DescribeChar(ch) + ", out of place"); };
  switch (state_) {
    case State::kBetweenWords:
      if (ch == static_cast<unsigned char>(kNameWord[matched_])) {
        if (++matched_ == kNameWord.size()) {
          state_ = State::kHeader;
          word_ = kMessageWord.data();
          matched_ = 0;
        }
      } else {
        state_ = State::kSeeking;
        matched_ = ch == 'B' ? 1 : 0;
      }
      return out;
    case State::kHeader:
      if (ch != static_cast<unsigned char>(word_[matched_])) {
        Damaged("its first line was changed");
      }
      if (++matched_ == kMessageWord.size()) state_ = State::kHeaderDashes;
      return out;
    case State::kHeaderDashes:
      if (ch == '-') return out;
      state_ = State::kData;
      [[fallthrough]];
    case State::kData:
      if (value != kNotBase64) {
        group_ = (group_ << 6) | value;
        if (++group_size_ == 4) {
          out = PutGroupBytes(group_, out);
          group_ = 0;
          group_size_ = 0;
        }
        return out;
      }
      if (ch == '=') {
        switch (group_size_) {
          case 0:
            state_ = State::kChecksum;
            return out;
          case 2:
            state_ = State::kPadding;
            return out;
          case 3:  // 18 bits: two bytes and two bits that must be 0
            if ((group_ & 3) != 0) Damaged("its last characters before the checksum were changed");
            *out++ = static_cast<char>(group_ >> 10);
            *out++ = static_cast<char>(group_ >> 2);
            state_ = State::kAfterPadding;
            return out;
          default:
            Damaged("part of its text is missing");
        }
      }
      if (ch == '-')
        Damaged(group_size_ == 0 ? "its checksum line is missing" : "part of its text is missing");
      foreign();
      break;
    case State::kPadding:  // 12 bits: one byte and four bits that must be 0
      if (ch != '=') Damaged("it holds an \"=\" out of place");
      if ((group_ & 15) != 0) Damaged("its last characters before the checksum were changed");
      *out++ = static_cast<char>(group_ >> 4);
      state_ = State::kAfterPadding;
      return out;
    case State::kAfterPadding:
      if (ch == '=') {
        state_ = State::kChecksum;
        return out;
      }
      if (ch == '-') Damaged("its checksum line is missing");
      if (value != kNotBase64) Damaged("it holds an \"=\" out of place");
      foreign();
      break;
    case State::kChecksum:
      if (value == kNotBase64) Damaged("its checksum line was changed");
      checksum_ = (checksum_ << 6) | value;
      if (++checksum_size_ == 4) {
        state_ = State::kTrailer;
        word_ = kEndWord.data();
        matched_ = 0;
      }
      return out;
    case State::kMessageCheck:
      if (value == kNotBase64) Damaged("its check line was changed");
      message_check_ = (*message_check_ << 6) | value;
      if (++message_check_size_ == 4) state_ = State::kTrailer;
      return out;
    case State::kTrailer:
      if (word_ == kEndWord.data() && matched_ == 0 && ch == '-') return out;
      // A second "=" line after the checksum, before the dashes: the check of the message.
      if (word_ == kEndWord.data() && matched_ == 0 && ch == '=' && !message_check_) {
        state_ = State::kMessageCheck;
        message_check_ = 0;
        return out;
      }
      if (ch != static_cast<unsigned char>(word_[matched_])) {
        // More of the checksum line, or a changed last line.
        const bool longer_checksum =
            word_ == kEndWord.data() && matched_ == 0 && (value != kNotBase64 || ch == '=');
        if (longer_checksum) Damaged("its checksum line was changed");
        if (value != kNotBase64 || ch == '-') Damaged("its last line was changed");
        foreign();
      }
      if (word_[++matched_] == '\0') {
        if (word_ == kEndWord.data()) {
          word_ = kNameWord.data();
          matched_ = 0;
        } else {
          state_ = State::kDone;
        }
      }
      return out;
    case State::kSeeking:
    case State::kDone:
      break;
  }
  return out;
}

char* MailSafeReader::Feed(std::string_view text, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  char* const start = out;
  std::size_t i = 0;
  while (i < n) {
    if (state_ == State::kDone) break;
    if (state_ == State::kSeeking && matched_ == 0) {
      i += mail_safe_kernels::FindBeginning(in + i, n - i);
      if (i == n) break;
    } else if (state_ == State::kData && group_size_ == 0 && reader_.needed == 0) {
      // Runs of sixteen characters and line breaks, then whole groups, while they hold
      // nothing but the alphabet.
      std::size_t read = 0;
      out = mail_safe_kernels::DecodeRuns(in + i, n - i, read, out);
      i += read;
      while (n - i >= 4) {
        const std::uint32_t group = Group(in + i);
        if ((group & kBad) != 0) break;
        out = PutGroupBytes(group, out);
        i += 4;
      }
      if (i == n) break;
    }
    out = Step(in[i++], out);
  }
  crc_ = Crc24(std::string_view(start, static_cast<std::size_t>(out - start)), crc_);
  return out;
}

void MailSafeReader::Feed(std::string_view text, std::string& bytes_out) {
  AppendInto(bytes_out, Room(text.size()), [&](char* out) { return Feed(text, out); });
}

bool MailSafeReader::Finish() {
  switch (state_) {
    case State::kSeeking:
    case State::kBetweenWords:
      return false;
    case State::kDone:
      if (checksum_ != (message_check_ ? Crc24(CheckBytes(*message_check_), crc_) : crc_)) {
        Damaged("its checksum does not match");
      }
      return true;
    case State::kChecksum:
    case State::kMessageCheck:
    case State::kTrailer:
      Damaged("its last line is missing");
    default:
      Damaged("its text is cut off before its checksum and last line");
  }
}

std::string WriteMailSafe(std::string_view scrambled_bytes,
                          std::optional<std::uint32_t> message_check) {
  std::string text;
  MailSafeWriter writer;
  writer.Feed(scrambled_bytes, text);
  writer.Finish(text, message_check);
  return text;
}

namespace {

bool IsBase64Character(char c) { return kValues[static_cast<unsigned char>(c)] != kNotBase64; }

// The length of a wrap mark at the start of `text`, or 0.
std::size_t WrapMark(std::string_view text) {
  if (text.starts_with('+') || text.starts_with('\\')) return 1;
  if (text.starts_with("\u21AA")) return 3;
  return 0;
}

// Where a line's text begins, past white space and quote marks (a no-break space included).
std::size_t TextStart(std::string_view line) {
  std::size_t at = 0;
  for (;;) {
    if (at < line.size() &&
        (line[at] == ' ' || line[at] == '\t' || line[at] == '>' || line[at] == '|')) {
      ++at;
    } else if (line.substr(at).starts_with("\u00A0")) {
      at += 2;
    } else {
      return at;
    }
  }
}

// The base64 characters of a line's text, or -1 when it holds anything else ("=" included: the
// checksum's line, and a padded last line, end the lines that may be continued).
long DataCharacters(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return -1;
  for (const char c : text) {
    if (!IsBase64Character(c)) return -1;
  }
  return static_cast<long>(text.size());
}

}  // namespace

std::optional<std::string> WithoutWrapMarks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_block = false;
  bool changed = false;
  bool continued = false;   // the line before was cut short: this one may begin with a mark
  std::size_t logical = 0;  // characters of the block's line being read, over its pieces
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line =
        text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    const std::size_t start = TextStart(line);
    const std::size_t mark = continued ? WrapMark(line.substr(start)) : 0;
    out.append(line.substr(0, start));
    out.append(line.substr(start + mark));
    changed = changed || mark > 0;
    std::string_view rest = line.substr(start + mark);
    rest.remove_prefix(TextStart(rest));
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' ')) {
      rest.remove_suffix(1);
    }
    // The first and last lines end in dashes; cut short, they do not.
    const bool cut_dashes = !rest.ends_with("-----");
    const long data = DataCharacters(rest);
    if (!in_block) {
      in_block = rest.find("QUILLNET") != std::string_view::npos;
      continued = in_block && cut_dashes;
      logical = 0;
    } else if (data < 0) {
      logical = 0;
      const bool last = rest.find("END") != std::string_view::npos;
      continued = last && cut_dashes;
      if (last && !cut_dashes) in_block = false;
    } else {
      logical += static_cast<std::size_t>(data);
      if (logical >= kLineCharacters) logical = 0;
      continued = logical > 0;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

std::optional<std::string> ReadMailSafe(std::string_view text) {
  std::string bytes;
  MailSafeReader reader;
  reader.Feed(text, bytes);
  if (!reader.Finish()) return std::nullopt;
  return bytes;
}

}  // namespace quillnet
