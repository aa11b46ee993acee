// What -o names, treated as the shell treats the target of a redirection: descriptors and
// special files are written to as they stand, a regular file is replaced in its own folder, and
// a link as the last name is never written through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillnet {
namespace {

using testing::ListDirectory;
using testing::ProcessOptions;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

const std::string kKey = "10110011100011110000111111100001";
const std::string kMessage = "Dear Zo\u00EB, the caf\u00E9 at eight.\n";

std::string Scrambled(const std::string& utf8) {
  return BytesToDisplay(EncryptText(DisplayToBytes(utf8), KeyBits(kKey)));
}

// The companion's encrypt of message.txt with -o TARGET, as a shell command line.
std::string Encrypt(const std::string& target) {
  return "'" + testing::CliPath() + "' encrypt " + kKey + " message.txt -o '" + target + "'";
}

testing::ProcessResult RunShell(const std::string& script, const ProcessOptions& options = {}) {
  ProcessOptions timed = options;
  timed.timeout_seconds = 10;  // a target that blocks shows as a time-out, not a hung suite
  return RunProcess("/bin/sh", {"-c", script}, timed);
}

bool IsLink(const std::string& path) {
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

// A folder path of more than 300 bytes under the current folder, made.
std::string LongFolder() {
  const std::string folder =
      std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(70, 'c');
  std::filesystem::create_directories(folder);
  return folder;
}

std::optional<passwd> Nobody() {
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

TEST(OutputTargetsTest, EachTargetIsWrittenAsTheShellWouldAndNoLinkIsFollowed) {
  const std::string scrambled = Scrambled(kMessage);
  const std::string long_folder =
      std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(70, 'c');
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string script;
    int exit_code;
    std::string err;
    std::vector<std::pair<std::string, std::string>> files;  // name and the bytes it must hold
    std::vector<std::string> links = {};                     // names that must still be links
  } cases[] = {
      {"/dev/stdout appended to a file keeps its earlier lines",
       [] { WriteFileBytes("log.txt", "line 1\n"); },
       Encrypt("/dev/stdout") + " >> log.txt",
       0,
       "",
       {{"log.txt", "line 1\n" + scrambled}}},
      {"/dev/stdout inside a group keeps what the group writes before and after",
       [] {},
       "{ echo header; " + Encrypt("/dev/stdout") + "; echo footer; } > report.txt",
       0,
       "",
       {{"report.txt", "header\n" + scrambled + "footer\n"}}},
      {"/dev/stderr appended to a file",
       [] { WriteFileBytes("log.txt", "line 1\n"); },
       Encrypt("/dev/stderr") + " 2>> log.txt",
       0,
       "",
       {{"log.txt", "line 1\n" + scrambled}}},
      {"/dev/fd/3 appended to a file",
       [] { WriteFileBytes("log.txt", "line 1\n"); },
       Encrypt("/dev/fd/3") + " 3>> log.txt",
       0,
       "",
       {{"log.txt", "line 1\n" + scrambled}}},
      {"/proc/self/fd/3 appended to a file",
       [] { WriteFileBytes("log.txt", "line 1\n"); },
       Encrypt("/proc/self/fd/3") + " 3>> log.txt",
       0,
       "",
       {{"log.txt", "line 1\n" + scrambled}}},
      {"an empty name",
       [] {},
       Encrypt(""),
       2,
       "quillnet-cli: -o/--output needs a file name, not an empty text.\nTry 'quillnet-cli encrypt "
       "--help' for more "
       "information.\n",
       {}},
      {"a descriptor that is not open",
       [] {},
       Encrypt("/dev/fd/7"),
       1,
       "quillnet-cli: /dev/fd/7 is descriptor 7, which is not open.\n",
       {}},
      {"/dev/stdout that is the input file",
       [] {},
       Encrypt("/dev/stdout") + " >> message.txt",
       1,
       "quillnet-cli: /dev/stdout is the input file; write the output to another file.\n",
       {}},
      {"/dev/null", [] {}, Encrypt("/dev/null"), 0, "", {}},
      {"a named pipe that nothing reads from",
       [] { ::mkfifo("pipe", 0600); },
       Encrypt("pipe"),
       1,
       "quillnet-cli: pipe is a named pipe that nothing reads from.\n",
       {}},
      {"a link to a file as the last name",
       [] {
         WriteFileBytes("notes.txt", "my notes");
         std::filesystem::create_symlink("notes.txt", "out.scr");
       },
       Encrypt("out.scr"),
       1,
       "quillnet-cli: out.scr is a symbolic link, which -o does not write through; name the file "
       "it leads to.\n",
       {{"notes.txt", "my notes"}},
       {"out.scr"}},
      {"a link that leads nowhere as the last name",
       [] { std::filesystem::create_symlink("created.txt", "out.scr"); },
       Encrypt("out.scr"),
       1,
       "quillnet-cli: out.scr is a symbolic link, which -o does not write through; name the file "
       "it leads to.\n",
       {},
       {"out.scr"}},
      {"a link in the folder part is followed as the kernel follows it",
       [] {
         std::filesystem::create_directory("real");
         std::filesystem::create_directory_symlink("real", "via");
       },
       Encrypt("via/out.scr"),
       0,
       "",
       {{"real/out.scr", scrambled}},
       {"via"}},
      {"a path of more than 300 bytes",
       [] { LongFolder(); },
       Encrypt(long_folder + "/out.scr"),
       0,
       "",
       {{long_folder + "/out.scr", scrambled}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    WriteFileBytes("message.txt", kMessage);
    c.setup();
    const auto result = RunShell(c.script);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadFileBytes("message.txt"), kMessage);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadFileBytes(name), bytes) << name;
    for (const auto& name : c.links) EXPECT_TRUE(IsLink(name)) << name;
    EXPECT_FALSE(std::filesystem::exists("created.txt"));
    // No copy of the output stays behind, wherever the output went.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().rfind(".quillnet-", 0), std::string::npos)
          << entry.path();
    }
  }
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode)) << "/dev/null was replaced";
}

TEST(OutputTargetsTest, ANamedPipeWithAReaderGetsTheResult) {
  ScopedTempCwd cwd;
  WriteFileBytes("message.txt", kMessage);
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The result is smaller than the pipe's buffer: the run ends without the reader reading.
  const auto result = RunShell(Encrypt("pipe"));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::string got(4096, '\0');
  const ssize_t size = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GE(size, 0);
  got.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(got, Scrambled(kMessage));
  EXPECT_EQ(ListDirectory(), "message.txt pipe");
}

// Another user plants the output's name in a shared folder with the sticky bit, such as /tmp, as
// a link to a file of the user who runs the command.
TEST(OutputTargetsTest, ALinkPlantedByAnotherUserInASharedFolderIsNotWrittenThrough) {
  const std::optional<passwd> nobody = Nobody();
  if (::geteuid() != 0 || !nobody) {
    GTEST_SKIP() << "needs root and a user 'nobody' to plant a link owned by another user";
  }
  ScopedTempCwd cwd;
  WriteFileBytes("message.txt", kMessage);
  WriteFileBytes("notes.txt", "my notes");
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chmod("shared", 01777), 0);
  std::filesystem::create_symlink("../notes.txt", "shared/out.scr");
  ASSERT_EQ(::lchown("shared/out.scr", nobody->pw_uid, nobody->pw_gid), 0);
  const auto result = RunShell(Encrypt("shared/out.scr"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "quillnet-cli: shared/out.scr is a symbolic link, which -o does not write through; "
            "name the file it leads to.\n");
  EXPECT_EQ(ReadFileBytes("notes.txt"), "my notes");
  EXPECT_TRUE(IsLink("shared/out.scr"));
  EXPECT_EQ(ListDirectory("shared"), "out.scr");
}

// Who owns a replaced file: its owner and group stay, or the file is left as it is.
TEST(OutputTargetsTest, AReplacedFileKeepsItsOwnerOrIsLeftAsItIs) {
  const std::optional<passwd> nobody = Nobody();
  if (::geteuid() != 0 || !nobody) {
    GTEST_SKIP() << "needs root and a user 'nobody' to own the file of another user";
  }
  ScopedTempCwd cwd;
  ASSERT_EQ(::chmod(".", 0755), 0);  // for nobody to reach its folder
  WriteFileBytes("message.txt", kMessage);
  std::filesystem::create_directory("folder");
  ASSERT_EQ(::chmod("folder", 0777), 0);

  // Root replaces a file of nobody's: it stays nobody's, with its permissions.
  WriteFileBytes("folder/theirs.scr", "their old result");
  ASSERT_EQ(::chown("folder/theirs.scr", nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod("folder/theirs.scr", 0600), 0);
  const auto as_root = RunShell(Encrypt("folder/theirs.scr"));
  EXPECT_EQ(as_root.exit_code, 0) << as_root.err;
  EXPECT_EQ(ReadFileBytes("folder/theirs.scr"), Scrambled(kMessage));
  struct stat st {};
  ASSERT_EQ(::stat("folder/theirs.scr", &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_gid, nobody->pw_gid);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Nobody may write root's file, but a new file of nobody's cannot become root's: the file is
  // left as it is.
  WriteFileBytes("folder/roots.scr", "root's old result");
  ASSERT_EQ(::chmod("folder/roots.scr", 0666), 0);
  const auto as_nobody = RunShell(Encrypt("folder/roots.scr"),
                                  {.run_as_uid = nobody->pw_uid, .run_as_gid = nobody->pw_gid});
  EXPECT_EQ(as_nobody.exit_code, 1);
  EXPECT_EQ(as_nobody.err,
            "quillnet-cli: folder/roots.scr belongs to user 0 and group 0, which a new file made "
            "by this user cannot keep; it was left as it is.\n");
  EXPECT_EQ(ReadFileBytes("folder/roots.scr"), "root's old result");
  ASSERT_EQ(::stat("folder/roots.scr", &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(ListDirectory("folder"), "roots.scr theirs.scr");
}

// A file the user may write in a folder where they may not make a new file is written in place,
// as the shell's > would, with a note of what that risks.
TEST(OutputTargetsTest, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  ScopedTempCwd cwd;
  ProcessOptions options;
  if (::geteuid() == 0) {
    // Folder permissions do not hold for root: the command runs as nobody.
    const std::optional<passwd> nobody = Nobody();
    if (!nobody) GTEST_SKIP() << "running as root without a user 'nobody' to run the command as";
    options.run_as_uid = nobody->pw_uid;
    options.run_as_gid = nobody->pw_gid;
    ASSERT_EQ(::chmod(".", 0755), 0);
  }
  WriteFileBytes("message.txt", kMessage);
  std::filesystem::create_directory("closed");
  WriteFileBytes("closed/out.scr", "an older and longer result than the new one will be");
  ASSERT_EQ(::chmod("closed/out.scr", 0666), 0);
  ASSERT_EQ(::chmod("closed", 0555), 0);
  const auto result = RunShell(Encrypt("closed/out.scr"), options);
  ::chmod("closed", 0755);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "quillnet-cli: note: no new file can be made beside closed/out.scr (File access "
            "denied.), so it is written in place: a run that fails leaves it partly written.\n");
  EXPECT_EQ(ReadFileBytes("closed/out.scr"), Scrambled(kMessage));
  EXPECT_EQ(ListDirectory("closed"), "out.scr");
}

}  // namespace
}  // namespace quillnet
