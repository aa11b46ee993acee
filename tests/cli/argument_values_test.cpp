// What the companion takes from its arguments: an empty value is a mistake, never an option left
// out; a message or key file may be a pipe read once; "-" is standard input and "--" ends the
// options.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::MakeSocket;

using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

const std::string kKey = "10110011100011110000111111100001";
// The ë is two bytes in UTF-8 but the single byte EB in Windows-1252, so scrambling the UTF-8
// bytes as they come would not give the expected text.
const std::string kMessage = "Meet at noon, Zo\u00EB";

// Gives what encrypt has to print: the text as code page bytes, shifted under kKey, then shown as
// display text again. It calls the core functions directly, so the tests check how the companion
// finds its input, not how the shift is worked out.
std::string Scrambled(const std::string& utf8) {
  return BytesToDisplay(EncryptText(DisplayToBytes(utf8), KeyBits(kKey)));
}

// Gives options an empty value, both as a separate argument and behind an equals sign. A message,
// a key file and an address book lie ready, so a run that dropped the empty option would not fail
// merely for want of a file.
TEST(ArgumentValuesTest, AnEmptyValueIsAUsageErrorNamingTheOption) {
  ScopedTempCwd cwd;
  WriteFileBytes("message.txt", kMessage);
  WriteFileBytes("key", kKey + "\n");
  WriteFileBytes("address.dat", "\r\nbob\r\n" + kKey + "\r\n");
  // Taken after the three files are written and before the first run, so a run that made an
  // account or an output file would change it.
  const std::string listing = ListDirectory();
  // Options of a command point to that command's help; -C stands before the command and points to
  // the general help.
  const std::string encrypt = "Try 'quillnet-cli encrypt --help' for more information.\n";
  const std::string decrypt = "Try 'quillnet-cli decrypt --help' for more information.\n";
  const std::string main = "Try 'quillnet-cli --help' for more information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"encrypt", "--to", "", "message.txt"}, "--to needs a name, not an empty text.\n" + encrypt},
      {{"encrypt", "--to=", "message.txt"}, "--to needs a name, not an empty text.\n" + encrypt},
      {{"encrypt", "--key-file", "", "message.txt"},
       "--key-file needs a file name, not an empty text.\n" + encrypt},
      {{"decrypt", "--key-file=", "message.txt"},
       "--key-file needs a file name, not an empty text.\n" + decrypt},
      {{"decrypt", "--account", "", "message.txt"},
       "--account needs a name, not an empty text.\n" + decrypt},
      {{"decrypt", "--account=", "message.txt"},
       "--account needs a name, not an empty text.\n" + decrypt},
      {{"encrypt", kKey, "message.txt", "-o", ""},
       "-o/--output needs a file name, not an empty text.\n" + encrypt},
      {{"encrypt", kKey, "message.txt", "--output", ""},
       "-o/--output needs a file name, not an empty text.\n" + encrypt},
      {{"decrypt", "--output=", kKey, "message.txt"},
       "-o/--output needs a file name, not an empty text.\n" + decrypt},
      {{"-C", "", "create-account", "carol"},
       "-C/--directory needs a folder, not an empty text.\n" + main},
      {{"--directory", "", "create-account", "carol"},
       "-C/--directory needs a folder, not an empty text.\n" + main},
      {{"--directory=", "create-account", "carol"},
       "-C/--directory needs a folder, not an empty text.\n" + main},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Standard input holds a message too: a run that took it would print its scrambled form.
    const auto result =
        RunProcess(testing::CliPath(), c.args, {.input = "standard input", .timeout_seconds = 10});
    // A mistaken command line ends with 2; the other test expects 1 when the arguments are well
    // formed but the named file cannot be read.
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, "quillnet-cli: " + c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ListDirectory(), listing);
    // The listing holds only names, so a message overwritten in place would show up only here.
    EXPECT_EQ(ReadFileBytes("message.txt"), kMessage);
  }
}

// A shell command that writes what `command` prints to the named pipe "pipe" in the background,
// starting once the companion has opened it or before. The writer holds none of the test's pipes
// and gives up after a while, so that a companion that went away early leaves nothing waiting.
std::string Late(const std::string& command) {
  // Opening a named pipe for writing blocks until a reader opens it. The redirection therefore
  // stands inside the inner sh, where timeout limits the wait; in the outer shell it would block
  // before timeout had started. The command is put between single quotes, so it must hold none
  // itself.
  return "(sleep 0.3; timeout 10 sh -c '" + command + " > pipe') </dev/null >/dev/null 2>&1 & ";
}
// Here the sleep runs in the foreground, after the writer went to the background, so the writer
// has 0.3 seconds to reach its blocking open before the companion starts. In Late the sleep is
// part of the background job and delays the writer instead.
std::string Early(const std::string& command) {
  return "(timeout 10 sh -c '" + command + " > pipe') </dev/null >/dev/null 2>&1 & sleep 0.3; ";
}

// The cases run one after another in one directory. Most successful ones bring the same message
// and key by another route, so they expect the same scrambled text; the exceptions are the empty
// inputs and the decrypt case.
TEST(ArgumentValuesTest, MessagesAndKeysComeFromFilesPipesAndStandardInput) {
  // Each case is a bash command line: the shell makes the pipes, as a user's would. The companion
  // runs under a time limit there, so a companion that hangs fails the case.
  ScopedTempCwd cwd;
  WriteFileBytes("message.txt", kMessage);
  WriteFileBytes("-message.txt", kMessage);
  WriteFileBytes("key", kKey + "\n");
  WriteFileBytes("scrambled.txt", Scrambled(kMessage));
  // Must succeed before any case runs: without the pipe, a writer's redirection would create a
  // plain file of that name, and the case with the early writer could pass without testing a pipe.
  // The cases can share it because a pipe keeps no data once both ends are closed.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");
  MakeSocket("socket");
  const std::string usage = "\nTry 'quillnet-cli encrypt --help' for more information.\n";
  // In the case of the pipe that stays open, descriptor 3 reads from a process that prints the key
  // and then becomes sleep 30. A companion waiting for the end of the pipe would hit its 10 second
  // limit, so it has to stop at the end of the key line. The exec keeps the process number in $!,
  // so the kill reaches the sleep itself.
  struct Case {
    const char* what;
    std::string script;
    int exit_code;
    std::string out;  // with exit code 0, else the error
  } cases[] = {
      // The message.
      {"a named pipe whose writer comes after it is opened",
       Late("cat message.txt") + "quillnet encrypt " + kKey + " pipe", 0, Scrambled(kMessage)},
      {"a named pipe whose writer waits for it",
       Early("cat message.txt") + "quillnet encrypt " + kKey + " pipe", 0, Scrambled(kMessage)},
      {"a named pipe whose writer writes nothing", Late(":") + "quillnet encrypt " + kKey + " pipe",
       0, ""},
      {"/dev/stdin", "cat message.txt | quillnet encrypt " + kKey + " /dev/stdin", 0,
       Scrambled(kMessage)},
      {"/dev/stdin from a file", "quillnet encrypt " + kKey + " /dev/stdin < message.txt", 0,
       Scrambled(kMessage)},
      {"/dev/stdin of an empty pipe already closed",
       "true | { sleep 0.3; quillnet encrypt " + kKey + " /dev/stdin; }", 0, ""},
      {"-", "cat message.txt | quillnet encrypt " + kKey + " -", 0, Scrambled(kMessage)},
      {"process substitution", "quillnet encrypt " + kKey + " <(cat message.txt)", 0,
       Scrambled(kMessage)},
      {"/dev/fd/N", "quillnet encrypt " + kKey + " /dev/fd/3 3< message.txt", 0,
       Scrambled(kMessage)},
      {"-- before the file", "quillnet decrypt " + kKey + " -- scrambled.txt", 0, kMessage},
      {"-- before a file starting with -", "quillnet encrypt " + kKey + " -- -message.txt", 0,
       Scrambled(kMessage)},
      {"-- after --key-file", "quillnet encrypt --key-file key -- -message.txt", 0,
       Scrambled(kMessage)},
      // The key file.
      {"a key from a named pipe", Late("cat key") + "quillnet encrypt --key-file pipe message.txt",
       0, Scrambled(kMessage)},
      {"a key from process substitution", "quillnet encrypt --key-file <(cat key) message.txt", 0,
       Scrambled(kMessage)},
      {"a key from -", "cat key | quillnet encrypt --key-file - message.txt", 0,
       Scrambled(kMessage)},
      {"a key from /dev/stdin", "cat key | quillnet encrypt --key-file /dev/stdin message.txt", 0,
       Scrambled(kMessage)},
      {"a key on a pipe that stays open after its line",
       "exec 3< <(cat key; exec sleep 30 2>/dev/null); writer=$!; quillnet encrypt --key-file "
       "/dev/fd/3 message.txt; status=$?; kill $writer; exit $status",
       0, Scrambled(kMessage)},
      // Standard input gives one of them only.
      {"the key and the message from -", "cat key message.txt | quillnet encrypt --key-file - -", 2,
       "quillnet-cli: standard input cannot give both the key and the message." + usage},
      {"the key from - and the message from standard input",
       "cat key message.txt | quillnet encrypt --key-file -", 2,
       "quillnet-cli: standard input cannot give both the key and the message." + usage},
      {"the key from /dev/stdin and the message from -",
       "cat key message.txt | quillnet encrypt --key-file /dev/stdin -", 2,
       "quillnet-cli: standard input cannot give both the key and the message." + usage},
      // What is not read.
      {"a folder", "quillnet encrypt " + kKey + " folder", 1,
       "quillnet-cli: folder is a folder, not a file.\n"},
      {"a device", "quillnet encrypt " + kKey + " /dev/zero", 1,
       "quillnet-cli: /dev/zero is a device, not a file.\n"},
      {"a socket", "quillnet encrypt " + kKey + " socket", 1,
       "quillnet-cli: socket is a socket, not a file.\n"},
      {"a key from a socket", "quillnet encrypt --key-file socket message.txt", 1,
       "quillnet-cli: socket is a socket, not a file.\n"},
      {"a key from a device", "quillnet encrypt --key-file /dev/zero message.txt", 1,
       "quillnet-cli: /dev/zero is a device, not a file.\n"},
      {"a descriptor not open", "quillnet encrypt " + kKey + " /dev/fd/7", 1,
       "quillnet-cli: /dev/fd/7: The file is not open.\n"},
      {"standard output", "quillnet encrypt " + kKey + " /dev/stdout | cat", 1,
       "quillnet-cli: /dev/stdout is not open for reading.\n"},
      {"a folder as standard input", "quillnet encrypt " + kKey + " - < folder", 1,
       "quillnet-cli: Standard input is a folder, not a file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The word bash after the script becomes $0 and the program's path $1. Without pipefail, the
    // case piped into cat would report cat's 0 instead of the companion's 1. The inner limit of 10
    // seconds ends a hanging companion with code 124, before the outer 20 seconds run out for the
    // whole shell.
    const auto result = RunProcess(
        "/bin/bash",
        {"-c", "set -o pipefail; cli=$1; quillnet() { timeout 10 \"$cli\" \"$@\"; }; " + c.script,
         "bash", testing::CliPath()},
        {.timeout_seconds = 20});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, c.out);
    } else {
      EXPECT_EQ(result.err, c.out);
      EXPECT_EQ(result.out, "");
    }
  }
  // Checked once after all the cases: the pipe and the socket are still there, and no run left a
  // file of its own.
  EXPECT_EQ(ListDirectory(), "-message.txt folder key message.txt pipe scrambled.txt socket");
}

}  // namespace
}  // namespace quillnet
