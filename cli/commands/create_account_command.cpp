// create-account: makes the account of a screen name with a new key.
#include "commands/commands.h"
#include "core/files/account_file.h"
#include "core/keys/key_generator.h"
#include "core/message/display_codec.h"
#include "output.h"

namespace quillnet::cli {
namespace {

class CreateAccountCommand : public Command {
 public:
  CreateAccountCommand(CLI::App& program, HelpFormat& format)
      : Command(program, format, "create-account", "NAME",
                "Make the account of NAME with a new key",
                "Generate a key, save it as the account of the screen name NAME and print the "
                "account file's name.") {
    app().add_option("NAME", name_)->required();
  }

  // Once the account is on the disk, a failure to print its name must not read as a failed save.
  void Run() override {
    const std::string saved_as =
        SaveAccount(FromArgument(name_), GenerateKey(MillisecondsSinceMidnightUtc));
    try {
      PrintLine(saved_as);
    } catch (const std::exception& e) {
      throw Error("The account was saved as " + BytesToDisplay(saved_as) +
                  ", but its name could not be printed: " + WithFullStop(e.what()));
    }
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<Command> MakeCreateAccountCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<CreateAccountCommand>(program, format);
}

}  // namespace quillnet::cli
