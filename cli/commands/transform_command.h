#pragma once

// What encrypt and decrypt share: the key and the message they are given, where the result goes,
// and the run itself (TransformStream).

#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "stream_transform.h"

namespace quillnet::cli {

class TransformCommand : public Command {
 public:
  void Run() override;
  // Standard output is checked by Run: with -o it is not needed.
  bool NeedsStandardOutput() const override { return false; }

 protected:
  // Adds the command with its KEY and FILE arguments and --key-file; the command adds its own
  // options, then calls AddOutputOptions.
  TransformCommand(CLI::App& program, HelpFormat& format, Direction direction, const char* name,
                   const char* usage, const char* summary, const char* description);
  void AddOutputOptions(const char* raw_help);

  // An option kept in a std::optional, set only when given: an empty text is not a missing one.
  static std::function<void(const std::string&)> Keep(std::optional<std::string>& place);

  std::optional<std::string> account_, to_;  // set when given
  bool armor_ = false;
  bool trim_final_newline_ = false;

 private:
  Direction direction_;
  std::vector<std::string> arguments_;  // [KEY] [FILE]
  std::optional<std::string> key_file_;
  std::string output_;
  bool raw_ = false;
};

}  // namespace quillnet::cli
