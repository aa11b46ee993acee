#include "key_source.h"

#include <unistd.h>

#include <string_view>

#include "command.h"
#include "core/files/account_file.h"
#include "core/files/address_book.h"
#include "core/files/file_system.h"
#include "core/io_error.h"
#include "core/keys/key_check.h"
#include "core/keys/key_generator.h"
#include "core/message/display_codec.h"
#include "given_file.h"
#include "output.h"

namespace quillnet::cli {
namespace {

// Enough of a first line to tell a key (32 digits, CR LF) from anything else.
constexpr std::size_t kLineLimit = 256;

struct FirstLine {
  std::string text;   // without its line break
  bool whole = true;  // false when the line goes on past kLineLimit
  bool file_empty = false;
};

// The first line of a key file, read only as far as its line break, so that a pipe is read no
// further than the key.
FirstLine ReadFirstLine(int fd) {
  FirstLine line;
  std::string& text = line.text;
  text.resize(kLineLimit);
  std::size_t size = 0;
  for (;;) {
    const std::size_t got = ReadSome(fd, text.data() + size, kLineLimit - size);
    const std::size_t end = std::string_view(text.data(), size + got).find('\n', size);
    size += got;
    if (end != std::string_view::npos) {
      text.resize(end > 0 && text[end - 1] == '\r' ? end - 1 : end);
      return line;
    }
    if (got == 0 || size == kLineLimit) break;
  }
  text.resize(size);
  line.whole = size < kLineLimit;
  line.file_empty = size == 0;
  return line;
}

// The key of a key file: its first line, exactly 32 digits of 0 and 1 before an LF or CR LF (or
// the end of the file). Anything else (an empty line, a comment, a key written in groups, a
// digit too many or too few) is refused, as it would scramble under some other key.
std::string KeyFromFile(const std::string& path) {
  const bool standard_input = path == "-";
  const std::string name = standard_input ? "Standard input" : path;
  FileHandle file =
      standard_input ? OpenDescriptor(STDIN_FILENO, "Standard input") : OpenGivenFile(path);
  const FirstLine line = ReadFirstLine(file.get());
  file.Close();
  const std::string no_key = name + " holds no key: ";
  if (line.file_empty) throw Error(no_key + "it is empty");
  if (line.text.empty()) throw Error(no_key + "its first line is empty");
  const std::size_t wrong = line.text.find_first_not_of("01");
  if (wrong != std::string::npos) {
    throw Error(no_key + "character " + std::to_string(wrong + 1) + " of its first line is " +
                DescribeKeyCharacter(line.text[wrong]) + ", not 0 or 1");
  }
  if (line.text.size() != static_cast<std::size_t>(kKeyLength)) {
    const std::string length = line.whole ? std::to_string(line.text.size()) : "more than 256";
    throw Error(no_key + "its first line is " + length + " digits long; a key is " +
                std::to_string(kKeyLength));
  }
  return line.text;
}

}  // namespace

std::string TypedKey(const std::string& utf8, const std::string& name, const std::string& command) {
  if (utf8.empty()) {
    throw UsageError(name + " is empty: a key is 32 digits of 0 and 1", command);
  }
  std::string key = FromArgument(utf8);
  if (const KeyCheck check = CheckKey(key); !check.ok()) {
    Warn(KeyProblemMessage(name, check) + "; it is used as given");
  }
  return key;
}

std::string KeyText(const KeySource& source) {
  if (source.key_file) return KeyFromFile(*source.key_file);
  if (source.account) return LoadAccount(DisplayToBytes(*source.account)).key;
  if (source.to) return CorrespondentKey(DisplayToBytes(*source.to));
  return *source.key;
}

}  // namespace quillnet::cli
