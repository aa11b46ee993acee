#pragma once

// The account file's format: its name for a screen name, its bytes for a key and the key in its
// bytes. Pure: no file access, so that every build of the program, the browser page among them,
// shares it. Reading and writing the file itself is core/files/account_file.h's.

#include <cstddef>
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

// The key held in the bytes of an account file, the one decoder of the format: the file's text
// ends at the end of the bytes or at the first byte 26, and its first 32 characters hold the key
// (what follows them is not read). Raises "Account file NAME is damaged" when the text ends
// before 32 characters or a restored character is not a digit "0" or "1". A caller that reads the
// file may read only its first 32 bytes: the key is decided by them alone.
std::string DecodeAccountFile(std::string_view account_name, std::string_view file_bytes);

}  // namespace quillnet
