// quillnet-cli: the command-line companion of Quillnet, for scripts and mail filters. It works on
// the account files and the address book of the current directory, as the desktop program does.
// This file only wires the program together: each command is a class of its own in
// cli/commands/, and reading the command line is cli/command_line.cpp's.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "command_line.h"
#include "commands/commands.h"
#include "core/files/termination_signals.h"
#include "core/io_error.h"
#include "core/vector/vector_target.h"
#include "help_format.h"
#include "output.h"

namespace {

using namespace quillnet;
using namespace quillnet::cli;

constexpr char kFooter[] =
    "Run 'quillnet-cli COMMAND --help' for a command's options.\n"
    "Full documentation: man quillnet-cli";

int Run(int argc, char** argv) {
  CLI::App app{
      "Scramble and restore the text of e-mail messages, and keep the account files and "
      "the address book of Quillnet, in the current folder.",
      kProgram};
  auto format = std::make_shared<HelpFormat>();
  app.formatter(format);
  format->Describe(kProgram, "[-C DIR] COMMAND [ARGS]", "");
  app.footer(kFooter);
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.add_flag_callback(
      "--version", [] { throw CLI::CallForVersion(); }, "Print the version and exit");
  std::string directory;
  app.add_option("-C,--directory", directory, "Work in DIR instead of the current folder")
      ->option_text("DIR");
  app.require_subcommand(0, 1);

  // The commands, in the order the help lists them.
  std::vector<std::unique_ptr<Command>> commands;
  for (auto make :
       {MakeEncryptCommand, MakeDecryptCommand, MakeGenerateKeyCommand, MakeCreateAccountCommand,
        MakeShowAccountCommand, MakeAddEntryCommand, MakeShowBookCommand, MakeHelpCommand}) {
    commands.push_back(make(app, *format));
  }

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

  for (const auto& command : commands) {
    if (!command->Chosen()) continue;
    if (command->UsesFolder() && !directory.empty()) EnterFolder(directory);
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
