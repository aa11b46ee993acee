// The account loader on arbitrary file bytes. The input is written as the account file of the
// screen name "fuzz" and loaded.
//
// Checked: the file is accepted exactly when its first 32 characters, read as text (a byte 26
// ends it), restore to digits "0" and "1"; then the key holds those digits and encoding it
// again gives back the first 32 bytes of the file. Otherwise the refusal is the input/output
// error that names the file as damaged, and nothing else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/account_file.h"
#include "core/io_error.h"
#include "fuzz_support.h"

namespace {

using namespace quillnet;

// The key the file holds when it is a sound account file, or an empty text.
std::string ExpectedKey(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  if (text.size() < 32) return {};
  std::string key;
  for (unsigned j = 1; j <= 32; ++j) {
    const auto restored =
        static_cast<unsigned char>(static_cast<unsigned char>(text[j - 1]) - 3 * j);
    if (restored != '0' && restored != '1') return {};
    key += static_cast<char>(restored);
  }
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ScratchDirectory scratch;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  scratch.Within([&] {
    fuzzing::WriteFile("FUZZ", bytes);
    const std::string expected = ExpectedKey(bytes);
    try {
      const LoadedAccount loaded = LoadAccount("fuzz");
      FUZZ_CHECK(!expected.empty(), "only a sound account file is accepted");
      FUZZ_CHECK(loaded.name == "FUZZ", "the account name is the screen name in capitals");
      FUZZ_CHECK(loaded.key == expected, "the key is the restored digits");
      FUZZ_CHECK(EncodeAccountFile(loaded.key).substr(0, 32) == bytes.substr(0, 32),
                 "the key encodes back to the stored bytes");
    } catch (const IoError& e) {
      FUZZ_CHECK(expected.empty(), "a sound account file is not refused");
      FUZZ_CHECK(e.code() == IoError::kInvalidNumericInput, "a damaged file is refused as such");
      FUZZ_CHECK(std::string_view(e.what()) == "Account file FUZZ is damaged",
                 "the refusal names the file");
    }
  });
  // The file's bytes decoded without the file give the same key or the same refusal.
  std::string decoded;
  try {
    decoded = DecodeAccountFile("FUZZ", bytes);
  } catch (const IoError& e) {
    FUZZ_CHECK(std::string_view(e.what()) == "Account file FUZZ is damaged",
               "bytes are refused as the file is");
  }
  FUZZ_CHECK(decoded == ExpectedKey(bytes), "bytes decode as the file loads");
  return 0;
}
