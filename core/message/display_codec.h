#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/message/utf8.h"

namespace quillnet {

// The mapping between the system's single-byte text (Windows-1252 bytes, CR LF line breaks)
// and the Unicode text, in UTF-8, that text boxes show and the clipboard carries. Every byte
// survives the round trip: CR LF becomes a line break, tab stays a tab, other control bytes
// become their control pictures (U+2400 + byte, U+2421 for 127), and the five bytes the code
// page leaves unassigned become the C1 characters of the same value.

// Bytes to display text, piece by piece: a CR at the end of one piece may pair with an LF at
// the start of the next.
class DisplayEncoder {
 public:
  // Appends the display text of a piece.
  void Feed(std::string_view bytes, std::string& utf8_out);
  void Finish(std::string& utf8_out);

  // The same into memory the caller provides, which must have Room(bytes.size()) bytes, more
  // than the text takes; returns the end of the text. Lets a stream reuse its buffer.
  char* Feed(std::string_view bytes, char* out);
  static constexpr std::size_t Room(std::size_t n) { return 3 * (n + 1) + 64; }

 private:
  bool pending_cr_ = false;
};

// Display text to bytes, piece by piece. Raises TextEncodingError, naming the character and
// its 1-based position, for a character the code page cannot carry or for malformed UTF-8.
class DisplayDecoder {
 public:
  // Appends the bytes of a piece; on an error, `bytes_out` is left as it was.
  void Feed(std::string_view utf8, std::string& bytes_out);
  void Finish(std::string& bytes_out);

  // The same into memory the caller provides, which must have Room(utf8.size()) bytes; returns
  // the end of the bytes.
  char* Feed(std::string_view utf8, char* out);
  static constexpr std::size_t Room(std::size_t n) { return 2 * n; }

  // From now on Feed only checks the text, raising the same errors, and what it writes into
  // `out` is no longer the bytes (`out` still needs the room). Faster, for a caller that only
  // asks whether the text can be read.
  void CheckOnly() { check_only_ = true; }

 private:
  // Both write through `out` and return the end of what they wrote.
  char* Put(char32_t ch, char* out);
  char* Step(unsigned char byte, char* out);

  std::uint64_t position_ = 0;  // characters decoded so far
  std::uint64_t byte_offset_ = 0;
  bool after_cr_ = false;
  Utf8Reader reader_;  // a character begun in an earlier piece
  bool check_only_ = false;
};

// The byte that a character other than a line break stands for in display text, or -1 when the
// code page cannot carry it.
int CodePageByte(char32_t ch);

std::string BytesToDisplay(std::string_view bytes);
std::string DisplayToBytes(std::string_view utf8);

}  // namespace quillnet
