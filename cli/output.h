#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/file_replacement.h"

namespace quillnet::cli {

// Where a command's result goes: standard output, or what -o names.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Everything written has reached its place; until then a file named for the output is as it was.
  virtual void Finish() = 0;
  // Whether what was written can be taken back with StartOver, so that a run may begin again.
  virtual bool CanStartOver() const { return false; }
  // Takes back everything written so far (only where CanStartOver says so).
  virtual void StartOver() {}
};

// Standard output. Redirected to a regular file at its end, and not to append, it can start over
// (the file is cut back to where it stood); a pipe or a terminal cannot.
std::unique_ptr<Output> StandardOutput();

// Writes UTF-8 text to standard output at once, through StandardOutput, raising the error of a
// write that failed.
void Print(std::string_view utf8);
// A single-byte text in its display form, and a line break.
void PrintLine(std::string_view bytes);

// UTF-8 text as a person's terminal may be given it: nothing in it that a terminal obeys. Line
// breaks and tabs stay; the other C0 controls become their control pictures (U+2400 + code, as
// the display form shows them), DEL becomes U+2421, and a C1 control (U+0080 to U+009F, which
// can open a terminal's command strings) or a byte that is not UTF-8 becomes U+FFFD.
std::string ForTerminal(std::string_view utf8);
// The same, appended to `shown`: a caller that shows text piece by piece reuses its memory.
void AppendForTerminal(std::string_view utf8, std::string& shown);

// "quillnet-cli: warning: MESSAGE." on standard error.
void Warn(std::string_view message);

// What -o names, treated as the shell treats a redirection's target, except that a regular file
// is replaced only once the whole result is there. /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N are the descriptors the program was started with, written as they stand; a
// named pipe or a character device (a terminal, /dev/null) is written to, never replaced; a
// regular file is replaced by a copy made beside it, keeping its permissions, owner and group,
// or, where no file can be made beside it, written in place with a note on standard error. A
// symbolic link as the last name is refused. The output may not be a file the run reads
// (`inputs`: the message, by name or as standard input, and a key file), however it is named: a
// run never cuts or replaces what it is reading.
std::unique_ptr<Output> OutputFile(const std::string& path, const std::vector<FileId>& inputs);

}  // namespace quillnet::cli
