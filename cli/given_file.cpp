#include "given_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>

#include "core/io_error.h"

namespace quillnet::cli {
namespace {

mode_t ModeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoError::FromErrno(errno);
  return st.st_mode;
}

// A descriptor's number as the kernel reads it in /proc/self/fd: "0", or digits not led by a
// zero, that fit in an int.
std::optional<int> DescriptorNumber(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int fd = -1;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, fd);
  if (error != std::errc() || stop != end) return std::nullopt;
  return fd;
}

}  // namespace

std::optional<int> DescriptorNamedBy(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.starts_with(folder))
      return DescriptorNumber(std::string_view(path).substr(folder.size()));
  }
  return std::nullopt;
}

FileHandle OpenGivenFile(const std::string& path) {
  if (path.empty()) throw IoError(IoError::kInvalidFilename);
  // Opened anew, the pipe behind /dev/stdin or <(...) would not know that its writer has been
  // and gone: a reader of an empty one would wait for ever.
  if (const std::optional<int> fd = DescriptorNamedBy(path)) return OpenDescriptor(*fd, path);
  // Without O_NONBLOCK, opening a named pipe would wait for a writer.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) throw FileError(path, errno);
  // A named pipe stays non-blocking: ReadSome waits for its writer, where a blocking read would
  // take a writer that has not come yet for the end of the input.
  if (S_ISFIFO(ModeOf(file.get()))) return file;
  return RegularFileOnly(std::move(file), path);
}

FileHandle OpenDescriptor(int fd, const std::string& name) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) throw IoError::FromErrno(errno).NamingFile(name);
  if ((flags & O_ACCMODE) == O_WRONLY) {
    throw IoError(IoError::kAccessDenied, name + " is not open for reading");
  }
  FileHandle copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (copy.get() < 0) throw IoError::FromErrno(errno);
  const mode_t mode = ModeOf(copy.get());
  if (S_ISDIR(mode)) ThrowNotAFile(name, mode);
  return copy;
}

std::size_t ReadSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    // A named pipe reads as ended until its writer comes; poll waits for the writer's first
    // bytes or for it to close, and returns at once for a file.
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;
      throw IoError::FromErrno(errno);
    }
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) throw IoError::FromErrno(errno);
  }
}

}  // namespace quillnet::cli
