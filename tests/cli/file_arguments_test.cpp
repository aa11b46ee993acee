// Messages in files: an input FILE, -o FILE written in one step, and the final line break that
// editors and mail programs add.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

const std::string kKey = "10110011100011110000111111100001";

std::string Scrambled(const std::string& utf8) {
  return BytesToDisplay(EncryptText(DisplayToBytes(utf8), KeyBits(kKey)));
}

TEST(FileArgumentsTest, InputAndOutputFilesGoTheWholeWay) {
  ScopedTempCwd cwd;
  std::string message;
  while (message.size() < 600 * 1024) message += "Dear Zo\u00EB, the caf\u00E9 at eight.\n";
  WriteFileBytes("message.txt", message);
  std::filesystem::create_directory("sent");

  const auto encrypted = RunCli({"encrypt", kKey, "message.txt", "-o", "sent/message.scr"});
  ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
  EXPECT_EQ(encrypted.out, "");
  EXPECT_EQ(ReadFileBytes("sent/message.scr"), Scrambled(message));

  // An existing output is replaced, keeping its permissions.
  WriteFileBytes("again.txt", "an older result");
  std::filesystem::permissions("again.txt", std::filesystem::perms(0640));
  const auto decrypted = RunCli({"decrypt", "-o", "again.txt", kKey, "sent/message.scr"});
  ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
  EXPECT_EQ(ReadFileBytes("again.txt"), message);
  EXPECT_EQ(std::filesystem::status("again.txt").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(ListDirectory(), "again.txt message.txt sent");
  EXPECT_EQ(ListDirectory("sent"), "message.scr");
}

// A file written with -o can be begun again, and so can standard output redirected to a regular
// file at its end (cut back to where it stood), so a file given as input is read once, as what
// its text most likely is, and again from the start where a later part says otherwise; a run
// that fails on the way takes back what it wrote. Either way the result is what a pipe gets for
// the same text given through a pipe, which is read once and held.
TEST(FileArgumentsTest, AFileOutputGetsWhatAPipeGetsWhateverTheTextTurnsOutToBe) {
  ScopedTempCwd cwd;
  // Past the first pieces read and written, so that the output file already holds some.
  std::string text;
  while (text.size() < 700 * 1024) text += "Dear Zo\u00EB, the caf\u00E9 at eight.\n";
  const std::string block =
      WriteMailSafe(EncryptText(DisplayToBytes("Meet at noon"), KeyBits(kKey)));
  // With its message check, which tells a block scrambled with another key only once it is read.
  const std::string other_key_block =
      RunCli({"encrypt", "--armor", "01010101010101010101010101010101"}, "Meet at noon").out;
  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::string input;
    int exit_code;
  } cases[] = {
      {"code page letters throughout", {"encrypt"}, text, 0},
      {"a letter beyond the code page far in", {"encrypt"}, text + "\u0416", 0},
      {"the same, as a mail-safe block", {"encrypt", "--armor"}, text + "\u0416", 0},
      {"the mark's letters first", {"encrypt"}, "\u00EF\u00BB\u00BF" + text, 0},
      {"not UTF-8 far in", {"encrypt"}, text + "\xFF", 1},
      {"a letter beyond the code page, then not UTF-8",
       {"encrypt"},
       text + "\u0416" + text + "\xFF",
       1},
      {"scrambled text", {"decrypt"}, Scrambled(text), 0},
      {"a mail-safe block far in", {"decrypt"}, text + block, 0},
      {"the same, restored as bytes", {"decrypt", "--raw"}, text + block, 0},
      {"a letter beyond the code page, then a block", {"decrypt"}, "\u0416" + text + block, 0},
      {"a letter beyond the code page", {"decrypt"}, Scrambled(text) + "\u0416", 1},
      {"a damaged block far in", {"decrypt"}, text + block.substr(0, block.size() / 2), 1},
      {"a block of another key far in", {"decrypt"}, text + other_key_block, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("in.txt", c.input);
    WriteFileBytes("out.txt", "the last good result");
    WriteFileBytes("redirected.txt", "");
    std::vector<std::string> args = c.command;
    args.push_back(kKey);
    const auto piped = RunCli(args, c.input);
    args.push_back("in.txt");
    const auto redirected =
        testing::RunProcess(testing::CliPath(), args, {.output_to = "redirected.txt"});
    // After what the shell wrote to the same file before.
    std::vector<std::string> after_args = {
        "-c", "{ printf 'earlier\\n'; exec \"$0\" \"$@\"; } >after.txt", testing::CliPath()};
    after_args.insert(after_args.end(), args.begin(), args.end());
    const auto after = testing::RunProcess("/bin/sh", after_args);
    args.insert(args.end(), {"-o", "out.txt"});
    const auto to_file = RunCli(args);
    EXPECT_EQ(piped.exit_code, c.exit_code) << piped.err;
    for (const auto* run : {&to_file, &redirected, &after}) {
      EXPECT_EQ(run->exit_code, c.exit_code);
      EXPECT_EQ(run->err, piped.err);
    }
    const std::string result = piped.exit_code == 0 ? piped.out : "";
    EXPECT_EQ(ReadFileBytes("out.txt"), piped.exit_code == 0 ? piped.out : "the last good result");
    EXPECT_EQ(ReadFileBytes("redirected.txt"), result);
    EXPECT_EQ(ReadFileBytes("after.txt"), "earlier\n" + result);
    EXPECT_EQ(ListDirectory(), "after.txt in.txt out.txt redirected.txt");
  }
}

TEST(FileArgumentsTest, AFailedRunLeavesTheOutputAsItWasAndNeverReplacesTheInput) {
  ScopedTempCwd cwd;
  // Text that is not UTF-8, far into the input: the run fails after writing.
  const std::string bad_input = std::string(700 * 1024, 'a') + "\xFF";
  WriteFileBytes("bad.txt", bad_input);
  WriteFileBytes("out.txt", "the last good result");
  WriteFileBytes("message.txt", "hello");
  WriteFileBytes("key.txt", kKey + "\n");
  std::filesystem::create_hard_link("message.txt", "same.txt");
  std::filesystem::create_directory("folder");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::string input_from = {};  // standard input's file
  } cases[] = {
      // The input as standard input, however the output names it.
      {{"encrypt", "--raw", kKey, "-o", "message.txt"},
       "message.txt is the input file; write the output to another file.",
       "message.txt"},
      {{"encrypt", kKey, "-o", "same.txt"},
       "same.txt is the input file; write the output to another file.",
       "message.txt"},
      {{"decrypt", kKey, "/dev/stdin", "-o", "message.txt"},
       "message.txt is the input file; write the output to another file.",
       "message.txt"},
      {{"encrypt", "--key-file", "key.txt", "-o", "key.txt"},
       "key.txt is the input file; write the output to another file.",
       "message.txt"},
      {{"encrypt", kKey, "bad.txt", "-o", "out.txt"},
       "The text is not valid UTF-8 at byte 716801."},
      {{"encrypt", kKey, "message.txt", "-o", "message.txt"},
       "message.txt is the input file; write the output to another file."},
      {{"encrypt", kKey, "message.txt", "-o", "same.txt"},
       "same.txt is the input file; write the output to another file."},
      {{"encrypt", kKey, "/dev/zero", "-o", "out.txt"}, "/dev/zero is a device, not a file."},
      {{"encrypt", kKey, "message.txt", "-o", "folder"}, "folder is a folder, not a file."},
      {{"encrypt", kKey, "missing.txt", "-o", "out.txt"}, "missing.txt: File not found."},
      {{"encrypt", kKey, "message.txt", "-o", "no/such/folder/out.txt"},
       "no/such/folder/out.txt: File not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const auto result = testing::RunProcess(testing::CliPath(), c.args,
                                            {.timeout_seconds = 10, .input_from = c.input_from});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "quillnet-cli: " + c.err + "\n");
    EXPECT_EQ(ReadFileBytes("out.txt"), "the last good result");
    EXPECT_EQ(ReadFileBytes("message.txt"), "hello");
    EXPECT_EQ(ReadFileBytes("key.txt"), kKey + "\n");
    EXPECT_EQ(ListDirectory(), "bad.txt folder key.txt message.txt out.txt same.txt");
  }
}

TEST(FileArgumentsTest, WhatCannotBeOpenedIsNamedWithWhatStandsThere) {
  // A socket, a loop of links and a name too long: each error names the file and says what is
  // wrong with it, whichever way the file was given.
  ScopedTempCwd cwd;
  testing::MakeSocket("address.dat");
  testing::MakeSocket("ALICE");
  std::filesystem::create_symlink("loop", "loop");
  WriteFileBytes("message.txt", "hello");
  const std::string loop = "loop is a link that cannot be followed.";
  const std::string long_name(300, 'n');
  const struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"show-book"}, "address.dat is a socket, not a file."},
      {{"add-entry", "bob", kKey}, "address.dat is a socket, not a file."},
      {{"encrypt", "--to", "bob", "message.txt"}, "address.dat is a socket, not a file."},
      {{"show-account", "alice"}, "ALICE is a socket, not a file."},
      {{"create-account", "alice"}, "ALICE is a socket, not a file."},
      {{"decrypt", "--account", "alice", "message.txt"}, "ALICE is a socket, not a file."},
      {{"encrypt", kKey, "loop"}, loop},
      {{"encrypt", "--key-file", "loop", "message.txt"}, loop},
      {{"encrypt", kKey, "message.txt", "-o", "loop/out.txt"}, "loop/out.txt: " + loop},
      {{"-C", "loop", "show-book"}, loop},
      {{"encrypt", kKey, long_name}, long_name + ": the name is too long for the file system."},
      {{"-C", long_name, "show-book"}, long_name + ": the name is too long for the file system."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back().substr(0, 20));
    const auto result = RunCli(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "quillnet-cli: " + c.err + "\n");
    EXPECT_EQ(result.out, "");
  }
}

TEST(FileArgumentsTest, ARefusedTextWritesNothingWhenItIsAFileOrFitsInMemory) {
  // A character that cannot be read, far into the text: found before the first byte is written,
  // whether the text comes as FILE, as standard input from a file or through a pipe.
  ScopedTempCwd cwd;
  const std::string lead(700 * 1024, 'a');
  const struct Text {
    const char* command;
    std::string text;
    std::string err;
  } texts[] = {
      {"encrypt", lead + "\xFF", "The text is not valid UTF-8 at byte 716801."},
      {"encrypt", lead + "\u0416\xC3", "The text ends inside a UTF-8 character at byte 716803."},
      {"decrypt", lead + "\xFF", "The text is not valid UTF-8 at byte 716801."},
      {"decrypt", lead + "\u0416" + lead,
       "The character \"\u0416\" (U+0416) at position 716801 cannot be written in the "
       "Windows-1252 code page."},
  };
  for (const Text& t : texts) {
    WriteFileBytes("text.txt", t.text);
    const struct Way {
      const char* what;
      std::vector<std::string> args;
      testing::ProcessOptions options;
    } ways[] = {
        {"FILE", {t.command, kKey, "text.txt"}, {}},
        {"standard input from a file", {t.command, kKey}, {.input_from = "text.txt"}},
        {"a pipe", {t.command, kKey}, {.input = t.text}},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(t.command) + " " + t.err + ", " + way.what);
      testing::ProcessOptions options = way.options;
      options.timeout_seconds = 10;
      const auto result = testing::RunProcess(testing::CliPath(), way.args, options);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_TRUE(result.err.starts_with("quillnet-cli: " + t.err)) << result.err;
      EXPECT_EQ(result.out.size(), 0u);
    }
  }
}

TEST(FileArgumentsTest, TrimFinalNewlineDropsOneLineBreakThatEndsTheInput) {
  ScopedTempCwd cwd;
  const std::string message = "Meet at noon";
  const std::string scrambled = Scrambled(message);
  // Without the option every byte is restored: a line break added after the scrambled text
  // comes out as stray characters.
  EXPECT_EQ(RunCli({"decrypt", kKey}, scrambled).out, message);
  EXPECT_NE(RunCli({"decrypt", kKey}, scrambled + "\n").out, message);
  struct Case {
    std::string ending;
    std::string kept;  // what stays of the ending
  } cases[] = {
      {"", ""}, {"\n", ""}, {"\r\n", ""}, {"\r", ""}, {"\n\n", "\n"}, {"\r\n\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ending));
    const auto trimmed = RunCli({"decrypt", "--trim-final-newline", kKey}, scrambled + c.ending);
    ASSERT_EQ(trimmed.exit_code, 0) << trimmed.err;
    EXPECT_EQ(trimmed.out, RunCli({"decrypt", kKey}, scrambled + c.kept).out);
  }
}

}  // namespace
}  // namespace quillnet
