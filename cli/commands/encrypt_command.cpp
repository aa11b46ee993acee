// encrypt: scrambles a message under a key.
#include "commands/commands.h"
#include "commands/transform_command.h"

namespace quillnet::cli {
namespace {

// Adds the scrambling side's own options to the run it inherits. The constructor fixes the
// direction and hands the option values to members of TransformCommand, whose Run reads them after
// parsing. This class never sets account_ or trim_final_newline_, so they stay unset in its runs.
class EncryptCommand : public TransformCommand {
 public:
  EncryptCommand(CLI::App& program, HelpFormat& format)
      : TransformCommand(
            program, format, Direction::kEncrypt, "encrypt",
            "[OPTIONS] KEY [FILE]\n[OPTIONS] (--key-file FILE | --to NAME) [FILE]",
            "Scramble a message under a key",
            "Scramble FILE, or standard input (no FILE, or '-'), under a key. FILE may be a named "
            "pipe, /dev/stdin or a shell's <(...), read once; put '--' before a FILE that starts "
            "with '-'. Text is read and written as UTF-8 in the form the desktop program's boxes "
            "show it; a message in any language is taken. With --armor the result is a mail-safe "
            "block of ASCII lines instead.") {
    // Run counts this as a key option, so with --to the first positional argument is the message
    // file and no longer the key.
    app()
        .add_option_function<std::string>("--to", Keep(to_),
                                          "Use the address book's key for NAME (a-z in any case)")
        ->option_text("NAME");
    app().add_flag("-a,--armor", armor_,
                   "Write a mail-safe block of ASCII lines, which comes through what mail programs "
                   "do to a text, instead of the display form; with --raw, of the input's bytes");
    AddOutputOptions("Read and write bytes, not UTF-8 text (with --armor, read bytes)");
  }
};

}  // namespace

// The caller must keep the returned object until parsing and Run are over, as the options write
// into its members.
std::unique_ptr<Command> MakeEncryptCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<EncryptCommand>(program, format);
}

}  // namespace quillnet::cli
