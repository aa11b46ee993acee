/*
 * Turns a 32-digit key into the bytes of an account file and back, and keeps such files in the
 * current directory. Saving checks the name, then the key, and writes through a temporary file
 * that is renamed into place. Loading derives the file name by the same rule, so any spelling that
 * yields the same account name reaches the same file.
 */
#include "account_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "display_codec.h"
#include "io_error.h"
#include "key_generator.h"
#include "text_file.h"

namespace quillnet {
namespace {

constexpr std::string_view kForbiddenInName = "/\\:*?\"<>|";

bool IsDigitChar(unsigned char c) { return c == '0' || c == '1'; }

// Positions count from 1, so "1" at position 2 is stored as 49 + 2 * 3 = 55. Over 32 positions the
// results run from 51 to 145, which fits a byte.
unsigned char StoredByte(unsigned char digit, unsigned position) {
  return static_cast<unsigned char>(digit + position * kScrambleStep);
}

// The subtraction wraps modulo 256: a stored 10 at position 5 gives 251, which the digit check
// then refuses.
unsigned char RestoredByte(unsigned char stored, unsigned position) {
  return static_cast<unsigned char>(stored - position * kScrambleStep);
}

// The path of an account file in the current directory: the account name in UTF-8.
std::string AccountPath(std::string_view account_name) { return BytesToDisplay(account_name); }

// Removes the temporary file unless the save got as far as renaming it.
class TemporaryFile {
 public:
  TemporaryFile() {
    path_ = ".quillnet-account-XXXXXX";
    // mkostemp fills in the X's within path_ itself, and creates the file readable and writable by
    // its owner only; the rename carries those permissions over to the account file.
    file_ = FileHandle(::mkostemp(path_.data(), O_CLOEXEC));
    if (file_.get() < 0) throw IoError::FromErrno(errno);
  }
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return file_.get(); }
  void Close() { file_.Close(); }
  void RenameTo(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) throw IoError::FromErrno(errno);
    // An empty path tells the destructor that nothing is left to remove; after a failed rename the
    // path stays set and the file is deleted.
    path_.clear();
  }

 private:
  std::string path_;
  FileHandle file_;
};

}  // namespace

std::string AccountName(std::string_view screen_name) {
  std::string name(screen_name.substr(0, kAccountNameLength));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const bool refused = name.empty() || name == "." || name == ".." ||
                       std::any_of(name.begin(), name.end(), [](char c) {
                         // Without the cast, bytes from 128 up would be negative where char is
                         // signed, and accented letters would count as control bytes.
                         return static_cast<unsigned char>(c) < 32 ||
                                kForbiddenInName.find(c) != std::string_view::npos;
                       });
  if (refused) throw IoError(IoError::kInvalidFilename);
  return name;
}

std::string EncodeAccountFile(std::string_view key) {
  if (key.size() != static_cast<std::size_t>(kKeyLength) ||
      !std::all_of(key.begin(), key.end(), [](char c) { return IsDigitChar(c); })) {
    throw Error("A key to save must be 32 digits of \"0\" and \"1\"");
  }
  std::string bytes;
  bytes.reserve(kAccountFileSize);
  for (unsigned j = 1; j <= key.size(); ++j) {
    bytes += static_cast<char>(StoredByte(static_cast<unsigned char>(key[j - 1]), j));
  }
  bytes += "\r\n";
  return bytes;
}

std::string DecodeAccountText(std::string_view account_name, std::string_view text) {
  std::string key;
  // The length is tested first because the loop indexes the text without a bounds check.
  bool damaged = text.size() < static_cast<std::size_t>(kKeyLength);
  for (unsigned j = 1; !damaged && j <= static_cast<unsigned>(kKeyLength); ++j) {
    const unsigned char restored = RestoredByte(static_cast<unsigned char>(text[j - 1]), j);
    damaged = !IsDigitChar(restored);
    key += static_cast<char>(restored);
  }
  if (damaged) {
    throw IoError(IoError::kInvalidNumericInput,
                  "Account file " + AccountPath(account_name) + " is damaged");
  }
  return key;
}

std::string SaveAccount(std::string_view screen_name, std::string_view key) {
  const std::string name = AccountName(screen_name);
  // Encoding before the temporary file exists means a refused key touches nothing on disk.
  const std::string contents = EncodeAccountFile(key);
  TemporaryFile temporary;
  WriteAll(temporary.fd(), contents);
  // The contents must reach the disk before the rename, or a crash could leave the account name on
  // an incomplete file.
  SyncToDisk(temporary.fd());
  temporary.Close();
  temporary.RenameTo(AccountPath(name));
  return name;
}

LoadedAccount LoadAccount(std::string_view screen_name) {
  const std::string name = AccountName(screen_name);
  TextReader reader(OpenForReading(AccountPath(name)));
  std::string text;
  // A short file simply ends the loop early, and DecodeAccountText reports the missing characters.
  for (int j = 0; j < kKeyLength && !reader.AtEnd(); ++j) text += static_cast<char>(reader.Next());
  reader.Close();
  return {name, DecodeAccountText(name, text)};
}

}  // namespace quillnet
