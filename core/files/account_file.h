#pragma once

// Account files in the current folder: saved and loaded through core/files/file_system.h and
// core/files/file_replacement.h. Their format is core/formats/account_format.h's.

#include <string>
#include <string_view>

#include "core/formats/account_format.h"

namespace quillnet {

// Saves the key under the screen name, replacing any account file of that name in one atomic
// step; returns the account name. A file of that name that is not a sound account file is the
// user's own and is refused, left as it is.
std::string SaveAccount(std::string_view screen_name, std::string_view key);

struct LoadedAccount {
  std::string name;  // the account name: the screen name in capitals, cut to eight characters
  std::string key;   // the 32-digit key
};

LoadedAccount LoadAccount(std::string_view screen_name);

}  // namespace quillnet
