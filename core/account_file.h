#pragma once

#include <string>
#include <string_view>

namespace quillnet {

// The scramble step of the account file format, the same in every copy of the program.
inline constexpr unsigned kScrambleStep = 3;
// Characters of a screen name that make up the account file's name.
inline constexpr std::size_t kAccountNameLength = 8;
// Size of an account file: 32 stored key bytes and CR LF.
inline constexpr std::size_t kAccountFileSize = 34;

// The account file's name for a screen name (both single-byte text): "a" to "z" changed to
// capitals, cut to eight characters. Refuses with "Invalid filename" a name that is empty, that
// would be "." or "..", or whose first eight characters hold a control byte or one of
// / \ : * ? " < > |.
std::string AccountName(std::string_view screen_name);

// The 34 bytes of an account file holding a 32-digit key.
std::string EncodeAccountFile(std::string_view key);

// The key held in an account file's text; raises "Account file NAME is damaged" when the text
// ends before 32 characters or a restored character is not a digit "0" or "1".
std::string DecodeAccountText(std::string_view account_name, std::string_view text);

// The key held in the bytes of a whole account file, read as LoadAccount reads the file: its text
// ends at the end of the bytes or at the first byte 26, and its first 32 characters hold the key.
// Raises the same "damaged" error as DecodeAccountText.
std::string DecodeAccountFile(std::string_view account_name, std::string_view file_bytes);

// Saves the key under the screen name, replacing any account file of that name in one atomic
// step; returns the account name.
std::string SaveAccount(std::string_view screen_name, std::string_view key);

struct LoadedAccount {
  std::string name;  // the account name: the screen name in capitals, cut to eight characters
  std::string key;   // the 32-digit key
};

LoadedAccount LoadAccount(std::string_view screen_name);

}  // namespace quillnet
