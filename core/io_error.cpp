#include "io_error.h"

#include <cerrno>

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

// The error code the run time reports for an errno value.
int IoErrorCodeFromErrno(int err) {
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
    case EEXIST:
    case ENOTEMPTY:
      return IoError::kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return IoError::kDiskFull;
    default:
      return err;
  }
}

}  // namespace

IoError IoError::FromErrno(int err) { return IoError(IoErrorCodeFromErrno(err)); }

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

}  // namespace quillnet
