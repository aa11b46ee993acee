// quillnet-cli: the command-line companion of Quillnet, for scripts and mail filters. It works on
// the account files and the address book of the current directory, as the desktop program does.
// This file only runs the program: its commands and options are cli/program.cpp's, each command
// a class of its own in cli/commands/, and reading the command line is cli/command_line.cpp's.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "command_line.h"
#include "core/files/termination_signals.h"
#include "core/io_error.h"
#include "core/vector/vector_target.h"
#include "output.h"
#include "program.h"

namespace {

using namespace quillnet;
using namespace quillnet::cli;

int Run(int argc, char** argv) {
  Program program;
  CLI::App& app = program.app();

  std::vector<std::string> words = SplitEmptyValues(argc, argv, app);
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  try {
    CheckCommandWord(static_cast<int>(pointers.size()), pointers.data(), app);
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::CallForHelp&) {
    Print(app.help());
    return 0;
  } catch (const CLI::CallForVersion&) {
    Print(VersionText());
    return 0;
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(FromParseError(e, app));
  }
  RefuseEmptyValues(app);

  for (const auto& command : program.commands()) {
    if (!command->Chosen()) continue;
    if (command->UsesFolder() && !program.directory().empty()) EnterFolder(program.directory());
    if (command->NeedsStandardOutput()) RequireStream(STDOUT_FILENO, "Standard output");
    command->Run();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with an error instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C or a kill during a save leaves no half-written copy behind.
  quillnet::RemoveCopiesOnTerminationSignals();
  try {
    quillnet::VectorPath();  // a vector path asked for that cannot be taken is refused at once
    return Run(argc, argv);
  } catch (const UsageError& e) {
    return ReportUsageError(e);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << kProgram << ": " << ForTerminal(quillnet::WithFullStop(e.what())) << '\n';
    return 1;
  }
}
