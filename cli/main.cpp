// quillnet-cli: the command-line companion of Quillnet, for scripts and mail filters. It works on
// the account files and the address book of the current directory, as the desktop program does.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/account_file.h"
#include "core/address_book.h"
#include "core/display_codec.h"
#include "core/file_replacement.h"
#include "core/file_system.h"
#include "core/io_error.h"
#include "core/key_generator.h"
#include "core/vector_target.h"
#include "core/version.h"
#include "help_format.h"
#include "key_source.h"
#include "output.h"
#include "stream_transform.h"

namespace {

using namespace quillnet;
using namespace quillnet::cli;

constexpr char kProgram[] = "quillnet-cli";

// A mistake in how the program was called: reported with a pointer to the help, exit status 2.
class UsageError : public Error {
 public:
  UsageError(const std::string& message, std::string command = {})
      : Error(message), command_(std::move(command)) {}
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

// A text typed on the command line, as the system's single-byte text.
std::string FromArgument(const std::string& utf8) { return DisplayToBytes(utf8); }

// Writes to standard output, raising the error of a write that failed.
void Print(std::string_view utf8) {
  if (!utf8.empty() && std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size()) {
    throw IoError::FromErrno(errno);
  }
  if (std::fflush(stdout) != 0) throw IoError::FromErrno(errno);
}

void PrintLine(const std::string& bytes) { Print(BytesToDisplay(bytes) + "\n"); }

std::string NewKey() { return GenerateKey(MillisecondsSinceMidnightUtc); }

// Whether a file name given for reading stands for standard input.
bool ReadsStandardInput(const std::string& path) {
  return path == "-" || DescriptorNamedBy(path) == STDIN_FILENO;
}

// A standard stream the command needs must be open; standard input must not be a folder.
void RequireStream(int fd, const char* name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error(std::string(name) + " is closed");
  if (S_ISDIR(st.st_mode)) throw Error(std::string(name) + " is a folder, not a file");
}

struct Options {
  std::string directory;
  // encrypt and decrypt
  std::vector<std::string> arguments;  // [KEY] [FILE]
  KeySource key;
  std::optional<std::string> key_file, account, to;  // set when given
  std::string output;
  bool raw = false;
  bool armor = false;
  bool trim_final_newline = false;
  // the other commands
  std::string name;
  std::string entry_key;
  std::string help_topic;
};

// Once the account is on the disk, a failure to print its name must not read as a failed save.
void CreateAccount(const std::string& screen_name) {
  const std::string saved_as = SaveAccount(screen_name, NewKey());
  try {
    PrintLine(saved_as);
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
    Print(utf8);
  });
  utf8.clear();
  encoder.Finish(utf8);
  Print(utf8);
}

void Transform(const char* command, Options& options, Direction direction) {
  std::vector<std::string> rest = options.arguments;
  KeySource key;
  key.key_file = options.key_file;
  key.account = options.account;
  key.to = options.to;
  if (int(key.key_file.has_value()) + int(key.account.has_value()) + int(key.to.has_value()) > 1) {
    throw UsageError("give the key one way only", command);
  }
  if (!key.OptionGiven()) {
    if (rest.empty()) {
      throw UsageError(direction == Direction::kEncrypt
                           ? "a key is needed: KEY, --key-file FILE or --to NAME"
                           : "a key is needed: KEY, --key-file FILE or --account NAME",
                       command);
    }
    key.key = rest.front();
    rest.erase(rest.begin());
  }
  if (rest.size() > 1) throw UsageError("unexpected argument '" + rest[1] + "'", command);
  const bool message_from_standard_input = rest.empty() || ReadsStandardInput(rest.front());
  if (key.key_file && ReadsStandardInput(*key.key_file) && message_from_standard_input) {
    throw UsageError("standard input cannot give both the key and the message", command);
  }

  const std::string key_text = KeyText(key);
  FileHandle input;
  std::optional<FileId> input_id;
  if (rest.empty() || rest.front() == "-") {
    RequireStream(STDIN_FILENO, "Standard input");
  } else {
    input = OpenGivenFile(rest.front());
    input_id = IdOf(input.get());
  }
  std::unique_ptr<Output> output;
  if (options.output.empty()) {
    RequireStream(STDOUT_FILENO, "Standard output");
    output = StandardOutput();
  } else {
    output = OutputFile(options.output, input_id);
  }
  TransformStream(input.get() >= 0 ? input.get() : STDIN_FILENO, *output, key_text,
                  {.direction = direction,
                   .form = options.raw ? TextForm::kRaw : TextForm::kDisplay,
                   .trim_final_newline = options.trim_final_newline,
                   .armor = options.armor});
}

// The commands, each with the action it runs once the command line is read.
struct Command {
  CLI::App* app;
  std::function<void()> action;
  bool writes_standard_output = true;
};

constexpr char kFooter[] =
    "Run 'quillnet-cli COMMAND --help' for a command's options.\n"
    "Full documentation: man quillnet-cli";
constexpr char kKeyFooter[] =
    "A key typed on the command line can be seen by other users of the machine while\n"
    "the command runs (in ps); --key-file, --to and --account keep it out of sight.\n"
    "Full documentation: man quillnet-cli";

CLI::App* AddCommand(CLI::App& app, HelpFormat& format, const char* name, const char* usage,
                     const char* summary, const char* description = "") {
  CLI::App* command = app.add_subcommand(name, summary);
  format.Describe(name, usage, description);
  command->footer("Full documentation: man quillnet-cli");
  return command;
}

void AddTransformCommand(CLI::App& app, HelpFormat& format, std::vector<Command>& commands,
                         Options& options, Direction direction) {
  const bool encrypt = direction == Direction::kEncrypt;
  const char* name = encrypt ? "encrypt" : "decrypt";
  CLI::App* command =
      encrypt
          ? AddCommand(app, format, name,
                       "[OPTIONS] KEY [FILE]\n[OPTIONS] (--key-file FILE | --to NAME) [FILE]",
                       "Scramble a message under a key",
                       "Scramble FILE, or standard input (no FILE, or '-'), under a key. FILE "
                       "may be a named pipe, /dev/stdin or a shell's <(...), read once; put '--' "
                       "before a FILE that starts with '-'. Text is read and written as UTF-8 in "
                       "the form the desktop program's boxes show it; a message in any language "
                       "is taken. With --armor the result is a mail-safe block of ASCII lines "
                       "instead.")
          : AddCommand(app, format, name,
                       "[OPTIONS] KEY [FILE]\n[OPTIONS] (--key-file FILE | --account NAME) [FILE]",
                       "Restore a scrambled message",
                       "Restore FILE, or standard input (no FILE, or '-'), under a key. FILE may "
                       "be a named pipe, /dev/stdin or a shell's <(...), read once; put '--' "
                       "before a FILE that starts with '-'. Text is read and written as UTF-8 in "
                       "the form the desktop program's boxes show it. An input holding a "
                       "mail-safe block, alone or within an e-mail, is restored from its first "
                       "block, with --raw too.");
  command->footer(kKeyFooter);
  // Two positionals, not one list: after "--" the command takes what is left of them.
  auto argument = [&options](const std::string& value) { options.arguments.push_back(value); };
  command->add_option_function<std::string>("KEY", argument);
  command->add_option_function<std::string>("FILE", argument);
  // Options kept in a std::optional, set only when given: an empty text is not a missing option.
  auto keep = [](std::optional<std::string>& place) {
    return [&place](const std::string& value) { place = value; };
  };
  command
      ->add_option_function<std::string>(
          "--key-file", keep(options.key_file),
          "Take the key from FILE, whose first line must be the 32 digits of a key ('-' for "
          "standard input)")
      ->option_text("FILE");
  if (encrypt) {
    command
        ->add_option_function<std::string>("--to", keep(options.to),
                                           "Use the address book's key for NAME (a-z in any case)")
        ->option_text("NAME");
  } else {
    command
        ->add_option_function<std::string>("--account", keep(options.account),
                                           "Take the key from the account file of NAME")
        ->option_text("NAME");
    command->add_flag("--trim-final-newline", options.trim_final_newline,
                      "Drop one line break that ends the input");
  }
  if (encrypt) {
    command->add_flag("-a,--armor", options.armor,
                      "Write a mail-safe block of ASCII lines, which comes through what mail "
                      "programs do to a text, instead of the display form; with --raw, of the "
                      "input's bytes");
  }
  CLI::Option* output =
      command->add_option("-o,--output", options.output,
                          "Write the result to FILE, as the shell's > would, but replace a "
                          "regular file only once the result is whole; a link as FILE is refused");
  output->option_text("FILE");
  command->add_flag("--raw", options.raw,
                    encrypt ? "Read and write bytes, not UTF-8 text (with --armor, read bytes)"
                            : "Read and write bytes, not UTF-8 text (a mail-safe block in the "
                              "input is still read as one)");
  // Standard output is checked by Transform: with -o it is not needed.
  commands.push_back({command,
                      [command, &options, direction] {
                        Transform(command->get_name().c_str(), options, direction);
                      },
                      false});
}

void AddAccountCommands(CLI::App& app, HelpFormat& format, std::vector<Command>& commands,
                        Options& options) {
  commands.push_back({AddCommand(app, format, "generate-key", "", "Print a new key"),
                      [] { PrintLine(NewKey()); }});

  CLI::App* create =
      AddCommand(app, format, "create-account", "NAME", "Make the account of NAME with a new key",
                 "Generate a key, save it as the account of the screen name NAME "
                 "and print the account file's name.");
  create->add_option("NAME", options.name)->required();
  commands.push_back({create, [&options] { CreateAccount(FromArgument(options.name)); }});

  CLI::App* show =
      AddCommand(app, format, "show-account", "NAME", "Print the key of NAME's account",
                 "Print the key stored in the account file of NAME.");
  show->add_option("NAME", options.name)->required();
  commands.push_back(
      {show, [&options] { PrintLine(LoadAccount(FromArgument(options.name)).key); }});
}

void AddBookCommands(CLI::App& app, HelpFormat& format, std::vector<Command>& commands,
                     Options& options) {
  CLI::App* add =
      AddCommand(app, format, "add-entry", "NAME KEY", "Add a correspondent to the address book",
                 "Add the correspondent NAME and their KEY at the end of the address "
                 "book, address.dat, which must exist.");
  add->add_option("NAME", options.name)->required();
  add->add_option("KEY", options.entry_key)->required();
  commands.push_back({add,
                      [&options] {
                        AppendAddressEntry(FromArgument(options.name),
                                           FromArgument(options.entry_key));
                      },
                      false});

  commands.push_back(
      {AddCommand(app, format, "show-book", "", "Print the address book"), ShowBook});
}

std::string VersionText() {
  return std::string(kProgram) + " " + kVersion +
         "\n"
         "Copyright (C) 2026 The Quillnet developers\n"
         "License MIT: see /usr/share/doc/quillnet/copyright.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n"
         "Vector path: " +
         std::string(quillnet::VectorPathName(quillnet::VectorPath())) + "\n";
}

// The first word that is not a main option must name a command: anything else is refused by
// name before the command line is read any further.
void CheckCommandWord(int argc, char** argv, const CLI::App& app) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-C" || arg == "--directory") {
      ++i;
    } else if (arg.starts_with("--directory=") || (arg.starts_with("-C") && arg.size() > 2)) {
    } else if (arg == "-h" || arg == "--help" || arg == "--version") {
      return;
    } else if (arg.starts_with("-")) {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      if (app.get_subcommands([&arg](const CLI::App* c) { return c->get_name() == arg; }).empty()) {
        throw UsageError("unknown command '" + arg + "'");
      }
      return;
    }
  }
  throw UsageError("no command given");
}

// A parse error of CLI11 in words of this program.
UsageError FromParseError(const CLI::ParseError& e, const CLI::App& app) {
  std::string command;
  const std::vector<const CLI::App*> chosen = app.get_subcommands({});
  for (const CLI::App* c : chosen) {
    if (c->parsed()) command = c->get_name();
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extra = app.remaining();
    for (const CLI::App* c : chosen) {
      if (c->parsed()) extra = c->remaining();
    }
    if (!extra.empty()) {
      const std::string& first = extra.front();
      return UsageError(
          (first.starts_with("-") ? "unknown option '" : "unexpected argument '") + first + "'",
          command);
    }
  }
  return UsageError(e.what(), command);
}

// CLI11 reads "--to=" as "--to" followed by the next argument. Such an argument, before any "--",
// is made "--to" and an empty text, which RefuseEmptyValues then refuses.
std::vector<std::string> SplitEmptyValues(int argc, char** argv, const CLI::App& app) {
  std::vector<std::string> taking_values;
  std::vector<const CLI::App*> scopes = app.get_subcommands({});
  scopes.push_back(&app);
  for (const CLI::App* scope : scopes) {
    for (const CLI::Option* option : scope->get_options()) {
      if (option->get_type_size() == 0) continue;
      for (const auto& l : option->get_lnames()) taking_values.push_back("--" + l + "=");
    }
  }
  std::vector<std::string> words(argv, argv + argc);
  for (auto word = words.begin() + 1; word != words.end() && *word != "--"; ++word) {
    if (std::find(taking_values.begin(), taking_values.end(), *word) == taking_values.end()) {
      continue;
    }
    word->pop_back();
    word = words.insert(word + 1, "");
  }
  return words;
}

// An option given an empty text, as a script's unset variable gives it, is a usage error naming
// the option: taken for an option not given, it would have the command read or write something
// other than what was meant.
void RefuseEmptyValues(const CLI::App& app) {
  std::vector<std::pair<const CLI::App*, std::string>> scopes = {{&app, ""}};
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->parsed()) scopes.emplace_back(command, command->get_name());
  }
  for (const auto& [scope, command] : scopes) {
    for (const CLI::Option* option : scope->get_options()) {
      if (option->get_positional() || option->get_type_size() == 0) continue;  // flags
      const auto& given = option->results();
      if (option->count() == 0 || std::find(given.begin(), given.end(), "") == given.end()) {
        continue;
      }
      std::string names;
      for (const auto& s : option->get_snames()) names += (names.empty() ? "-" : "/-") + s;
      for (const auto& l : option->get_lnames()) names += (names.empty() ? "--" : "/--") + l;
      const std::string& what = option->get_option_text();
      throw UsageError(names + " needs " +
                           (what == "DIR"    ? "a folder"
                            : what == "FILE" ? "a file name"
                                             : "a name") +
                           ", not an empty text",
                       command);
    }
  }
}

// Makes DIR the current folder, naming it when it is missing or not a folder.
void EnterFolder(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return;
  const int err = errno;
  struct stat st {};
  if (err == ENOENT) throw IoError(IoError::kFileNotFound, folder + " does not exist");
  if (err == ENOTDIR) {
    // A name under something that is not a folder does not exist either.
    if (::stat(folder.c_str(), &st) != 0) {
      throw IoError(IoError::kFileNotFound, folder + " does not exist");
    }
    throw IoError(IoError::kInvalidFilename, folder + " is not a folder");
  }
  throw IoError::FromErrno(err).NamingFile(folder);
}

int ReportUsageError(const UsageError& e) {
  const std::string command = e.command().empty() ? "" : " " + e.command();
  std::cerr << kProgram << ": " << WithFullStop(e.what()) << "\nTry '" << kProgram << command
            << " --help' for more information.\n";
  return 2;
}

int Run(int argc, char** argv) {
  CLI::App app{
      "Scramble and restore the text of e-mail messages, and keep the account files and "
      "the address book of Quillnet, in the current folder.",
      kProgram};
  auto format = std::make_shared<HelpFormat>();
  app.formatter(format);
  format->Describe(kProgram, "[-C DIR] COMMAND [ARGS]", "");
  app.footer(kFooter);
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.add_flag_callback(
      "--version", [] { throw CLI::CallForVersion(); }, "Print the version and exit");
  Options options;
  app.add_option("-C,--directory", options.directory, "Work in DIR instead of the current folder")
      ->option_text("DIR");
  app.require_subcommand(0, 1);

  std::vector<Command> commands;
  AddTransformCommand(app, *format, commands, options, Direction::kEncrypt);
  AddTransformCommand(app, *format, commands, options, Direction::kDecrypt);
  AddAccountCommands(app, *format, commands, options);
  AddBookCommands(app, *format, commands, options);
  CLI::App* help = AddCommand(app, *format, "help", "[COMMAND]", "Print this help or a command's",
                              "Print the help of quillnet-cli, or of COMMAND.");
  help->add_option("COMMAND", options.help_topic);

  std::vector<std::string> words = SplitEmptyValues(argc, argv, app);
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  try {
    CheckCommandWord(static_cast<int>(pointers.size()), pointers.data(), app);
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::CallForHelp&) {
    Print(app.help());
    return 0;
  } catch (const CLI::CallForVersion&) {
    Print(VersionText());
    return 0;
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(FromParseError(e, app));
  }
  RefuseEmptyValues(app);

  if (help->parsed()) {
    if (options.help_topic.empty()) {
      Print(format->make_help(&app, kProgram, CLI::AppFormatMode::Normal));
    } else {
      const auto topic = app.get_subcommands(
          [&options](const CLI::App* c) { return c->get_name() == options.help_topic; });
      if (topic.empty()) throw UsageError("unknown command '" + options.help_topic + "'", "help");
      Print(topic.front()->help(kProgram));
    }
    return 0;
  }
  if (!options.directory.empty()) EnterFolder(options.directory);
  for (const Command& command : commands) {
    if (!command.app->parsed()) continue;
    if (command.writes_standard_output) RequireStream(STDOUT_FILENO, "Standard output");
    command.action();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with an error instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C or a kill during a save leaves no half-written copy behind.
  quillnet::RemoveCopiesOnTerminationSignals();
  try {
    quillnet::VectorPath();  // a vector path asked for that cannot be taken is refused at once
    return Run(argc, argv);
  } catch (const UsageError& e) {
    return ReportUsageError(e);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << kProgram << ": " << quillnet::WithFullStop(e.what()) << '\n';
    return 1;
  }
}
