#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/file_system.h"
#include "core/message/single_byte_text.h"

namespace quillnet {

// Reads a text file a piece at a time. The end of the file or a byte 26 (kEndOfText) ends the
// text; every read past that end gives an empty piece and no error.
class TextReader {
 public:
  explicit TextReader(FileHandle file) : file_(std::move(file)) {}

  // The next piece of the text, at most a buffer's worth; empty at its end.
  std::string_view NextPiece();
  bool AtEnd();
  void Close() { file_.Close(); }

 private:
  bool Fill();

  FileHandle file_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
};

}  // namespace quillnet
