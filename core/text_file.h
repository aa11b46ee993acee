#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillnet {

// The byte that ends a text file for reading (Ctrl-Z).
inline constexpr unsigned char kEndOfText = 26;

// An open file descriptor, closed when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const noexcept { return fd_; }
  int release() noexcept;
  // Closes the file, raising an input/output error when the close fails.
  void Close();

 private:
  int fd_ = -1;
};

// Opens an existing file for reading; a directory is refused as "File access denied".
FileHandle OpenForReading(const std::string& path);

// Writes all of `bytes`, raising an input/output error on failure.
void WriteAll(int fd, std::string_view bytes);

// Flushes a file's data to the disk, raising an input/output error on failure.
void SyncToDisk(int fd);

// Reads a text file one character at a time. The end of the file or a byte 26 ends the text;
// every read past that end gives 26 and no error.
class TextReader {
 public:
  explicit TextReader(FileHandle file) : file_(std::move(file)) {}

  unsigned char Next();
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
