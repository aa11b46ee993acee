#include "core/formats/account_format.h"

#include <algorithm>

#include "core/io_error.h"
#include "core/keys/key_generator.h"
#include "core/message/display_codec.h"
#include "core/message/single_byte_text.h"

namespace quillnet {
namespace {

constexpr std::string_view kForbiddenInName = "/\\:*?\"<>|";

bool IsDigitChar(unsigned char c) { return c == '0' || c == '1'; }

unsigned char StoredByte(unsigned char digit, unsigned position) {
  return static_cast<unsigned char>(digit + position * kScrambleStep);
}

unsigned char RestoredByte(unsigned char stored, unsigned position) {
  return static_cast<unsigned char>(stored - position * kScrambleStep);
}

}  // namespace

std::string AccountName(std::string_view screen_name) {
  std::string name(screen_name.substr(0, kAccountNameLength));
  for (char& c : name) c = UpperAToZ(c);
  const bool refused = name.empty() || name == "." || name == ".." ||
                       std::any_of(name.begin(), name.end(), [](char c) {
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

std::string DecodeAccountFile(std::string_view account_name, std::string_view file_bytes) {
  const std::string_view text = TextBeforeEnd(file_bytes);
  std::string key;
  bool damaged = text.size() < static_cast<std::size_t>(kKeyLength);
  for (unsigned j = 1; !damaged && j <= static_cast<unsigned>(kKeyLength); ++j) {
    const unsigned char restored = RestoredByte(static_cast<unsigned char>(text[j - 1]), j);
    damaged = !IsDigitChar(restored);
    key += static_cast<char>(restored);
  }
  if (damaged) {
    throw IoError(IoError::kInvalidNumericInput,
                  "Account file " + BytesToDisplay(account_name) + " is damaged");
  }
  return key;
}

}  // namespace quillnet
