#include "core/files/account_file.h"

#include <sys/types.h>

#include <optional>

#include "core/files/file_replacement.h"
#include "core/files/file_system.h"
#include "core/io_error.h"
#include "core/keys/key_generator.h"
#include "core/message/display_codec.h"

namespace quillnet {
namespace {

// The path of an account file in the current directory: the account name in UTF-8.
std::string AccountPath(std::string_view account_name) { return BytesToDisplay(account_name); }

// Permissions of a new account file: its owner's alone.
constexpr mode_t kNewAccountPermissions = 0600;

struct AccountAttributes {
  mode_t mode = kNewAccountPermissions;
  FileOwner owner;
};

// The permissions and owner of the account file standing under `path`, which may be replaced only
// when it is a sound account file: any other file of that name is the user's own and stays
// untouched.
AccountAttributes AttributesOfReplaceableAccount(std::string_view name, const std::string& path) {
  const Error refused(path + " is not an account file and was not replaced");
  FileHandle file;
  try {
    file = OpenForReading(path);
  } catch (const IoError& e) {
    if (e.code() == IoError::kFileNotFound) throw refused;  // a link that leads nowhere
    throw;
  }
  const std::string bytes = ReadAtMost(file.get(), kAccountFileSize + 1);
  const AccountAttributes attributes{PermissionsOf(file.get()), OwnerOf(file.get())};
  file.Close();
  if (bytes.size() != kAccountFileSize) throw refused;
  try {
    DecodeAccountFile(name, bytes);
  } catch (const IoError&) {
    throw refused;
  }
  return attributes;
}

}  // namespace

std::string SaveAccount(std::string_view screen_name, std::string_view key) {
  const std::string name = AccountName(screen_name);
  const std::string contents = EncodeAccountFile(key);
  const std::string path = AccountPath(name);
  const std::optional<FileId> entry = EntryId(path);
  const AccountAttributes attributes =
      entry ? AttributesOfReplaceableAccount(name, path) : AccountAttributes{};
  auto copy =
      FileReplacement::WithUniqueCopy(path, kAccountCopyPrefix, attributes.mode, attributes.owner);
  copy.Write(contents);
  copy.Commit(entry);
  return name;
}

LoadedAccount LoadAccount(std::string_view screen_name) {
  const std::string name = AccountName(screen_name);
  FileHandle file = OpenForReading(AccountPath(name));
  // The key is decided by the first 32 bytes alone: the rest of the file is never read.
  const std::string bytes = ReadAtMost(file.get(), static_cast<std::size_t>(kKeyLength));
  file.Close();
  return {name, DecodeAccountFile(name, bytes)};
}

}  // namespace quillnet
