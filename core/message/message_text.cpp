/*
 * Turns message text into bytes and back, either in the code-page form or as UTF-8 behind a mark,
 * taking the text in pieces of any size. CodePageFit and BytesFormCheck settle the form
 * beforehand, while MessageDecoder can also settle it from the first three bytes. Code-page work
 * goes to the display codec; the UTF-8 paths keep a split character or a CR in members between
 * pieces. Each object therefore serves one text: its pieces go to Feed in order, then Finish deals
 * with whatever was left incomplete.
 */
#include "core/message/message_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/append_into.h"
#include "core/io_error.h"
#include "core/message/utf8.h"
#include "core/vector/byte_words.h"

namespace quillnet {
namespace {

using namespace byte_words;

constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;
constexpr char32_t kReplacement = 0xFFFD;

TextEncodingError NotUtf8(std::uint64_t byte) {
  return TextEncodingError("The text is not valid UTF-8 at byte " + std::to_string(byte));
}

}  // namespace

// ---- Utf8Check ----

void Utf8Check::Feed(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (ok_ && i < n) {
    // The eight-byte skip runs only between characters, because an ASCII byte inside an unfinished
    // character is an error the reader has to see.
    if (reader_.needed == 0) {
      // ASCII, eight bytes at a time.
      const std::size_t start = i;
      while (i + 8 <= n && (Load8(in + i) & kHighBits) == 0) i += 8;
      offset_ += i - start;
      if (i == n) break;
    }
    // Counted before the byte is judged, which makes offsets 1-based: in "ab" followed by FF, the
    // error is at byte 3.
    ++offset_;
    if (reader_.Byte(in[i++]) < 0) {
      ok_ = false;
      error_byte_ = offset_;
    }
  }
}

// ---- CodePageFit ----

namespace {
// The text the decoder takes at a time, and the room its bytes need.
constexpr std::size_t kFitStep = 64 * 1024;
}  // namespace

CodePageFit::CodePageFit() : scratch_(new char[DisplayDecoder::Room(kFitStep)]) {}

void CodePageFit::Feed(std::string_view utf8) {
  // Each step overwrites scratch_, which has room for kFitStep bytes of input, so memory does not
  // grow with the text.
  while (fits_ && !utf8.empty()) {
    const std::string_view step = utf8.substr(0, kFitStep);
    utf8.remove_prefix(step.size());
    try {
      const char* end = decoder_.Feed(step, scratch_.get());
      // After CheckOnly, scratch_ no longer receives the real bytes; head_ is full by then, and
      // this test keeps them out of it. A short first piece leaves head_ partly filled for later
      // pieces to complete.
      if (head_.size() < kUtf8Mark.size()) {
        const std::size_t more = std::min(kUtf8Mark.size() - head_.size(),
                                          static_cast<std::size_t>(end - scratch_.get()));
        head_.append(scratch_.get(), more);
        // Once the first bytes are known, the rest of the text need only be checked.
        if (head_.size() == kUtf8Mark.size()) decoder_.CheckOnly();
      }
    } catch (const TextEncodingError&) {
      fits_ = false;
    }
  }
}

bool CodePageFit::Finish() {
  if (!fits_) return false;
  try {
    // Adds nothing to head_; the call matters for the exception it raises when the text ends
    // inside a character.
    decoder_.Finish(head_);
  } catch (const TextEncodingError&) {
    return false;
  }
  return !head_.starts_with(kUtf8Mark);
}

bool FitsCodePage(std::string_view utf8) {
  CodePageFit fit;
  fit.Feed(utf8);
  return fit.Finish();
}

// ---- MessageEncoder ----

char* MessageEncoder::Feed(std::string_view utf8, char* out) {
  if (form_ == MessageForm::kCodePage) return display_.Feed(utf8, out);
  // The whole piece is checked before any of it is written. A failed check stays failed, so later
  // calls throw as well.
  check_.Feed(utf8);
  if (!check_.ok()) throw NotUtf8(check_.error_byte());
  if (!begun_) {
    std::memcpy(out, kUtf8Mark.data(), kUtf8Mark.size());
    out += kUtf8Mark.size();
    begun_ = true;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      const std::uint64_t word = Load8(in + i);
      // Looking at single bytes is enough, since every byte of a multi-byte UTF-8 character is
      // 0x80 or above and cannot be mistaken for CR or LF.
      if (!HasByte(word, '\r') && !HasByte(word, '\n')) {
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
        after_cr_ = false;
        continue;
      }
    }
    const unsigned char b = in[i++];
    // A CR has already written its CR LF, so an LF right after it is dropped, even across pieces:
    // "a\r" then "\nb" gives a, CR LF, b.
    if (b == '\n' && after_cr_) {
      after_cr_ = false;
    } else if (b == '\n' || b == '\r') {
      *out++ = '\r';
      *out++ = '\n';
      after_cr_ = b == '\r';
    } else {
      *out++ = static_cast<char>(b);
      after_cr_ = false;
    }
  }
  return out;
}

void MessageEncoder::Feed(std::string_view utf8, std::string& bytes_out) {
  if (utf8.empty()) return;
  AppendInto(bytes_out, Room(utf8.size()), [&](char* out) { return Feed(utf8, out); });
}

void MessageEncoder::Finish(std::string& bytes_out) {
  if (form_ == MessageForm::kCodePage) {
    display_.Finish(bytes_out);
    return;
  }
  if (!check_.Finish()) {
    throw TextEncodingError("The text ends inside a UTF-8 character at byte " +
                            std::to_string(check_.error_byte()));
  }
  // An empty text becomes the three mark bytes alone.
  if (!begun_) bytes_out += kUtf8Mark;
  begun_ = true;
}

// ---- BytesFormCheck ----

void BytesFormCheck::Feed(std::string_view bytes) {
  while (seen_ < kUtf8Mark.size() && !bytes.empty()) {
    marked_ = marked_ && bytes.front() == kUtf8Mark[seen_];
    ++seen_;
    bytes.remove_prefix(1);
  }
  if (marked_) rest_.Feed(bytes);
}

// Fewer than three bytes, even EF BB, count as code-page bytes.
MessageForm BytesFormCheck::Finish() const {
  return marked_ && seen_ == kUtf8Mark.size() && rest_.Finish() ? MessageForm::kUtf8
                                                                : MessageForm::kCodePage;
}

MessageForm FormOfBytes(std::string_view bytes) {
  BytesFormCheck check;
  check.Feed(bytes);
  return check.Finish();
}

// ---- MessageDecoder ----

char* MessageDecoder::Decide(char* out) {
  // Reached with three held bytes, or with fewer from Finish. Held bytes that are not the mark are
  // text, so they are replayed through the chosen path; the mark itself is dropped.
  const bool marked =
      head_size_ == 3 && std::memcmp(head_, kUtf8Mark.data(), kUtf8Mark.size()) == 0;
  if (mode_ == Mode::kHead && !marked) {
    mode_ = Mode::kCodePage;
    return display_.Feed(std::string_view(reinterpret_cast<const char*>(head_), head_size_), out);
  }
  mode_ = Mode::kUtf8;
  if (!marked) {
    for (std::size_t k = 0; k < head_size_; ++k) out = Utf8Byte(head_[k], out);
  }
  return out;
}

char* MessageDecoder::Replacement(char* out) {
  if (pending_cr_) {
    pending_cr_ = false;
    out = PutUtf8(kControlPictures + '\r', out);
  }
  return PutUtf8(kReplacement, out);
}

// The caller has already cleared held_size_, so the length comes in as size while held_ still has
// the bytes. CR CR LF gives U+240D, then a line break: the second CR pushes out the first and
// waits in its place.
char* MessageDecoder::Utf8Char(char32_t ch, int size, char* out) {
  if (pending_cr_) {
    pending_cr_ = false;
    if (ch == '\n') {
      *out++ = '\n';
      return out;
    }
    out = PutUtf8(kControlPictures + '\r', out);
  }
  if (ch == '\r') {
    pending_cr_ = true;
    return out;
  }
  if (ch < 0x20 && ch != '\t') return PutUtf8(kControlPictures + ch, out);
  if (ch == 0x7F) return PutUtf8(kDeletePicture, out);
  std::memcpy(out, held_, static_cast<std::size_t>(size));
  return out + size;
}

char* MessageDecoder::Utf8Byte(unsigned char b, char* out) {
  const int result = reader_.Byte(b);
  if (result == 0) {
    held_[held_size_++] = b;
    return out;
  }
  if (result < 0) {
    // E2 82 41 gives one U+FFFD, then "A". The replay goes no deeper than one call, as held_size_
    // is now zero.
    if (held_size_ > 0) {  // a character cut short is one U+FFFD; `b` starts afresh
      held_size_ = 0;
      return Utf8Byte(b, Replacement(out));
    }
    return Replacement(out);
  }
  held_[held_size_++] = b;
  const int size = held_size_;
  held_size_ = 0;
  return Utf8Char(reader_.ch, size, out);
}

char* MessageDecoder::Feed(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while ((mode_ == Mode::kHead || mode_ == Mode::kUtf8Head) && i < n) {
    head_[head_size_++] = in[i++];
    if (head_size_ == 3) out = Decide(out);
  }
  if (mode_ == Mode::kCodePage) return display_.Feed(bytes.substr(i), out);
  if (mode_ != Mode::kUtf8) return out;
  while (i < n) {
    // A waiting CR must be resolved first, or the copied characters would come out ahead of its
    // picture.
    if (reader_.needed == 0 && !pending_cr_) {
      // Printable ASCII, eight bytes at a time.
      while (i + 8 <= n) {
        const std::uint64_t word = Load8(in + i);
        if (HasByteBelow(word, 0x20) || HasByteAbove(word, 0x7E)) break;
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
      }
      if (i == n) break;
    }
    out = Utf8Byte(in[i++], out);
  }
  return out;
}

void MessageDecoder::Feed(std::string_view bytes, std::string& utf8_out) {
  if (bytes.empty()) return;
  AppendInto(utf8_out, Room(bytes.size()), [&](char* out) { return Feed(bytes, out); });
}

void MessageDecoder::Finish(std::string& utf8_out) {
  AppendInto(utf8_out, Room(0), [&](char* out) {
    // Deciding comes first because replaying the held bytes can itself leave a cut-off character
    // or a CR for the steps below.
    if (mode_ == Mode::kHead || mode_ == Mode::kUtf8Head) out = Decide(out);
    if (mode_ == Mode::kUtf8) {
      if (held_size_ > 0) {
        held_size_ = 0;
        reader_ = Utf8Reader{};
        out = Replacement(out);
      }
      if (pending_cr_) {
        pending_cr_ = false;
        out = PutUtf8(kControlPictures + '\r', out);
      }
    }
    return out;
  });
  if (mode_ == Mode::kCodePage) display_.Finish(utf8_out);
}

// ---- whole texts ----

std::string MessageToBytes(std::string_view utf8_text) {
  // Most messages fit the code page: that way is tried first, in one pass.
  try {
    std::string bytes = DisplayToBytes(utf8_text);
    if (!bytes.starts_with(kUtf8Mark)) return bytes;
  } catch (const TextEncodingError&) {
  }
  // Text that is malformed UTF-8 fails here a second time, and this exception reaches the caller.
  // A lone U+03A9, which the code page lacks, becomes EF BB BF CE A9.
  MessageEncoder encoder(MessageForm::kUtf8);
  std::string bytes;
  encoder.Feed(utf8_text, bytes);
  encoder.Finish(bytes);
  return bytes;
}

std::string BytesToMessage(std::string_view bytes) {
  MessageDecoder decoder(FormOfBytes(bytes));
  std::string text;
  decoder.Feed(bytes, text);
  decoder.Finish(text);
  return text;
}

}  // namespace quillnet
