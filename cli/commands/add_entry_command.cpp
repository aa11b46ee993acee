// add-entry: adds a correspondent to the address book.
#include "commands/commands.h"
#include "core/files/address_book.h"
#include "key_source.h"

namespace quillnet::cli {
namespace {

// The typed key goes through TypedKey before anything is appended: an empty KEY ends the run as a
// usage error, while one that is not 32 digits of 0 and 1 is stored as given, after a warning.
class AddEntryCommand : public Command {
 public:
  AddEntryCommand(CLI::App& program, HelpFormat& format)
      : Command(program, format, "add-entry", "NAME KEY", "Add a correspondent to the address book",
                "Add the correspondent NAME and their KEY at the end of the address book, "
                "address.dat, which must exist.") {
    app().add_option("NAME", name_)->required();
    app().add_option("KEY", key_)->required();
  }
  void Run() override {
    AppendAddressEntry(FromArgument(name_), TypedKey(key_, "KEY", "add-entry"));
  }
  // Nothing is printed on success, so main skips its check of standard output and the command also
  // runs with that stream closed.
  bool NeedsStandardOutput() const override { return false; }

 private:
  std::string name_;
  std::string key_;
};

}  // namespace

std::unique_ptr<Command> MakeAddEntryCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<AddEntryCommand>(program, format);
}

}  // namespace quillnet::cli
