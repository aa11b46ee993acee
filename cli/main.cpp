// quillnet-cli: the command-line companion of Quillnet, for scripts and mail filters. It works on
// the account files and the address book of the current directory, as the desktop program does.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "account_file.h"
#include "address_book.h"
#include "display_codec.h"
#include "file_replacement.h"
#include "io_error.h"
#include "key_generator.h"
#include "stream_transform.h"
#include "version.h"

namespace {

using namespace quillnet;
using quillnet::cli::Direction;
using quillnet::cli::TextForm;

// A text typed on the command line, as the system's single-byte text.
std::string FromArgument(const std::string& utf8) { return DisplayToBytes(utf8); }

void PrintLine(const std::string& bytes) { std::cout << BytesToDisplay(bytes) << '\n'; }

std::string NewKey() { return GenerateKey(MillisecondsSinceMidnightUtc); }

// Standard output flushed, raising the error of a write that failed.
void FlushOutput() {
  std::cout.flush();
  if (!std::cout) throw IoError::FromErrno(errno);
}

// Once the account is on the disk, a failure to print its name must not read as a failed save.
void CreateAccount(const std::string& screen_name) {
  const std::string saved_as = SaveAccount(screen_name, NewKey());
  try {
    PrintLine(saved_as);
    FlushOutput();
  } catch (const std::exception& e) {
    throw Error("The account was saved as " + BytesToDisplay(saved_as) +
                ", but its name could not be printed: " + WithFullStop(e.what()));
  }
}

void ShowBook() {
  DisplayEncoder encoder;
  std::string utf8;
  ReadAddressBook([&](std::string_view piece) {
    utf8.clear();
    encoder.Feed(piece, utf8);
    if (!(std::cout << utf8)) throw IoError::FromErrno(errno);
  });
  utf8.clear();
  encoder.Finish(utf8);
  std::cout << utf8;
  FlushOutput();
}

struct Options {
  std::string key;
  std::string name;
  std::string account;
  bool raw = false;
};

void AddTransformCommand(CLI::App& app, Options& options, const char* name, const char* help,
                         Direction direction) {
  CLI::App* command = app.add_subcommand(name, help);
  CLI::Option* key = command->add_option("KEY", options.key, "The key text (32 digits of 0 and 1)");
  CLI::Option* account = nullptr;
  if (direction == Direction::kDecrypt) {
    account =
        command
            ->add_option("--account", options.account, "Take the key from the account file of NAME")
            ->option_text("NAME")
            ->excludes(key);
  } else {
    key->required();
  }
  command->add_flag("--raw", options.raw, "Read and write bytes unchanged instead of UTF-8 text");
  command->callback([&options, direction, key, account] {
    std::string key_text;
    if (account != nullptr && account->count() > 0) {
      key_text = LoadAccount(FromArgument(options.account)).key;
    } else if (key->count() > 0) {
      key_text = FromArgument(options.key);
    } else {
      throw CLI::RequiredError("KEY or --account");
    }
    cli::TransformStream(stdin, stdout, key_text, direction,
                         options.raw ? TextForm::kRaw : TextForm::kDisplay);
  });
}

void AddAccountCommands(CLI::App& app, Options& options) {
  app.add_subcommand("generate-key", "Print a new key")->callback([] { PrintLine(NewKey()); });

  CLI::App* create = app.add_subcommand(
      "create-account", "Generate a key, save it as the account of NAME, print the file's name");
  create->add_option("NAME", options.name, "The screen name")->required();
  create->callback([&options] { CreateAccount(FromArgument(options.name)); });

  CLI::App* show = app.add_subcommand("show-account", "Print the key stored for NAME");
  show->add_option("NAME", options.name, "The screen name")->required();
  show->callback([&options] { PrintLine(LoadAccount(FromArgument(options.name)).key); });
}

void AddBookCommands(CLI::App& app, Options& options) {
  CLI::App* add = app.add_subcommand("add-entry", "Add NAME and KEY to the address book");
  add->add_option("NAME", options.name, "The correspondent's screen name")->required();
  add->add_option("KEY", options.key, "The correspondent's key")->required();
  add->callback(
      [&options] { AppendAddressEntry(FromArgument(options.name), FromArgument(options.key)); });

  app.add_subcommand("show-book", "Print the address book")->callback(ShowBook);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with an error instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C or a kill during a save leaves no half-written copy behind.
  quillnet::RemoveCopiesOnTerminationSignals();

  CLI::App app{
      "Quillnet command-line companion: scrambles and restores message text, manages "
      "accounts and the address book in the current directory.",
      "quillnet-cli"};
  app.set_version_flag("--version", std::string("quillnet-cli ") + quillnet::kVersion);
  app.require_subcommand(1);
  Options options;
  AddTransformCommand(app, options, "encrypt", "Scramble standard input under KEY",
                      Direction::kEncrypt);
  AddTransformCommand(app, options, "decrypt",
                      "Restore standard input under KEY or the key of an account",
                      Direction::kDecrypt);
  AddAccountCommands(app, options);
  AddBookCommands(app, options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help and --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "quillnet-cli: " << e.what() << "\n\n" << app.help();
    return 2;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "quillnet-cli: " << quillnet::WithFullStop(e.what()) << '\n';
    return 1;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "quillnet-cli: "
              << quillnet::WithFullStop(quillnet::IoError::FromErrno(errno).what()) << '\n';
    return 1;
  }
  return 0;
}
