#include "core/io_error.h"

#include <cerrno>
#include <cstring>

namespace quillnet {

IoError::IoError(int code) : IoError(code, MessageFor(code)) {}

IoError::IoError(int code, const std::string& message) : Error(message), code_(code) {}

std::string IoError::MessageFor(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kInvalidFilename:
      return "Invalid filename";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "File access denied";
    case kReadBeyondEnd:
      return "Read beyond end of file";
    case kDiskFull:
      return "Disk full";
    case kInvalidNumericInput:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

namespace {

// The run time's error code for an errno value, or 0 when it has none of its own.
int RunTimeCodeFor(int err) {
  switch (err) {
    case ENOENT:
      return IoError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return IoError::kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return IoError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY:
      return IoError::kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return IoError::kDiskFull;
    default:
      return 0;
  }
}

// Messages for the errno values the run time has no code for. Each differs from every message of
// the run time's table, so that an error the disk reports is never taken for another one.
struct ErrnoMessage {
  int err;
  const char* message;
};
constexpr ErrnoMessage kErrnoMessages[] = {
    {EEXIST, "File already exists"},
    {EIO, "The disk reported an input/output error"},
    {ENXIO, "The device is not there"},
    {ENODEV, "The device is not there"},
    {EBADF, "The file is not open"},
    {EINTR, "The operation was interrupted"},
    {EAGAIN, "The file is busy; try again"},
    {ENOMEM, "Out of memory"},
    {EFAULT, "Bad address"},
    {EXDEV, "The file is on another file system"},
    {ESTALE, "The file is on a network share that is no longer there"},
    {ENOLCK, "No lock can be taken on the file"},
    {EOVERFLOW, "The file is too large to be opened"},
    {ENOTSUP, "The file system does not support this operation"},
    {ETIMEDOUT, "The file system did not answer in time"},
    {EPIPE, "The output was closed"},
    {ECONNRESET, "The connection to the file system was reset"},
    {ENOTCONN, "The file system is not connected"},
    {EUCLEAN, "The file system is damaged"},
    {ESPIPE, "The file cannot be read from a given position"},
};

}  // namespace

IoError IoError::FromErrno(int err) {
  if (const int code = RunTimeCodeFor(err)) return IoError(code);
  for (const auto& [known, message] : kErrnoMessages) {
    if (known == err) return IoError(SystemCode(err), message);
  }
#ifdef __GLIBC__
  // strerrordesc_np gives the English text whatever the locale.
  const char* description = ::strerrordesc_np(err);
#else
  const char* description = ::strerror(err);  // C libraries without locales, the browser's
#endif
  return IoError(SystemCode(err), "I/O error " + std::to_string(err) + " (" +
                                      (description ? description : "unknown error") + ")");
}

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

}  // namespace quillnet
