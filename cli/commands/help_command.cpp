// help: prints the help of the program or of one of its commands.
#include "commands/commands.h"
#include "output.h"

namespace quillnet::cli {
namespace {

class HelpCommand : public Command {
 public:
  HelpCommand(CLI::App& program, HelpFormat& format)
      : Command(program, format, "help", "[COMMAND]", "Print this help or a command's",
                "Print the help of quillnet-cli, or of COMMAND."),
        program_(program),
        format_(format) {
    app().add_option("COMMAND", topic_);
  }

  void Run() override {
    if (topic_.empty()) {
      Print(format_.make_help(&program_, kProgram, CLI::AppFormatMode::Normal));
      return;
    }
    const auto topic =
        program_.get_subcommands([this](const CLI::App* c) { return c->get_name() == topic_; });
    if (topic.empty()) throw UsageError("unknown command '" + topic_ + "'", "help");
    Print(topic.front()->help(kProgram));
  }
  // The help is the program's own, whatever the folder; it is printed as any other help is.
  bool UsesFolder() const override { return false; }
  bool NeedsStandardOutput() const override { return false; }

 private:
  CLI::App& program_;
  HelpFormat& format_;
  std::string topic_;
};

}  // namespace

std::unique_ptr<Command> MakeHelpCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<HelpCommand>(program, format);
}

}  // namespace quillnet::cli
