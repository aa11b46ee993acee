#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillnet {

// Base of every error the program reports to its user. Messages are UTF-8 text: a file name or
// character they quote is given in its display form.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failing file operation. Carries the run-time input/output error code; the message comes
// from the code unless the operation gives a more precise one.
class IoError : public Error {
 public:
  explicit IoError(int code);
  IoError(int code, const std::string& message);

  int code() const noexcept { return code_; }

  // The run time's message for an error code: 2 "File not found", 3 "Invalid filename", ...
  static std::string MessageFor(int code);

  // The same error about a file the user named: "PATH: MESSAGE".
  IoError NamingFile(const std::string& path) const { return IoError(code_, path + ": " + what()); }

  // The input/output error for an errno value of a failed system call: the run time's code and
  // message where it has one, otherwise SystemCode(err) with a message that cannot be taken for
  // any of the run time's.
  static IoError FromErrno(int err);

  // The code of a system error that the run time has no code for: its errno value moved past
  // every code of the run time's, so that the two kinds never share a number.
  static constexpr int kSystemCodes = 1 << 16;
  static constexpr int SystemCode(int err) { return kSystemCodes + err; }

  static constexpr int kFileNotFound = 2;
  static constexpr int kInvalidFilename = 3;
  static constexpr int kTooManyOpenFiles = 4;
  static constexpr int kAccessDenied = 5;
  static constexpr int kReadBeyondEnd = 100;
  static constexpr int kDiskFull = 101;
  static constexpr int kInvalidNumericInput = 106;

 private:
  int code_;
};

// A text that the system's single-byte code page cannot carry.
class TextEncodingError : public Error {
 public:
  using Error::Error;
};

// The message as the error box shows it: with a full stop added when it has none.
std::string WithFullStop(std::string_view message);

}  // namespace quillnet
