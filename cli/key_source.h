#pragma once

#include <optional>
#include <string>

namespace quillnet::cli {

// Where a command takes its key from: exactly one of these is given.
struct KeySource {
  std::optional<std::string> key;       // typed on the command line (TypedKey gives it)
  std::optional<std::string> key_file;  // the first line of a file; "-" is standard input
  std::optional<std::string> account;   // the account file of a screen name
  std::optional<std::string> to;        // the address-book entry of a correspondent

  bool OptionGiven() const { return key_file || account || to; }
};

// A key typed on the command line as argument `name` of `command`, as single-byte text. An empty
// one is a usage error; one that is not 32 digits of 0 and 1 is used as given, as every copy of
// the program reads such a key, with a warning on standard error that says what is wrong with it.
std::string TypedKey(const std::string& utf8, const std::string& name, const std::string& command);

// The key text, as single-byte text, from whichever source was given. A key file must hold a key
// of 32 digits of 0 and 1 as its whole first line: anything else is refused by name.
std::string KeyText(const KeySource& source);

}  // namespace quillnet::cli
