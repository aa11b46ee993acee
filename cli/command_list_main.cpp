// quillnet-cli-commands: the companion's command line as its own classes define it, one line
// each: first "quillnet-cli" and the main options, then every command, in the order the help
// lists them, with its options. Built for the tests, never installed: the bash completion and
// the manual page are checked against what it prints (tests/cli/command_list_test.sh).

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "program.h"

namespace {

// The name of a command or the program, and the names of its options ("-o --output").
std::string Line(const CLI::App& app) {
  std::string line = app.get_name();
  for (const CLI::Option* option : app.get_options()) {
    if (!option->nonpositional()) continue;
    for (const std::string& name : option->get_snames()) line += " -" + name;
    for (const std::string& name : option->get_lnames()) line += " --" + name;
  }
  return line + "\n";
}

}  // namespace

int main() {
  try {
    const quillnet::cli::Program program;
    std::string list = Line(program.app());
    for (const CLI::App* command : program.app().get_subcommands({})) list += Line(*command);
    std::cout << list << std::flush;
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "quillnet-cli-commands: " << e.what() << '\n';
    return 1;
  }
}
