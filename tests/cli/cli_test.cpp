/*
 * Starts quillnet-cli as a process of its own and checks what a user would see: the exit code, the
 * output, the error text and the files left behind. Tests that use files first enter a temporary
 * directory, which the program shares, so a relative name such as address.dat means the same file
 * to both. Expected scrambled texts mostly come from calling the core functions directly. Many
 * tests chain commands, so that the output of one, such as a scrambled text or a new account's
 * key, is the input of the next.
 */
#include <gtest/gtest.h>
#include <sys/file.h>

#include <filesystem>
#include <utility>

#include "core/files/account_file.h"
#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "core/version.h"
#include "support/held_lock.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::AllBytes;
using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

// For a key of 32 digits only the number of ones counts: the shift is 528 plus that number, minus
// 32 times 70 at odd positions or 79 at even ones, modulo 256. With 18 ones, bytes are raised by
// 98 at odd positions and by 66 at even ones.
const std::string kKey = "11111111111111111100000000000000";

TEST(CliTest, EncryptsAndDecryptsDisplayText) {
  ScopedTempCwd cwd;
  const std::string message = "Dear Zo\u00EB,\nthe price is 5 \u20AC.\n";
  const auto encrypted = RunCli({"encrypt", kKey}, message);
  ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
  // The output is the display form of the scrambled bytes, as the desktop output box shows it.
  EXPECT_EQ(encrypted.out, BytesToDisplay(EncryptText(DisplayToBytes(message), KeyBits(kKey))));
  const auto decrypted = RunCli({"decrypt", kKey}, encrypted.out);
  ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
  EXPECT_EQ(decrypted.out, message);
}

TEST(CliTest, LongDisplayTextGoesThroughPieceByPiece) {
  // Longer than several reads, with every kind of character and line break, some of them cut
  // by the ends of the reads wherever those fall.
  ScopedTempCwd cwd;
  std::string message;
  const std::string kinds[] = {
      "plain words ", "Zo\u00EB ", "5 \u20AC ", "\u201Cquoted\u201D ", "\u2401\u2421 ", "\t",
      "\n",           "\r\n",      "\r"};
  for (std::size_t k = 0; message.size() < (800u << 10); ++k) {
    // 7 and 9 share no factor, so nine steps of k take each kind once, and k / 9 moves the start
    // on by one each round: 0, 7, 5, 3, 1, 8, 6, 4, 2, then 1, 8, 6 and so on. Different kinds
    // therefore meet where the rounds join.
    message += kinds[(k * 7 + k / 9) % std::size(kinds)];
  }
  const auto encrypted = RunCli({"encrypt", kKey}, message);
  ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
  // Compared inside EXPECT_TRUE, so that a failure does not print two texts of hundreds of
  // kilobytes.
  EXPECT_TRUE(encrypted.out == BytesToDisplay(EncryptText(DisplayToBytes(message), KeyBits(kKey))));
  const auto decrypted = RunCli({"decrypt", kKey}, encrypted.out);
  ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
  // Every line break comes back as the desktop program shows it.
  EXPECT_TRUE(decrypted.out == BytesToDisplay(DisplayToBytes(message)));

  // Under this key "\u00CB\u00A8" at an even position scrambles to CR LF, one line break; the
  // reads end between them, the CR at the end of one piece and the LF at the start of the next.
  std::string pairs = "x";
  // The x puts each first character at an even position: 0xCB is 203, plus 66 is 269, which leaves
  // 13, the CR. The next is at an odd one: 0xA8 is 168, plus 98 is 266, which leaves 10, the LF.
  for (int k = 0; k < 300000; ++k) pairs += "\u00CB\u00A8";
  const auto paired = RunCli({"encrypt", kKey}, pairs);
  ASSERT_EQ(paired.exit_code, 0) << paired.err;
  EXPECT_TRUE(paired.out == BytesToDisplay(EncryptText(DisplayToBytes(pairs), KeyBits(kKey))));
  // A CR shown without its LF would appear as the picture U+240D.
  EXPECT_EQ(paired.out.find("\u240D"), std::string::npos);
  EXPECT_TRUE(RunCli({"decrypt", kKey}, paired.out).out == pairs);

  // A byte that is not UTF-8, far into the text, is named by its position.
  const std::string refused = message + "\xFF";
  const auto result = RunCli({"encrypt", kKey}, refused);
  EXPECT_EQ(result.exit_code, 1);
  // The bad byte is the last and positions count from 1, so its number is the size of the text. A
  // count that began again with each piece would come out smaller.
  EXPECT_NE(result.err.find("not valid UTF-8 at byte " + std::to_string(refused.size()) + "."),
            std::string::npos)
      << result.err;
}

TEST(CliTest, RawModeKeepsEveryByte) {
  ScopedTempCwd cwd;
  std::string message;
  for (int i = 0; i < 3000; ++i) message += AllBytes();  // longer than one read
  const auto encrypted = RunCli({"encrypt", "--raw", kKey}, message);
  ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
  // With --raw the display form is left out on both sides, so the expected output is EncryptText
  // alone.
  EXPECT_EQ(encrypted.out, EncryptText(message, KeyBits(kKey)));
  const auto decrypted = RunCli({"decrypt", "--raw", kKey}, encrypted.out);
  EXPECT_EQ(decrypted.out, message);
}

TEST(CliTest, AccountCommandsWorkOnTheCurrentDirectory) {
  ScopedTempCwd cwd;
  const auto created = RunCli({"create-account", "alice"});
  ASSERT_EQ(created.exit_code, 0) << created.err;
  EXPECT_EQ(created.out, "ALICE\n");
  EXPECT_EQ(ReadFileBytes("ALICE").size(), 34u);
  // Made as alice and saved as ALICE, the account is found as Alice too.
  const auto shown = RunCli({"show-account", "Alice"});
  ASSERT_EQ(shown.exit_code, 0);
  const std::string key = shown.out.substr(0, 32);
  EXPECT_EQ(key.find_first_not_of("01"), std::string::npos);
  EXPECT_EQ(shown.out, key + "\n");

  const auto encrypted = RunCli({"encrypt", key}, "for alice only");
  const auto decrypted = RunCli({"decrypt", "--account", "ALICE"}, encrypted.out);
  ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
  EXPECT_EQ(decrypted.out, "for alice only");
}

TEST(CliTest, GeneratedKeysAreKeys) {
  const auto generated = RunCli({"generate-key"});
  ASSERT_EQ(generated.exit_code, 0);
  ASSERT_EQ(generated.out.size(), 33u);
  // Index 32 is the first that holds no key digit, so exactly 32 digits come before the final
  // character.
  EXPECT_EQ(generated.out.find_first_not_of("01"), 32u);
}

TEST(CliTest, AddressBookCommands) {
  ScopedTempCwd cwd;
  EXPECT_EQ(RunCli({"show-book"}).err, "quillnet-cli: File not found.\n");
  WriteFileBytes("address.dat", "");
  ASSERT_EQ(RunCli({"add-entry", "Zo\u00EB", kKey}).exit_code, 0);
  ASSERT_EQ(RunCli({"add-entry", "bob", "0110"}).exit_code, 0);
  // An entry is an empty line, the name and the key, each ended by CR LF. The name is stored in
  // Windows-1252, with ë as the one byte EB, and show-book turns it back into UTF-8. A key shorter
  // than 32 digits is taken as it is.
  EXPECT_EQ(ReadFileBytes("address.dat"), "\r\nZo\xEB\r\n" + kKey + "\r\n\r\nbob\r\n0110\r\n");
  EXPECT_EQ(RunCli({"show-book"}).out, "\nZo\u00EB\n" + kKey + "\n\nbob\n0110\n");
  const auto broken = RunCli({"add-entry", "two\nlines", kKey});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_EQ(broken.err,
            "quillnet-cli: A screen name or key cannot hold a line break or a Ctrl-Z (byte 26).\n");
}

// Hand-edited books often end without a line break; an entry added to one is found all the same.
TEST(CliTest, AnEntryAddedToABookWithoutAFinalLineBreakIsFound) {
  const std::string alice = "11111111111111111111111111111111";
  const std::string bob = "00000000000000000000000000000000";
  // The first book ends right behind the key, the second has a Ctrl-Z there. An entry begins with
  // CR LF; simply appended to the first book, that would only end alice's key line and leave no
  // empty line before bob.
  const std::string books[] = {"\r\nalice\r\n" + alice, "\r\nalice\r\n" + alice + "\x1A\r\n"};
  for (const std::string& book : books) {
    SCOPED_TRACE(::testing::PrintToString(book));
    ScopedTempCwd cwd;
    WriteFileBytes("address.dat", book);
    const auto added = RunCli({"add-entry", "bob", bob});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    // Alice is looked up as well, since a badly joined entry could spoil hers. The keys differ by
    // 32 ones and so by a shift of 32, which makes a mix-up visible in the output.
    for (const auto& [name, key] : {std::pair{"alice", alice}, std::pair{"bob", bob}}) {
      const auto by_name = RunCli({"encrypt", "--to", name}, "Meet at noon");
      ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
      EXPECT_EQ(by_name.out, RunCli({"encrypt", key}, "Meet at noon").out);
    }
  }
}

TEST(CliTest, ABookHeldByAnotherProgramEndsAddEntryWithAnError) {
  ScopedTempCwd cwd;
  const std::string book = "\r\nann\r\n1\r\n";
  WriteFileBytes("address.dat", book);
  // Held to the end of the test, so the last show-book runs under it too. A shared lock is enough
  // to keep add-entry out.
  testing::HeldLock held("address.dat", LOCK_SH);
  const auto result =
      testing::RunProcess(testing::CliPath(), {"add-entry", "bob", kKey}, {.timeout_seconds = 60});
  EXPECT_FALSE(result.timed_out) << "add-entry waited for the lock without end";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "quillnet-cli: address.dat is in use by another program.\n");
  EXPECT_EQ(ReadFileBytes("address.dat"), book);
  EXPECT_EQ(ListDirectory(), "address.dat");
  // Reading the book does not wait for the lock.
  EXPECT_EQ(RunCli({"show-book"}).out, "\nann\n1\n");
}

TEST(CliTest, ErrorsAreReportedWithTheirMessage) {
  ScopedTempCwd cwd;
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      {{"show-account", "nobody"}, "", "quillnet-cli: File not found.\n"},
      {{"show-account", "../etc"}, "", "quillnet-cli: Invalid filename.\n"},
      {{"create-account", ""}, "", "quillnet-cli: Invalid filename.\n"},
      {{"decrypt", "--account", "nobody"}, "x", "quillnet-cli: File not found.\n"},
      {{"encrypt", "\u0416"},
       "",
       "quillnet-cli: The character \"\u0416\" (U+0416) at position 1 "
       "cannot be written in the Windows-1252 code page.\n"},
  };
  for (const auto& c : cases) {
    const auto result = RunCli(c.args, c.input);
    // The command lines are well formed, so the code is 1, not the 2 of a usage mistake.
    EXPECT_EQ(result.exit_code, 1) << c.args[0];
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(ListDirectory(), "");
  const auto outside = RunCli({"encrypt", kKey}, "ok \xF0\x9F");
  EXPECT_EQ(outside.exit_code, 1);
  // F0 opens a four-byte character as byte 4, behind the three of "ok "; the text stops one byte
  // later, at 5.
  EXPECT_EQ(outside.err, "quillnet-cli: The text ends inside a UTF-8 character at byte 5.\n");
}

TEST(CliTest, AnAccountSavedButNotPrintedIsReportedAsSaved) {
  ScopedTempCwd cwd;
  // On Linux every write to /dev/full fails for lack of space, so the account is saved and only
  // the printing of its name goes wrong.
  const auto result = testing::RunProcess(testing::CliPath(), {"create-account", "alice"},
                                          {.output_to = "/dev/full"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "quillnet-cli: The account was saved as ALICE, but its name could not be printed: Disk "
            "full.\n");
  EXPECT_EQ(RunCli({"show-account", "alice"}).exit_code, 0);
}

TEST(CliTest, DamagedAccountIsNamed) {
  ScopedTempCwd cwd;
  WriteFileBytes("ALICE", "short");
  const auto result = RunCli({"show-account", "alice"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "quillnet-cli: Account file ALICE is damaged.\n");
}

TEST(CliTest, DirectoryOptionWorksAsIfStartedThere) {
  ScopedTempCwd cwd;
  std::filesystem::create_directories("home/quillnet");
  WriteFileBytes("home/quillnet/address.dat", "");
  WriteFileBytes("home/quillnet/message.txt", "for bob");
  for (const auto& option : {std::string("-C"), std::string("--directory")}) {
    // This enters bob twice under the same key, so the lookup by name below gives the same result
    // whichever entry it takes.
    ASSERT_EQ(RunCli({option, "home/quillnet", "add-entry", "bob", kKey}).exit_code, 0);
  }
  EXPECT_EQ(RunCli({"-C", "home/quillnet", "create-account", "alice"}).out, "ALICE\n");
  const auto sent = RunCli({"--directory=home/quillnet", "encrypt", "--to", "bob", "message.txt"});
  ASSERT_EQ(sent.exit_code, 0) << sent.err;
  // The message is plain ASCII without a line break, so its bytes need no DisplayToBytes first.
  EXPECT_EQ(sent.out, BytesToDisplay(EncryptText("for bob", KeyBits(kKey))));
  EXPECT_EQ(ListDirectory("home/quillnet"), "ALICE address.dat message.txt");
  EXPECT_EQ(ListDirectory(), "home");

  // A folder that is not there, or a name that is not a folder, is named as what it is.
  const std::pair<std::string, std::string> wrong_folders[] = {
      {"nowhere", "nowhere does not exist."},
      {"home/quillnet/message.txt", "home/quillnet/message.txt is not a folder."},
      {"home/quillnet/message.txt/sub", "home/quillnet/message.txt/sub does not exist."},
  };
  for (const auto& [folder, err] : wrong_folders) {
    // The last of these folders lies below a plain file, and is reported as missing rather than as
    // no folder.
    const auto result = RunCli({"-C", folder, "show-book"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "quillnet-cli: " + err + "\n");
  }
}

}  // namespace
}  // namespace quillnet
