// show-book: prints the address book.
#include "commands/commands.h"
#include "core/files/address_book.h"
#include "core/message/display_codec.h"
#include "output.h"

namespace quillnet::cli {
namespace {

class ShowBookCommand : public Command {
 public:
  ShowBookCommand(CLI::App& program, HelpFormat& format)
      : Command(program, format, "show-book", "", "Print the address book") {}

  // The book piece by piece, so that memory does not grow with it; nothing in it reaches the
  // terminal as a control it would obey.
  void Run() override {
    DisplayEncoder encoder;
    std::string utf8, shown;  // made once: the memory of a piece is the next one's
    auto print = [&] {
      shown.clear();
      AppendForTerminal(utf8, shown);
      Print(shown);
      utf8.clear();
    };
    ReadAddressBook([&](std::string_view piece) {
      encoder.Feed(piece, utf8);
      print();
    });
    encoder.Finish(utf8);
    print();
  }
};

}  // namespace

std::unique_ptr<Command> MakeShowBookCommand(CLI::App& program, HelpFormat& format) {
  return std::make_unique<ShowBookCommand>(program, format);
}

}  // namespace quillnet::cli
