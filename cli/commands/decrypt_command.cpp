// decrypt: restores a scrambled message.
#include "commands/commands.h"
#include "commands/transform_command.h"

namespace quillnet::cli {
namespace {

// Adds the restoring side's own options to the run it inherits. The constructor fixes the
// direction and hands the option values to members of TransformCommand, whose Run turns them into
// a key source and stream settings. This class never sets to_ or armor_, so they stay unset in its
// runs.
class DecryptCommand : public TransformCommand {
 public:
  DecryptCommand(CLI::App& program, HelpFormat& format)
      : TransformCommand(
            program, format, Direction::kDecrypt, "decrypt",
            "[OPTIONS] KEY [FILE]\n[OPTIONS] (--key-file FILE | --account NAME) [FILE]",
            "Restore a scrambled message",
            "Restore FILE, or standard input (no FILE, or '-'), under a key. FILE may be a named "
            "pipe, /dev/stdin or a shell's <(...), read once; put '--' before a FILE that starts "
            "with '-'. Text is read and written as UTF-8 in the form the desktop program's boxes "
            "show it. An input holding a mail-safe block, alone or within an e-mail, is restored "
            "from its first block, with --raw too.") {
    // Keep leaves account_ without a value unless the option is given, and that is how Run tells a
    // missing option from an empty name.
    app()
        .add_option_function<std::string>("--account", Keep(account_),
                                          "Take the key from the account file of NAME")
        ->option_text("NAME");
    app().add_flag("--trim-final-newline", trim_final_newline_,
                   "Drop one line break that ends the input");
    AddOutputOptions(
        "Read and write bytes, not UTF-8 text (a mail-safe block in the input is still read as "
        "one)");
  }
};

}  // namespace

// The options refer to members of the returned object, so it must outlive the parsing.
std::unique_ptr<Command> MakeDecryptCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<DecryptCommand>(program, format);
}

}  // namespace quillnet::cli
