/*
 * Checks how a screen name and a key become an account file in the current directory and are read
 * back. The screen name is reduced to a short file name, the key is stored scrambled under it, and
 * loading reverses the scrambling. The encode and decode functions do the same work on bytes in
 * memory. Refusals arrive as IoError and are checked by code or by message. Tests that save or
 * load enter a temporary directory first, because the files are named relative to the current one.
 */
#include "core/files/account_file.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "core/io_error.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

const std::string kKey = "10110011100011110000111111100001";

// Returns 0 when the action ends without an error. Exceptions of other types pass through and fail
// the test.
int IoCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& e) {
    return e.code();
  }
  return 0;
}

TEST(AccountNameTest, CapitalisesAsciiLettersAndKeepsEight) {
  struct Case {
    std::string screen_name, account_name;
  } cases[] = {
      {"alice", "ALICE"},
      {"ALICE", "ALICE"},
      {"Jonathan_Smith", "JONATHAN"},
      {"bob12", "BOB12"},
      {"\xE9l\xE8ve", "\xE9L\xE8VE"},  // letters outside a-z stay as they are
      {"a b", "A B"},
      {"...", "..."},
      {std::string(300, 'q'), "QQQQQQQQ"},
      {"abcdefgh/..", "ABCDEFGH"},  // only the first eight characters make the name
  };
  for (const auto& c : cases) EXPECT_EQ(AccountName(c.screen_name), c.account_name);
}

TEST(AccountNameTest, RefusesNamesThatCannotBeAPlainFileName) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of "nul\0x"; as a plain C string it would end at the zero
  // byte and become the acceptable name "nul".
  for (const std::string& name :
       {""s, "."s, ".."s, "../x"s, "a/b"s, "a\\b"s, "c:"s, "a*"s, "a?"s, "\"q\""s, "<a"s, "a>"s,
        "a|b"s, "tab\there"s, "nul\0x"s, "\x1F"s, "\n"s}) {
    EXPECT_EQ(IoCodeOf([&] { AccountName(name); }), IoError::kInvalidFilename) << name;
  }
}

TEST(AccountFileTest, SavedFileHoldsTheScrambledKeyAndLoadsBack) {
  ScopedTempCwd cwd;
  EXPECT_EQ(SaveAccount("alice", kKey), "ALICE");
  const std::string bytes = ReadFileBytes("ALICE");
  ASSERT_EQ(bytes.size(), 34u);
  EXPECT_EQ(bytes.substr(32), "\r\n");
  // The digit at index i is stored raised by 3 * (i + 1): the first '1' (49) becomes 52 and the
  // last, at index 31, becomes 145. The cast is needed because 145 is negative where char is
  // signed.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), '1' + 3);
  EXPECT_EQ(static_cast<unsigned char>(bytes[31]), '1' + 32 * 3);
  const LoadedAccount loaded = LoadAccount("Alice");
  EXPECT_EQ(loaded.name, "ALICE");
  EXPECT_EQ(loaded.key, kKey);
  EXPECT_EQ(ListDirectory(), "ALICE");
}

TEST(AccountFileTest, NoStoredByteEndsTheText) {
  // All zeros and all ones cover both digits at each position. A byte 26 among them would end the
  // text early and make the file unreadable.
  for (const std::string& key : {std::string(32, '0'), std::string(32, '1')}) {
    EXPECT_EQ(EncodeAccountFile(key).find('\x1A'), std::string::npos);
  }
}

TEST(AccountFileTest, NamesSharingEightCharactersShareOneFile) {
  ScopedTempCwd cwd;
  SaveAccount("Jonathan_Smith", std::string(32, '0'));
  // Both names are cut to JONATHAN, so the second save replaces the first key.
  SaveAccount("jonathan_jones", kKey);
  EXPECT_EQ(ListDirectory(), "JONATHAN");
  EXPECT_EQ(LoadAccount("JONATHAN").key, kKey);
}

TEST(AccountFileTest, NonAsciiNameIsStoredUnderItsUtf8Name) {
  ScopedTempCwd cwd;
  // The returned name keeps its single byte EB, while the file on disk carries the two-byte UTF-8
  // form.
  EXPECT_EQ(SaveAccount("zo\xEB", kKey), "ZO\xEB");
  EXPECT_TRUE(std::filesystem::exists("ZO\xC3\xAB"));
  EXPECT_EQ(LoadAccount("zo\xEB").key, kKey);
}

TEST(AccountFileTest, RefusedNameTouchesNothing) {
  ScopedTempCwd cwd;
  // With the folder present, "sub/x" would be a usable path, so only the name check can stop it.
  std::filesystem::create_directory("sub");
  for (const char* name : {"", "..", "sub/x", "../x"}) {
    EXPECT_EQ(IoCodeOf([&] { SaveAccount(name, kKey); }), IoError::kInvalidFilename) << name;
    EXPECT_EQ(IoCodeOf([&] { LoadAccount(name); }), IoError::kInvalidFilename) << name;
  }
  EXPECT_EQ(ListDirectory(), "sub");
  EXPECT_TRUE(std::filesystem::is_empty("sub"));
}

TEST(AccountFileTest, MissingFileIsFileNotFound) {
  ScopedTempCwd cwd;
  EXPECT_EQ(IoCodeOf([] { LoadAccount("nobody"); }), IoError::kFileNotFound);
}

TEST(AccountFileTest, DamagedFileIsRefusedByName) {
  ScopedTempCwd cwd;
  const std::string good = EncodeAccountFile(kKey);
  std::string bad_digit = good;
  // The digit at index 5 is '0', stored as 48 + 18 = 66. Adding 2 makes it decode to '2', which is
  // no key digit; adding 1 would give a valid '1' and go unnoticed.
  bad_digit[5] = static_cast<char>(bad_digit[5] + 2);
  for (const std::string& content :
       {std::string(), good.substr(0, 31), good.substr(0, 10) + '\x1A' + good.substr(11), bad_digit,
        std::string(34, 'x')}) {
    WriteFileBytes("ALICE", content);
    try {
      LoadAccount("alice");
      ADD_FAILURE() << "loaded a damaged file of " << content.size() << " bytes";
    } catch (const IoError& e) {
      EXPECT_STREQ(e.what(), "Account file ALICE is damaged");
    }
  }
}

TEST(AccountFileTest, TrailingBytesAfterTheKeyAreIgnored) {
  ScopedTempCwd cwd;
  const std::string good = EncodeAccountFile(kKey);
  // The 32 digits are enough; the CR LF may be missing, cut in half or followed by more.
  for (const std::string& content : {good.substr(0, 32), good.substr(0, 33), good + "x"}) {
    WriteFileBytes("ALICE", content);
    EXPECT_EQ(LoadAccount("alice").key, kKey) << content.size();
  }
}

TEST(AccountFileTest, DirectoryInPlaceOfTheFileIsRefused) {
  ScopedTempCwd cwd;
  std::filesystem::create_directory("ALICE");
  EXPECT_EQ(IoCodeOf([] { LoadAccount("alice"); }), IoError::kAccessDenied);
  EXPECT_EQ(IoCodeOf([] { SaveAccount("alice", kKey); }), IoError::kAccessDenied);
  EXPECT_EQ(ListDirectory(), "ALICE");
}

TEST(AccountFileTest, FailedSaveKeepsTheOldAccountAndLeavesNoTemporaryFile) {
  ScopedTempCwd cwd;
  SaveAccount("alice", kKey);
  // The old bytes are taken before the failing save, which must not have written over them in
  // place.
  const std::string before = ReadFileBytes("ALICE");
  // A child process under a file-size limit of 10 bytes cannot write the 34 bytes.
  EXPECT_EQ(testing::RunInChildWithFileSizeLimit(
                10, [] { return IoCodeOf([] { SaveAccount("alice", std::string(32, '0')); }); }),
            IoError::kDiskFull);
  EXPECT_EQ(ReadFileBytes("ALICE"), before);
  EXPECT_EQ(ListDirectory(), "ALICE");
}

// The bytes of a whole file, decoded without the file, give what loading the file gives: the
// browser page reads files the user picks that way.
TEST(AccountFileTest, FileBytesDecodeAsLoadingTheFile) {
  ScopedTempCwd cwd;
  const std::string sound = EncodeAccountFile(kKey);
  std::string wrong_digit = sound;
  wrong_digit[5] = static_cast<char>(wrong_digit[5] + 2);
  const std::string cases[] = {
      sound,
      sound.substr(0, 32),
      sound.substr(0, 31),
      "",
      sound + "more text after the key",
      sound.substr(0, 10) + "\x1A" + sound.substr(11),  // byte 26 ends the text early
      sound.substr(0, 32) + "\x1A",
      wrong_digit,
      std::string(34, '\0'),
  };
  for (const std::string& bytes : cases) {
    // Each case starts with no file, so nothing from the one before can be loaded.
    std::filesystem::remove("ALICE");
    WriteFileBytes("ALICE", bytes);
    std::string loaded, decoded;
    try {
      loaded = LoadAccount("alice").key;
    } catch (const IoError& e) {
      // Turning the error into text lets one comparison cover both outcomes, the key and the
      // message.
      loaded = std::string("error: ") + e.what();
    }
    try {
      decoded = DecodeAccountFile("ALICE", bytes);
    } catch (const IoError& e) {
      decoded = std::string("error: ") + e.what();
    }
    EXPECT_EQ(decoded, loaded) << ::testing::PrintToString(bytes);
  }
  // The loop would also pass if both ways failed alike, so this ties the sound file to its real
  // key.
  EXPECT_EQ(DecodeAccountFile("ALICE", sound), kKey);
}

}  // namespace
}  // namespace quillnet
