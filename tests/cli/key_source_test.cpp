// Keys that never appear on the command line: from a key file, an account or the address book.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::RunCli;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

// The key-file cases cut this up by position, so it has to stay 32 digits of 0 and 1: without its
// first digit it makes the 31-digit case, and with the digit at index 9 replaced by "2" it makes
// the case that complains about character 10.
const std::string kBob = "10110011100011110000111111100001";
// A second well-formed key that differs from kBob, so picking the wrong entry changes the output
// or brings up the error about different keys.
const std::string kOtherBob = "00000000000000001111111111111111";
// Plain ASCII, so its UTF-8 bytes are also its code page bytes and it can go to EncryptText
// without DisplayToBytes. The decrypt runs take it as their scrambled input too.
const std::string kMessage = "Meet at noon";

// The expected output is worked out in this process with the core functions and then compared with
// what the command line program prints. The key may be any string, so the cases with a malformed
// key use it as well.
std::string ScrambledUnder(const std::string& key) {
  return BytesToDisplay(EncryptText(kMessage, KeyBits(key)));
}

// Positions in the messages count from 1: in "1011 0011 ..." the first space is character 5. LF or
// CR LF ends the line and is not counted, but a CR with no LF after it stays part of the line,
// which makes it character 33 after a full key.
TEST(KeySourceTest, AKeyFileMustHoldExactly32DigitsOnItsFirstLine) {
  // What `show-account NAME > FILE` writes, and the other line breaks, give the key; anything else
  // on the first line is refused by name instead of scrambling under some other key.
  struct Case {
    const char* what;
    std::string file;
    std::string error;  // empty: the file gives kBob
  } cases[] = {
      {"the key and LF, as show-account writes it", kBob + "\n", ""},
      {"CR LF and a second line", kBob + "\r\nsecond line\n", ""},
      {"no line break", kBob, ""},
      {"an empty file", "", "it is empty"},
      {"an empty first line", "\n" + kBob + "\n", "its first line is empty"},
      {"an empty first line with CR LF", "\r\n" + kBob + "\r\n", "its first line is empty"},
      {"a comment line", "# bob's key\n" + kBob + "\n",
       "character 1 of its first line is \"#\", not 0 or 1"},
      {"a key written in groups", "1011 0011 1000 1111 0000 1111 1110 0001\n",
       "character 5 of its first line is a space, not 0 or 1"},
      {"a comment after the key", kBob + " # bob\n",
       "character 33 of its first line is a space, not 0 or 1"},
      {"a tab before the key", "\t" + kBob + "\n",
       "character 1 of its first line is a tab, not 0 or 1"},
      {"a lone CR", kBob + "\r",
       "character 33 of its first line is a carriage return (CR), not 0 or 1"},
      {"a 2", kBob.substr(0, 9) + "2" + kBob.substr(10) + "\n",
       "character 10 of its first line is \"2\", not 0 or 1"},
      {"a letter outside ASCII", "\u00D8" + kBob + "\n",
       "character 1 of its first line is a character outside ASCII, not 0 or 1"},
      {"31 digits", kBob.substr(1) + "\n", "its first line is 31 digits long; a key is 32"},
      {"33 digits", kBob + "0\n", "its first line is 33 digits long; a key is 32"},
      {"a line of 300 digits", std::string(300, '1') + "\n",
       "its first line is more than 256 digits long; a key is 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes("key", c.file);
    // Both commands must read the key file by the same rules. Decrypting a message that was never
    // scrambled still gives a fixed result, so it can be compared like the other.
    for (const char* command : {"encrypt", "decrypt"}) {
      const auto result = RunCli({command, "--key-file", "key"}, kMessage);
      if (c.error.empty()) {
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, BytesToDisplay(std::string(command) == "encrypt"
                                                 ? EncryptText(kMessage, KeyBits(kBob))
                                                 : DecryptText(kMessage, KeyBits(kBob))));
      } else {
        EXPECT_EQ(result.exit_code, 1);
        // The leading "key" is the name of the file written above, not a fixed word of the
        // message.
        EXPECT_EQ(result.err, "quillnet-cli: key holds no key: " + c.error + ".\n");
        EXPECT_EQ(result.out, "");
      }
    }
  }
}

// An entry spelled exactly as given is preferred, and among several of those the last one counts.
// Only without one do spellings in another case count, and then their keys must agree: "bob" finds
// kBob beside a later "BOB" with another key, but is refused when the book holds just "Bob" and
// "BOB" with different keys.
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
    // No argument names the book; the program finds it under this name in the current directory,
    // so each case gets a directory of its own.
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

// Exit code 1 means the key was asked for properly but could not be obtained. Exit code 2 means
// the command line itself is wrong, and the message then ends with a pointer to the help.
TEST(KeySourceTest, KeysThatCannotBeHadAreErrorsNamingTheirCause) {
  ScopedTempCwd cwd;
  // Used alone, this file gives exit code 1 for holding no key. Together with --account it gives
  // 2, because naming two sources is refused before the empty file is complained of.
  WriteFileBytes("empty", "");
  // No address book or account file is created here, which is what the --to and --account cases
  // rely on to get "File not found."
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

TEST(KeySourceTest, AnEmptyKeyArgumentIsRefusedAndAnyOtherNonKeyIsUsedWithAWarning) {
  // An unset variable in a script gives an empty key: refused, nothing written, the book as it
  // was. Anything else is read as every copy of the program reads it, and said to be no key.
  ScopedTempCwd cwd;
  const std::string book = "\r\nann\r\n" + kBob + "\r\n";
  const std::string usage = "quillnet-cli: KEY is empty: a key is 32 digits of 0 and 1.\n";
  const std::string warning = "quillnet-cli: warning: KEY is not a key of 32 digits of 0 and 1: ";
  const struct Case {
    // For add-entry the name must be at index 1 and the key at index 2, since the check of the
    // book builds the expected entry from those places.
    std::vector<std::string> args;
    int exit_code;
    std::string err;
    // What a key used as given must produce. The key with a space after it draws a warning about
    // character 33, yet scrambles exactly as kBob does.
    std::string out;
  } cases[] = {
      {{"encrypt", ""}, 2, usage + "Try 'quillnet-cli encrypt --help' for more information.\n", ""},
      {{"decrypt", "--raw", "", "-"},
       2,
       usage + "Try 'quillnet-cli decrypt --help' for more information.\n",
       ""},
      {{"add-entry", "bob", ""},
       2,
       usage + "Try 'quillnet-cli add-entry --help' for more information.\n",
       ""},
      {{"encrypt", "notakey"},
       0,
       "quillnet-cli: warning: KEY holds no key: it holds no digit 0 or 1; it is used as given.\n",
       ScrambledUnder("notakey")},
      {{"encrypt", "0101"},
       0,
       warning + "it has 4 digits; a key has 32; it is used as given.\n",
       ScrambledUnder("0101")},
      {{"encrypt", "--", kBob + " "},
       0,
       warning + "character 33 is a space, not 0 or 1; it is used as given.\n",
       ScrambledUnder(kBob)},
      {{"add-entry", "carol", "12345 hello"},
       0,
       warning + "character 2 is \"2\", not 0 or 1; it is used as given.\n",
       ""},
      {{"encrypt", kBob}, 0, "", ScrambledUnder(kBob)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " '" + c.args.back() + "'");
    // Written anew for each case because they share one directory, and a successful add-entry
    // would otherwise leave its entry for the next.
    WriteFileBytes("address.dat", book);
    const auto result = RunCli(c.args, kMessage);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, c.out);
    // Only an add-entry that succeeds may change the book; refused runs and the other commands
    // must leave it byte for byte the same.
    const bool added = c.args.front() == "add-entry" && c.exit_code == 0;
    // The new entry goes after the old ones with its key as typed: carol's adds a blank line,
    // "carol" and "12345 hello", each ended by CR LF.
    EXPECT_EQ(testing::ReadFileBytes("address.dat"),
              added ? book + "\r\n" + c.args[1] + "\r\n" + c.args[2] + "\r\n" : book);
  }
}

}  // namespace
}  // namespace quillnet
