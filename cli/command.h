#pragma once

// What every command of the companion shares: the base class of the commands (one class each in
// cli/commands/), the usage error and the checks of the standard streams.

#include <CLI/CLI.hpp>
#include <string>

#include "core/io_error.h"
#include "help_format.h"

namespace quillnet::cli {

inline constexpr char kProgram[] = "quillnet-cli";

// A mistake in how the program was called: reported with a pointer to the help, exit status 2.
class UsageError : public Error {
 public:
  explicit UsageError(const std::string& message, std::string command = {})
      : Error(message), command_(std::move(command)) {}
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

// A text typed on the command line, as the system's single-byte text.
std::string FromArgument(const std::string& utf8);

// A standard stream the command needs must be open; standard input must not be a folder.
void RequireStream(int fd, const char* name);

// One command: its word on the command line, its arguments and options, its help and what it
// does once the command line is read.
class Command {
 public:
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Whether the command line chose this command.
  bool Chosen() const { return app_->parsed(); }

  // Runs the command, in the folder -C named when it UsesFolder().
  virtual void Run() = 0;
  // Whether the command works on the files of a folder (all but the help).
  virtual bool UsesFolder() const { return true; }
  // Whether standard output must be open before the command starts. A command that can write
  // elsewhere checks it itself.
  virtual bool NeedsStandardOutput() const { return true; }

 protected:
  // Adds the command `name` to the program's command line; `usage` is what follows its name on
  // its usage line, `summary` its line in the program's help, `description` its own help's text.
  Command(CLI::App& program, HelpFormat& format, const char* name, const char* usage,
          const char* summary, const char* description = "");

  CLI::App& app() const { return *app_; }

 private:
  CLI::App* app_;
};

}  // namespace quillnet::cli
