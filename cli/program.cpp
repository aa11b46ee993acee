/*
 * Builds the CLI11 parser in one constructor: main options first, then the commands, whose makers
 * share one help formatter.
 */
#include "program.h"

#include "commands/commands.h"

namespace quillnet::cli {
namespace {

constexpr char kFooter[] =
    "Run 'quillnet-cli COMMAND --help' for a command's options.\n"
    "Full documentation: man quillnet-cli";

}  // namespace

Program::Program()
    : app_(
          "Scramble and restore the text of e-mail messages, and keep the account files and "
          "the address book of Quillnet, in the current folder.",
          kProgram) {
  // CLI11 copies the formatter, footer and help flag into a subcommand when it is added, so they
  // are set before the commands are made.
  app_.formatter(format_);
  format_->Describe(kProgram, "[-C DIR] COMMAND [ARGS]", "");
  app_.footer(kFooter);
  app_.set_help_flag("-h,--help", "Print this help and exit");
  // Ends the parse by an exception, which the caller of the parse must catch.
  app_.add_flag_callback(
      "--version", [] { throw CLI::CallForVersion(); }, "Print the version and exit");
  app_.add_option("-C,--directory", directory_, "Work in DIR instead of the current folder")
      ->option_text("DIR");
  // With a minimum of zero, a parse without a command succeeds.
  app_.require_subcommand(0, 1);

  // The commands, in the order the help lists them.
  for (auto make :
       {MakeEncryptCommand, MakeDecryptCommand, MakeGenerateKeyCommand, MakeCreateAccountCommand,
        MakeShowAccountCommand, MakeAddEntryCommand, MakeShowBookCommand, MakeHelpCommand}) {
    commands_.push_back(make(app_, *format_));
  }
}

}  // namespace quillnet::cli
