#include "key_source.h"

#include "core/account_file.h"
#include "core/address_book.h"
#include "core/display_codec.h"
#include "core/file_system.h"
#include "core/io_error.h"
#include "core/key_generator.h"

namespace quillnet::cli {
namespace {

// The first 32 characters of a key file's first line. A key file is short: more than a line's
// worth is never read.
std::string KeyFromFile(const std::string& path) {
  FileHandle file = OpenGivenFile(path);
  const std::string head = ReadAtMost(file.get(), 4096);
  file.Close();
  if (head.empty()) throw Error(path + " holds no key: it is empty");
  const std::string line = head.substr(0, head.find_first_of("\r\n"));
  // A line longer than what was read may end inside a character: only whole ones count.
  std::string bytes;
  DisplayDecoder().Feed(line, bytes);
  return bytes.substr(0, kKeyLength);
}

}  // namespace

std::string KeyText(const KeySource& source) {
  if (source.key_file) return KeyFromFile(*source.key_file);
  if (source.account) return LoadAccount(DisplayToBytes(*source.account)).key;
  if (source.to) return CorrespondentKey(DisplayToBytes(*source.to));
  return DisplayToBytes(source.key.value_or(""));
}

}  // namespace quillnet::cli
