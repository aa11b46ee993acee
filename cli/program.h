#pragma once

// The companion's command line: its main options and its commands. The commands made here, by
// their own classes in cli/commands/, are the one list of them: the help lists what is made
// here, and the manual page and the bash completion are checked against it
// (tests/cli/command_list_test.sh, fed by quillnet-cli-commands).

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "help_format.h"

namespace quillnet::cli {

class Program {
 public:
  Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  CLI::App& app() { return app_; }
  const CLI::App& app() const { return app_; }
  // The commands, in the order the help lists them.
  const std::vector<std::unique_ptr<Command>>& commands() const { return commands_; }
  // The folder -C names; empty without it.
  const std::string& directory() const { return directory_; }

 private:
  CLI::App app_;
  std::shared_ptr<HelpFormat> format_ = std::make_shared<HelpFormat>();
  std::string directory_;
  std::vector<std::unique_ptr<Command>> commands_;
};

}  // namespace quillnet::cli
