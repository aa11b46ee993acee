#include "core/files/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/io_error.h"

namespace quillnet {

bool TextReader::Fill() {
  if (ended_) return false;
  for (;;) {
    ssize_t got = ::read(file_.get(), buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoError::FromErrno(errno);
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(got);
    if (got == 0) ended_ = true;
    return got > 0;
  }
}

bool TextReader::AtEnd() {
  if (ended_) return true;
  if (pos_ == len_ && !Fill()) return true;
  if (static_cast<unsigned char>(buffer_[pos_]) == kEndOfText) ended_ = true;
  return ended_;
}

std::string_view TextReader::NextPiece() {
  if (AtEnd()) return {};
  const char* begin = buffer_.data() + pos_;
  const void* stop = std::memchr(begin, kEndOfText, len_ - pos_);
  const std::size_t count = stop ? static_cast<const char*>(stop) - begin : len_ - pos_;
  pos_ += count;
  return {begin, count};
}

}  // namespace quillnet
