/*
 * Owns file descriptors, writes through them, and reads text up to its end. Bytes go from the
 * descriptor through Fill into a buffer. AtEnd has to run before a buffered byte is taken, because
 * it refills the buffer and spots the end. Once ended_ is set it stays set, so later reads touch
 * neither.
 */
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io_error.h"

namespace quillnet {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() noexcept {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileHandle::Close() {
  if (fd_ < 0) return;
  int fd = release();
  // release() has already cleared fd_, so the destructor cannot close the same number again when
  // this throws.
  if (::close(fd) != 0) throw IoError::FromErrno(errno);
}

FileHandle OpenForReading(const std::string& path) {
  if (path.empty()) throw IoError(IoError::kInvalidFilename);
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw IoError::FromErrno(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) throw IoError::FromErrno(errno);
  // open() accepts a directory for reading, so it is refused here rather than at the first read.
  if (S_ISDIR(st.st_mode)) throw IoError(IoError::kAccessDenied);
  return file;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may be partial: if 4 of 10 bytes go out, the loop continues with the other 6.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw IoError::FromErrno(errno);
    }
    if (written == 0) throw IoError(IoError::kDiskFull);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SyncToDisk(int fd) {
  // EINVAL means the descriptor does not support syncing, as with a pipe, and is let pass.
  if (::fsync(fd) != 0 && errno != EINVAL) throw IoError::FromErrno(errno);
}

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

unsigned char TextReader::Next() {
  if (AtEnd()) return kEndOfText;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

std::string TextReader::ReadRest() {
  std::string text;
  while (!AtEnd()) {
    const char* begin = buffer_.data() + pos_;
    // With "ab", 26, "cd" buffered, count is 2 and pos_ stops on the 26, where AtEnd ends the
    // loop.
    const void* stop = std::memchr(begin, kEndOfText, len_ - pos_);
    std::size_t count = stop ? static_cast<const char*>(stop) - begin : len_ - pos_;
    text.append(begin, count);
    pos_ += count;
  }
  return text;
}

}  // namespace quillnet
