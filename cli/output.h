#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_replacement.h"

namespace quillnet::cli {

// Where a command's result goes: standard output, or a file that it replaces only once the
// whole result is there.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Everything written has reached its place; until then a file named for the output is as it was.
  virtual void Finish() = 0;
};

std::unique_ptr<Output> StandardOutput();

// A file named with -o. It may not be the input (`input` is the input file, if one was named):
// a failed run leaves no half-written output and never replaces the input.
std::unique_ptr<Output> OutputFile(const std::string& path, const std::optional<FileId>& input);

}  // namespace quillnet::cli
