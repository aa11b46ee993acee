#pragma once

// The companion's commands, one class each in a file of this folder named after the command.
// cli/program.cpp makes them, in the order the program's help shows them.

#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "help_format.h"

namespace quillnet::cli {

std::unique_ptr<Command> MakeEncryptCommand(CLI::App& program, HelpFormat& format);
std::unique_ptr<Command> MakeDecryptCommand(CLI::App& program, HelpFormat& format);
std::unique_ptr<Command> MakeGenerateKeyCommand(CLI::App& program, HelpFormat& format);
std::unique_ptr<Command> MakeCreateAccountCommand(CLI::App& program, HelpFormat& format);
std::unique_ptr<Command> MakeShowAccountCommand(CLI::App& program, HelpFormat& format);
std::unique_ptr<Command> MakeAddEntryCommand(CLI::App& program, HelpFormat& format);
std::unique_ptr<Command> MakeShowBookCommand(CLI::App& program, HelpFormat& format);
// The help of the program or of one command; it reads the help `format` gives `program`.
std::unique_ptr<Command> MakeHelpCommand(CLI::App& program, HelpFormat& format);

}  // namespace quillnet::cli
