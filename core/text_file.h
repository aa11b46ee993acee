#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_system.h"

namespace quillnet {

// The byte that ends a text file for reading (Ctrl-Z).
inline constexpr unsigned char kEndOfText = 26;

// Reads a text file one character at a time. The end of the file or a byte 26 ends the text;
// every read past that end gives 26 and no error.
class TextReader {
 public:
  explicit TextReader(FileHandle file) : file_(std::move(file)) {}

  unsigned char Next();
  // The next piece of the text, at most a buffer's worth; empty at its end.
  std::string_view NextPiece();
  // The rest of the text, up to its end.
  std::string ReadRest();
  bool AtEnd();
  void Close() { file_.Close(); }
  int fd() const noexcept { return file_.get(); }

 private:
  bool Fill();

  FileHandle file_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
};

}  // namespace quillnet
