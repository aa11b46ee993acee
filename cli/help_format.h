#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace quillnet::cli {

// Help in the GNU way: "Usage:" first, then what the command does, its commands and options one
// line each, and where to read more; everything within 80 columns.
class HelpFormat : public CLI::Formatter {
 public:
  // What follows the command's name on its usage line, e.g. "[OPTIONS] KEY [FILE]" (alternative
  // forms on lines of their own), and what
  // the command's own help says it does (its one-line summary is its CLI11 description).
  void Describe(const std::string& command, std::string arguments, std::string description);

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

 private:
  struct Text {
    std::string usage;
    std::string description;
  };
  std::map<std::string, Text> text_;
};

// `text` wrapped to lines of at most `width` columns, each after `indent` spaces but the first.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent);

}  // namespace quillnet::cli
