#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/message/display_codec.h"
#include "core/message/utf8.h"

namespace quillnet {

// A message in any language, as the bytes that the transform scrambles.
//
// A message whose characters the Windows-1252 code page carries travels as its display-form
// bytes (DisplayToBytes), exactly as ever, so that older copies of the program read it. Any
// other message travels as the UTF-8 byte-order mark EF BB BF followed by its UTF-8 bytes, every
// line break (LF, CR LF or a lone CR) as CR LF. Reading bytes back, bytes that begin with the
// mark and whose rest is valid UTF-8 are that text; any other bytes are display-form bytes.
//
// A message whose display-form bytes would begin with EF BB BF (one beginning with the
// characters "ï»¿") would be taken for UTF-8 when its other bytes happen to be valid UTF-8: every
// such message travels the UTF-8 way, so that the form of any bytes this program writes shows in
// their first three bytes, and a reader can decide there without looking further.
//
// Shown, a UTF-8 message is its text without the mark, with CR LF as a line break and every other
// control character as the display form shows it: a lone CR or LF and the other C0 controls as
// their control pictures (U+2400 + code), DEL as U+2421, tab as itself. So nothing invisible
// slips into a box, and a message holding control characters comes back with their pictures, as
// a display-form message does.

enum class MessageForm {
  kCodePage,  // display-form bytes
  kUtf8,      // the mark, then UTF-8
};

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// The mark's bytes as the display form shows them, "ï»¿": a message that begins so travels as
// UTF-8.
inline constexpr std::string_view kShownUtf8Mark = "\xC3\xAF\xC2\xBB\xC2\xBF";

// Strict UTF-8 checked piece by piece.
class Utf8Check {
 public:
  void Feed(std::string_view bytes);
  // Whether everything fed so far is valid and ends with a whole character.
  bool Finish() const { return ok_ && reader_.needed == 0; }
  bool ok() const { return ok_; }
  // The 1-based offset of the first byte found wrong, or of the last byte fed.
  std::uint64_t error_byte() const { return ok_ ? offset_ : error_byte_; }

 private:
  Utf8Reader reader_;
  bool ok_ = true;
  std::uint64_t offset_ = 0;
  std::uint64_t error_byte_ = 0;
};

// Whether a message (UTF-8 text) travels as display-form bytes, decided piece by piece: false
// for a character the code page cannot carry, for malformed UTF-8, and for a message whose bytes
// would begin with the mark (one beginning with "ï»¿"). The display decoder itself is the test,
// so the answer is exactly whether DisplayToBytes takes the text, at the decoder's speed.
class CodePageFit {
 public:
  CodePageFit();
  void Feed(std::string_view utf8);
  bool Finish();

 private:
  bool fits_ = true;
  DisplayDecoder decoder_;
  std::string head_;  // the first bytes of the message, up to the mark's length
  std::unique_ptr<char[]> scratch_;
};

bool FitsCodePage(std::string_view utf8);

// A message to bytes in a form decided beforehand (FitsCodePage gives it), piece by piece.
// Raises TextEncodingError, naming the position, for text that cannot be written that way.
class MessageEncoder {
 public:
  explicit MessageEncoder(MessageForm form) : form_(form) {}

  void Feed(std::string_view utf8, std::string& bytes_out);
  void Finish(std::string& bytes_out);
  // The same into memory the caller provides, which must have Room(utf8.size()) bytes.
  char* Feed(std::string_view utf8, char* out);
  static constexpr std::size_t Room(std::size_t n) { return 2 * n + 16; }

 private:
  MessageForm form_;
  DisplayDecoder display_;
  bool begun_ = false;
  bool after_cr_ = false;
  Utf8Check check_;
};

// The form of message bytes, decided piece by piece.
class BytesFormCheck {
 public:
  void Feed(std::string_view bytes);
  MessageForm Finish() const;

 private:
  std::uint64_t seen_ = 0;
  bool marked_ = true;  // the bytes so far agree with the mark
  Utf8Check rest_;
};

MessageForm FormOfBytes(std::string_view bytes);

// Message bytes to the text a box shows, piece by piece. Given the form (FormOfBytes), it shows
// exactly what BytesToMessage shows. Without it, it decides on the first three bytes: the mark
// means UTF-8, and a byte found later that is not valid UTF-8 is shown as U+FFFD (one for each
// maximal run of bytes that begins a character and cannot go on), where BytesToMessage would
// show the whole as display-form bytes. This program never writes such bytes (see above); only
// damaged bytes, or those of an older copy for a message beginning with "ï»¿", differ so. A
// stream that can be read twice may ask FormOfBytes first.
class MessageDecoder {
 public:
  MessageDecoder() = default;
  explicit MessageDecoder(MessageForm form)
      : mode_(form == MessageForm::kCodePage ? Mode::kCodePage : Mode::kUtf8Head) {}

  void Feed(std::string_view bytes, std::string& utf8_out);
  void Finish(std::string& utf8_out);
  char* Feed(std::string_view bytes, char* out);
  static constexpr std::size_t Room(std::size_t n) { return 3 * (n + 4) + 64; }

 private:
  enum class Mode {
    kHead,      // undecided: the first bytes are held
    kUtf8Head,  // UTF-8 known: the mark is skipped once seen whole
    kCodePage,
    kUtf8,
  };
  char* Decide(char* out);
  char* Utf8Byte(unsigned char b, char* out);
  char* Utf8Char(char32_t ch, int size, char* out);
  char* Replacement(char* out);

  Mode mode_ = Mode::kHead;
  unsigned char head_[3] = {};
  std::size_t head_size_ = 0;
  DisplayEncoder display_;
  // UTF-8: the bytes of a character not yet whole, and a CR waiting for the LF of a line break.
  Utf8Reader reader_;
  unsigned char held_[4] = {};
  int held_size_ = 0;
  bool pending_cr_ = false;
};

// A message (UTF-8, as a box holds it) to the bytes the transform scrambles, and back.
std::string MessageToBytes(std::string_view utf8_text);
std::string BytesToMessage(std::string_view bytes);

}  // namespace quillnet
