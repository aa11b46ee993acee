#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/io_error.h"
#include "core/mail_safe/mail_safe_format.h"
#include "core/message/utf8.h"

namespace quillnet {

// The mail-safe form of scrambled bytes: plain ASCII lines that survive what mail programs do
// to a text on its way (wrapping, quoting, reflowing, spaces turned into no-break spaces).
//
// WRITTEN FORM. The text is ASCII. Every line ends with LF ("\n"); a caller that needs the
// platform's line breaks converts them. In order:
//
//   -----BEGIN QUILLNET MESSAGE-----
//   the scrambled bytes in base64 (RFC 4648 alphabet A-Z a-z 0-9 + /, padded with "="),
//     64 characters to a line (mail_safe_format::kLineCharacters), the last line shorter when the
//     text does not fill it; no line at all for no bytes
//   =CCCC, where CCCC is the base64 form of the three bytes, most significant first, of the
//     CRC-24 of the scrambled bytes followed by the three bytes of the message check (the
//     OpenPGP CRC-24: register initialised to 0xB704CE, polynomial 0x1864CFB, bytes taken most
//     significant bit first, no final XOR)
//   =MMMM, the message check: the same form of the CRC-24 of the message bytes, before they were
//     scrambled, which tells a reader holding another key that the block is not for that key.
//     Blocks written before this line existed end without it, and their checksum covers the
//     scrambled bytes alone; they still read.
//   -----END QUILLNET MESSAGE-----
//
// No blank line follows the begin line, and nothing else is written: no header lines, no text
// before or after. Five bytes "abcde" give
//
//   -----BEGIN QUILLNET MESSAGE-----
//   YWJjZGU=
//   =10k8
//   -----END QUILLNET MESSAGE-----
//
// READING. The reader takes the whole pasted text, UTF-8, and reads the first block in it:
//
// - Separators are the white space characters TAB, LF, VT, FF, CR, SPACE, U+0085, U+00A0,
//   U+1680, U+2000 to U+200B, U+2028, U+2029, U+202F, U+205F, U+2060, U+3000, U+FEFF, and the
//   quote marks ">" and "|".
// - The block begins at the first place where the word BEGIN is followed, with nothing but
//   separators between them, by the word QUILLNET (capital letters). Everything before it is
//   not looked at. A text in which that never happens holds no block.
// - Inside the block, from that QUILLNET on, every separator is skipped wherever it stands:
//   what remains is read as one run of characters. That run must be: the word MESSAGE; any
//   number of "-" (none too); the base64 text, read four characters at a time, each group
//   either four alphabet characters, or two followed by "==", or three followed by "=", a
//   padded group being the last; "=" and four alphabet characters, the checksum (so an "="
//   where a group would begin starts the checksum, which keeps "QUI==ABCD" after joined lines
//   unambiguous: the group "QUI=", then the checksum "=ABCD"); optionally "=" and four alphabet
//   characters more, the message check; any number of "-"; the words END and QUILLNET. The reader
//   stops there: what follows, a second block included, is not looked at. So when a reply holds a
//   new block and quotes an older one, the one that comes first in the text is read.
// - The bits a padded group leaves over must be 0, as a writer leaves them.
// - Anything else is damage, reported by MailSafeDamaged: a character that is not part of the
//   form (a second BEGIN inside a block that has no end is one), the words after BEGIN
//   QUILLNET not being MESSAGE, a misplaced "=", a missing checksum, a text that ends before
//   END QUILLNET, or a checksum that does not match the bytes. A damaged first block is an
//   error even when a whole block follows it, so that a message is never silently replaced by
//   another one quoted further down.

// A mail-safe block that was changed on its way. The message names what was wrong.
class MailSafeDamaged : public Error {
 public:
  using Error::Error;
};

// The CRC-24 of `bytes`, continuing from `crc` (kCrc24Init for a start).
inline constexpr std::uint32_t kCrc24Init = 0xB704CE;
std::uint32_t Crc24(std::string_view bytes, std::uint32_t crc = kCrc24Init);

// Bytes to the mail-safe form, piece by piece.
class MailSafeWriter {
 public:
  // Appends the text of a piece (the begin line with the first piece).
  void Feed(std::string_view bytes, std::string& text_out);
  // Appends the rest of the text: the last base64 line, the checksum, the message check (the
  // Crc24 of the bytes before they were scrambled) when given, and the end line.
  void Finish(std::string& text_out, std::optional<std::uint32_t> message_check = {});

  // The same into memory the caller provides, which must have Room(bytes.size()) bytes (and
  // kFinishRoom for Finish); returns the end of the text.
  char* Feed(std::string_view bytes, char* out);
  char* Finish(char* out, std::optional<std::uint32_t> message_check = {});
  static constexpr std::size_t Room(std::size_t n) {
    return kBeginRoom + (n / mail_safe_format::kLineBytes + 2) * mail_safe_format::kLineWithBreak;
  }
  // The last line and its break, the checksum and check lines and the end line, with room to
  // spare.
  static constexpr std::size_t kFinishRoom = 128 + mail_safe_format::kLineCharacters;

 private:
  // Room for the begin line, with some to spare.
  static constexpr std::size_t kBeginRoom = 64;
  static_assert(kBeginRoom >= mail_safe_format::kBeginLine.size());

  char* Begin(char* out);

  bool begun_ = false;
  std::uint32_t crc_ = kCrc24Init;
  unsigned char held_[mail_safe_format::kLineBytes];  // bytes of a line not yet full
  std::size_t held_size_ = 0;
};

// The bytes of the first mail-safe block of a text, piece by piece. Bytes are given out as they
// are read; when Feed or Finish throws MailSafeDamaged, those given out so far are worthless.
class MailSafeReader {
 public:
  // Appends the bytes read from a piece.
  void Feed(std::string_view text, std::string& bytes_out);
  // The same into memory the caller provides, which must have Room(text.size()) bytes.
  char* Feed(std::string_view text, char* out);
  static constexpr std::size_t Room(std::size_t n) { return n + 8; }

  // Whether the text held a block: true when a whole, undamaged block was read; false when the
  // text holds no block (no BEGIN QUILLNET); throws MailSafeDamaged for a damaged block.
  bool Finish();

  // Whether the beginning of a block was seen so far.
  bool found() const { return state_ != State::kSeeking && state_ != State::kBetweenWords; }

  // The block's message check, once Finish has said it holds one: the Crc24 of the bytes the
  // scrambling began from. nullopt for a block written without one.
  std::optional<std::uint32_t> message_check() const { return message_check_; }

 private:
  enum class State {
    kSeeking,       // before BEGIN QUILLNET
    kBetweenWords,  // after BEGIN, before QUILLNET
    kHeader,        // reading MESSAGE
    kHeaderDashes,  // after MESSAGE, before the base64 text
    kData,          // the base64 text
    kPadding,       // after "xx=", the second "="
    kAfterPadding,  // after a padded group, before the checksum's "="
    kChecksum,      // the checksum's four characters
    kMessageCheck,  // the message check's four characters
    kTrailer,       // after the checksum: the message check, dashes, END QUILLNET
    kDone,          // after END QUILLNET
  };

  char* Step(unsigned char byte, char* out);
  char* Significant(char32_t ch, char* out);
  [[noreturn]] void Damaged(const std::string& what) const;

  State state_ = State::kSeeking;
  std::size_t matched_ = 0;  // letters of the word being matched
  const char* word_ = "";    // the word being matched, in the header and trailer
  // The UTF-8 character being read.
  Utf8Reader reader_;
  // The base64 group being read.
  std::uint32_t group_ = 0;
  int group_size_ = 0;
  int checksum_size_ = 0;
  std::uint32_t checksum_ = 0;
  std::uint32_t crc_ = kCrc24Init;
  std::optional<std::uint32_t> message_check_;
  int message_check_size_ = 0;
};

// A pasted text with the marks a display puts where it wrapped a long line taken out: a pager
// that wraps a block's lines at a narrow width starts each continued line with a mark ("+", "\",
// or U+21AA), which is a base64 character or none that the reader skips. A line of the block
// whose text (after white space and quote marks) begins with such a mark is taken for the rest of
// the line before when that line holds fewer than the characters of a full line, and the mark
// is dropped. nullopt when the text holds no such mark. Since "+" is also base64, this is only
// another reading, to be tried when the text as it stands does not read: the checksum decides.
std::optional<std::string> WithoutWrapMarks(std::string_view text);

// The whole mail-safe text of `scrambled_bytes`, with the message check when given.
std::string WriteMailSafe(std::string_view scrambled_bytes,
                          std::optional<std::uint32_t> message_check = {});

// The scrambled bytes of the first block of a pasted text; nullopt when the text holds no block
// (the caller then reads the text in the display form); MailSafeDamaged for a damaged block.
std::optional<std::string> ReadMailSafe(std::string_view text);

}  // namespace quillnet
