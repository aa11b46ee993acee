/*
 * Turns the command line of encrypt or decrypt into one call of TransformStream. The constructor
 * and AddOutputOptions bind the options to members, which parsing fills before Run reads them. Run
 * then settles which argument is the key and which the message, refuses contradictory uses, and
 * only after that reads the key, opens the message and prepares the output, in that order. A bad
 * command line or key file therefore fails before the output is touched.
 */
#include "commands/transform_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/files/file_system.h"
#include "core/pipeline.h"
#include "given_file.h"
#include "key_source.h"
#include "output.h"

namespace quillnet::cli {
namespace {

constexpr char kKeyFooter[] =
    "A key typed on the command line can be seen by other users of the machine while\n"
    "the command runs (in ps); --key-file, --to and --account keep it out of sight.\n"
    "A text that cannot be read is refused before anything is written, unless it\n"
    "comes through a pipe and the fault lies past its first 64 MiB: then what was\n"
    "written to standard output before it stays (an -o file is left as it was).\n"
    "Full documentation: man quillnet-cli";

// Whether a file name given for reading stands for standard input.
bool ReadsStandardInput(const std::string& path) {
  // True for "-", "/dev/stdin" and "/dev/fd/0", but not for "/dev/fd/00", which is left as an
  // ordinary path.
  return path == "-" || DescriptorNamedBy(path) == STDIN_FILENO;
}

// Where the key came from, in the words of the command line.
std::string KeySourceName(const KeySource& key) {
  // Tested in the same order as in KeyText. A typed key is called just KEY, so its digits are not
  // repeated in messages.
  if (key.key_file) return "--key-file " + *key.key_file;
  if (key.account) return "--account " + *key.account;
  if (key.to) return "--to " + *key.to;
  return "KEY";
}

// The files a run reads, which its output may not be: the message's and a key file's.
std::vector<FileId> FilesRead(int message, const std::optional<std::string>& key_file) {
  std::vector<FileId> files{IdOf(message)};
  if (key_file) {
    struct stat st {};
    if (ReadsStandardInput(*key_file)) {
      files.push_back(IdOf(STDIN_FILENO));
    } else if (::stat(key_file->c_str(), &st) == 0) {
      // stat follows links, so a key file given through a link is known by the file it leads to.
      // If stat fails, the name is left out without an error; the key itself has been read by
      // then.
      files.push_back(FileId::Of(st));
    }
  }
  return files;
}

}  // namespace

TransformCommand::TransformCommand(CLI::App& program, HelpFormat& format, Direction direction,
                                   const char* name, const char* usage, const char* summary,
                                   const char* description)
    : Command(program, format, name, usage, summary, description), direction_(direction) {
  app().footer(kKeyFooter);
  // Two positionals, not one list: after "--" the command takes what is left of them.
  auto argument = [this](const std::string& value) { arguments_.push_back(value); };
  // Both positionals feed one list, since their meaning depends on the options: in "--key-file k
  // msg" the parser puts msg in the KEY place, yet Run takes it as the message.
  app().add_option_function<std::string>("KEY", argument);
  app().add_option_function<std::string>("FILE", argument);
  app()
      .add_option_function<std::string>(
          "--key-file", Keep(key_file_),
          "Take the key from FILE, whose first line must be the 32 digits of a key ('-' for "
          "standard input)")
      ->option_text("FILE");
}

std::function<void(const std::string&)> TransformCommand::Keep(std::optional<std::string>& place) {
  // The returned function holds a reference to `place`, which must outlive parsing; the members
  // passed here do.
  return [&place](const std::string& value) { place = value; };
}

void TransformCommand::AddOutputOptions(const char* raw_help) {
  app()
      .add_option("-o,--output", output_,
                  "Write the result to FILE, as the shell's > would, but replace a regular file "
                  "only once the result is whole; a link as FILE is refused")
      ->option_text("FILE");
  app().add_flag("--raw", raw_, raw_help);
}

void TransformCommand::Run() {
  const std::string command = app().get_name();
  std::vector<std::string> rest = arguments_;
  KeySource key;
  key.key_file = key_file_;
  key.account = account_;
  key.to = to_;
  // Counts the options given, not their values, so an option with an empty text counts too.
  if (int(key.key_file.has_value()) + int(key.account.has_value()) + int(key.to.has_value()) > 1) {
    throw UsageError("give the key one way only", command);
  }
  if (!key.OptionGiven()) {
    if (rest.empty()) {
      throw UsageError(direction_ == Direction::kEncrypt
                           ? "a key is needed: KEY, --key-file FILE or --to NAME"
                           : "a key is needed: KEY, --key-file FILE or --account NAME",
                       command);
    }
    // Without a key option the first argument is the key; what remains can only be the message.
    key.key = rest.front();
    rest.erase(rest.begin());
  }
  // With "--key-file k a b" nothing is taken off as the key, so b is the one reported.
  if (rest.size() > 1) throw UsageError("unexpected argument '" + rest[1] + "'", command);
  const bool message_from_standard_input = rest.empty() || ReadsStandardInput(rest.front());
  // Standard input can be read only once. Leaving FILE out counts as reading it, so "--key-file -"
  // needs a named message file.
  if (key.key_file && ReadsStandardInput(*key.key_file) && message_from_standard_input) {
    throw UsageError("standard input cannot give both the key and the message", command);
  }

  if (key.key) key.key = TypedKey(*key.key, "KEY", command);
  // Read before the output is prepared, so a key that is refused or not found leaves an -o file as
  // it was.
  const std::string key_text = KeyText(key);
  FileHandle input;
  if (rest.empty() || rest.front() == "-") {
    RequireStream(STDIN_FILENO, "Standard input");
  } else {
    input = OpenGivenFile(rest.front());
  }
  // No file was opened when the handle is negative. `input` keeps owning the descriptor, so it has
  // to live until the transform is done.
  const int message = input.get() >= 0 ? input.get() : STDIN_FILENO;
  std::unique_ptr<Output> output;
  if (output_.empty()) {
    RequireStream(STDOUT_FILENO, "Standard output");
    output = StandardOutput();
  } else {
    // Needs the message already open: its identity comes from the descriptor, and an output naming
    // the same regular file is refused before it could be replaced.
    output = OutputFile(output_, FilesRead(message, key.key_file));
  }
  const bool looks_like_text = TransformStream(message, *output, key_text,
                                               {.direction = direction_,
                                                .form = raw_ ? TextForm::kRaw : TextForm::kDisplay,
                                                .trim_final_newline = trim_final_newline_,
                                                .armor = armor_,
                                                .key_source = KeySourceName(key)});
  // Only a warning: the result has been produced and the command still ends with status 0.
  if (!looks_like_text) Warn(kClassicLooksWrong);
}

}  // namespace quillnet::cli
