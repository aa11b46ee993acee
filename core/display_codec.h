#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  void Feed(std::string_view bytes, std::string& utf8_out);
  void Finish(std::string& utf8_out);

 private:
  bool pending_cr_ = false;
};

// Display text to bytes, piece by piece. Raises TextEncodingError, naming the character and
// its 1-based position, for a character the code page cannot carry or for malformed UTF-8.
class DisplayDecoder {
 public:
  void Feed(std::string_view utf8, std::string& bytes_out);
  void Finish(std::string& bytes_out);

 private:
  void Put(char32_t ch, std::string& bytes_out);

  std::uint64_t position_ = 0;  // characters decoded so far
  std::uint64_t byte_offset_ = 0;
  bool after_cr_ = false;
  char32_t partial_ = 0;
  int partial_needed_ = 0;
  char32_t partial_min_ = 0;
};

std::string BytesToDisplay(std::string_view bytes);
std::string DisplayToBytes(std::string_view utf8);

}  // namespace quillnet
