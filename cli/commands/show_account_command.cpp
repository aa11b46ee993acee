// show-account: prints the key of an account.
#include "commands/commands.h"
#include "core/files/account_file.h"
#include "output.h"

namespace quillnet::cli {
namespace {

class ShowAccountCommand : public Command {
 public:
  ShowAccountCommand(CLI::App& program, HelpFormat& format)
      : Command(program, format, "show-account", "NAME", "Print the key of NAME's account",
                "Print the key stored in the account file of NAME.") {
    app().add_option("NAME", name_)->required();
  }
  // NAME becomes single-byte text before the account is looked up, and PrintLine turns the key
  // back into UTF-8 with control characters made visible, so an odd stored key cannot steer the
  // terminal.
  void Run() override { PrintLine(LoadAccount(FromArgument(name_)).key); }

 private:
  // Filled while the command line is parsed, before Run.
  std::string name_;
};

}  // namespace

std::unique_ptr<Command> MakeShowAccountCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<ShowAccountCommand>(program, format);
}

}  // namespace quillnet::cli
