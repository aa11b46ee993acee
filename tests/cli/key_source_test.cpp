// Keys that never appear on the command line: from a key file, an account or the address book.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/display_codec.h"
#include "core/transform.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::RunCli;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

const std::string kBob = "10110011100011110000111111100001";
const std::string kOtherBob = "00000000000000001111111111111111";
const std::string kMessage = "Meet at noon";

std::string ScrambledUnder(const std::string& key) {
  return BytesToDisplay(EncryptText(kMessage, KeyBits(key)));
}

TEST(KeySourceTest, KeyFileGivesTheFirst32CharactersOfItsFirstLine) {
  struct Case {
    const char* what;
    std::string file;
    std::string key;  // the key text the file must give
  } cases[] = {
      {"a key and a line break", kBob + "\n", kBob},
      {"CR LF", kBob + "\r\nsecond line", kBob},
      {"no line break", kBob, kBob},
      {"more than 32 characters", kBob + "0110 and a comment\n", kBob},
      {"a short line", "0101\n" + kBob, "0101"},
      {"an empty first line", "\n" + kBob, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes("key", c.file);
    const auto encrypted = RunCli({"encrypt", "--key-file", "key"}, kMessage);
    ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
    EXPECT_EQ(encrypted.out, ScrambledUnder(c.key));
    const auto decrypted = RunCli({"decrypt", "--key-file", "key"}, encrypted.out);
    EXPECT_EQ(decrypted.out, kMessage);
  }
}

TEST(KeySourceTest, ToTakesTheLastEntryOfTheCorrespondent) {
  struct Case {
    const char* what;
    std::string book;
    std::string name;
    std::string key;    // the key used, when found
    std::string error;  // otherwise the message
  } cases[] = {
      {"one entry", "\r\nbob\r\n" + kBob + "\r\n", "bob", kBob, ""},
      {"the last of several", "\r\nbob\r\n" + kOtherBob + "\r\n\r\nbob\r\n" + kBob + "\r\n", "bob",
       kBob, ""},
      {"letters in another case", "\r\nBob\r\n" + kBob + "\r\n", "bOB", kBob, ""},
      {"the spelling given wins", "\r\nbob\r\n" + kBob + "\r\n\r\nBOB\r\n" + kOtherBob + "\r\n",
       "bob", kBob, ""},
      {"spellings that agree", "\r\nBob\r\n" + kBob + "\r\n\r\nBOB\r\n" + kBob + "\r\n", "bob",
       kBob, ""},
      {"a head before the first entry", "my friends\r\n\r\nbob\r\n" + kBob + "\r\n", "bob", kBob,
       ""},
      {"a name outside ASCII", "\r\nZo\xEB\r\n" + kBob + "\r\n", "Zo\u00EB", kBob, ""},
      {"no such name", "\r\nbob\r\n" + kBob + "\r\n", "carol", "",
       "The address book has no entry for \"carol\"."},
      {"a key that is no entry's name", "\r\nbob\r\n" + kBob + "\r\n", kBob, "",
       "The address book has no entry for \"" + kBob + "\"."},
      {"spellings that disagree", "\r\nBob\r\n" + kBob + "\r\n\r\nBOB\r\n" + kOtherBob + "\r\n",
       "bob", "",
       "The address book has entries for \"BOB\", \"Bob\" with different keys; give \"bob\" as "
       "written in one of them."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes("address.dat", c.book);
    const auto result = RunCli({"encrypt", "--to", c.name}, kMessage);
    if (c.error.empty()) {
      ASSERT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(result.out, ScrambledUnder(c.key));
    } else {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, "quillnet-cli: " + c.error + "\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST(KeySourceTest, KeysThatCannotBeHadAreErrorsNamingTheirCause) {
  ScopedTempCwd cwd;
  WriteFileBytes("empty", "");
  std::filesystem::create_directory("folder");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"encrypt", "--key-file", "missing"}, 1, "quillnet-cli: missing: File not found.\n"},
      {{"encrypt", "--key-file", "empty"}, 1, "quillnet-cli: empty holds no key: it is empty.\n"},
      {{"encrypt", "--key-file", "folder"}, 1, "quillnet-cli: folder is a folder, not a file.\n"},
      {{"encrypt", "--to", "bob"}, 1, "quillnet-cli: File not found.\n"},
      {{"decrypt", "--account", "nobody"}, 1, "quillnet-cli: File not found.\n"},
      {{"encrypt"},
       2,
       "quillnet-cli: a key is needed: KEY, --key-file FILE or --to NAME.\n"
       "Try 'quillnet-cli encrypt --help' for more information.\n"},
      {{"decrypt", "--key-file", "empty", "--account", "a"},
       2,
       "quillnet-cli: give the key one way only.\n"
       "Try 'quillnet-cli decrypt --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto result = RunCli(c.args, kMessage);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace quillnet
