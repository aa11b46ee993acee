#pragma once

// Reading the command line, before any command runs: the checks CLI11 does not make, its errors
// in this program's words, -C and --version.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "command.h"

namespace quillnet::cli {

// What --version prints.
std::string VersionText();

// The first word that is not a main option must name a command: anything else is refused by
// name before the command line is read any further.
void CheckCommandWord(int argc, char** argv, const CLI::App& app);

// A parse error of CLI11 in words of this program.
UsageError FromParseError(const CLI::ParseError& e, const CLI::App& app);

// CLI11 reads "--to=" as "--to" followed by the next argument. Such an argument, before any "--",
// is made "--to" and an empty text, which RefuseEmptyValues then refuses.
std::vector<std::string> SplitEmptyValues(int argc, char** argv, const CLI::App& app);

// An option given an empty text, as a script's unset variable gives it, is a usage error naming
// the option: taken for an option not given, it would have the command read or write something
// other than what was meant.
void RefuseEmptyValues(const CLI::App& app);

// Makes DIR the current folder, naming it when it is missing or not a folder.
void EnterFolder(const std::string& folder);

// Prints a usage error with a pointer to the help; returns the exit status, 2.
int ReportUsageError(const UsageError& e);

}  // namespace quillnet::cli
