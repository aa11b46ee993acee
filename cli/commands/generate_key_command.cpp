// generate-key: prints a new key.
#include "commands/commands.h"
#include "core/keys/key_generator.h"
#include "output.h"

namespace quillnet::cli {
namespace {

class GenerateKeyCommand : public Command {
 public:
  GenerateKeyCommand(CLI::App& program, HelpFormat& format)
      : Command(program, format, "generate-key", "", "Print a new key") {}
  // The clock is handed over as a function, not as a time read here. The key is only printed:
  // unlike create-account, this command saves it nowhere.
  void Run() override { PrintLine(GenerateKey(MillisecondsSinceMidnightUtc)); }
};

}  // namespace

std::unique_ptr<Command> MakeGenerateKeyCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<GenerateKeyCommand>(program, format);
}

}  // namespace quillnet::cli
