// Signals that end the companion, or that whoever started it chose to ignore, and the copies that
// a run killed outright leaves behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files/account_file.h"
#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempCwd;
using testing::WaitFor;
using testing::WriteFileBytes;

const std::string kKey = "10110011100011110000111111100001";
const std::string kMessage = "Meet me at the caf\u00E9 at eight.\n";

std::set<std::string> Names(const std::filesystem::path& dir = ".") {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool HoldsOutputCopy(const std::filesystem::path& dir) {
  for (const auto& name : Names(dir)) {
    if (name.rfind(".quillnet-output-", 0) == 0) return true;
  }
  return false;
}

// The companion started with standard input a pipe the test writes, `ignored` set to be ignored
// as nohup or trap '' would set it.
struct Started {
  pid_t pid = -1;
  int input = -1;
};

Started StartCli(const std::vector<std::string>& args, std::optional<int> ignored) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const std::string program = testing::CliPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (ignored) ::signal(*ignored, SIG_IGN);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(pipe_fds[0], 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[0]);
  return {pid, pipe_fds[1]};
}

// A signal reaches the companion while its output's copy is open: an ignored one changes
// nothing, any other ends it with the copy removed, however long the copy's path.
TEST(SignalTest, IgnoredSignalsStayIgnoredAndOthersLeaveNoCopy) {
  struct Case {
    const char* what;
    int signal;
    bool ignored;
    bool long_path;
  } cases[] = {
      {"SIGHUP ignored, as under nohup", SIGHUP, true, false},
      {"SIGINT ignored, as under trap '' INT", SIGINT, true, false},
      {"SIGTERM ignored", SIGTERM, true, false},
      {"SIGHUP", SIGHUP, false, false},
      {"SIGTERM with an output path of more than 300 bytes", SIGTERM, false, true},
      {"SIGINT with an output path of more than 300 bytes", SIGINT, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempCwd cwd;
    std::filesystem::path folder = ".";
    if (c.long_path) {
      folder = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(70, 'c');
      std::filesystem::create_directories(folder);
    }
    const std::string target = (folder / "out.scr").string();
    ASSERT_GT(target.size(), c.long_path ? 300u : 0u);
    const Started cli = StartCli({"encrypt", kKey, "-o", target},
                                 c.ignored ? std::optional<int>(c.signal) : std::nullopt);
    ASSERT_GT(cli.pid, 0);
    // The copy is made before the input is read, so the run waits for its input with the copy open.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!HoldsOutputCopy(folder) && std::chrono::steady_clock::now() < give_up) ::usleep(100);
    ASSERT_TRUE(HoldsOutputCopy(folder));
    ::kill(cli.pid, c.signal);
    ASSERT_EQ(::write(cli.input, kMessage.data(), kMessage.size()),
              static_cast<ssize_t>(kMessage.size()));
    ::close(cli.input);
    const int status = WaitFor(cli.pid);
    if (c.ignored) {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(ReadFileBytes(target),
                BytesToDisplay(EncryptText(DisplayToBytes(kMessage), KeyBits(kKey))));
      EXPECT_EQ(Names(folder), std::set<std::string>{"out.scr"});
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
      EXPECT_EQ(Names(folder), std::set<std::string>{}) << "a copy was left behind";
    }
  }
}

// Sets a file's times, a link's own, that many seconds back.
void AgeBy(const std::string& name, int seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
}

// The copies of runs killed outright are removed by the next run that makes a copy in their
// folder; nothing else is, however much it looks like one.
TEST(SignalTest, StaleCopiesOfKilledRunsAreRemovedAndNothingElse) {
  const passwd* nobody = ::getpwnam("nobody");
  const bool can_give_away = ::geteuid() == 0 && nobody != nullptr;
  struct Run {
    const char* what;
    std::vector<std::string> args;
    std::string made;  // the file the run makes
  } runs[] = {
      {"encrypt -o", {"encrypt", kKey, "message.txt", "-o", "out.scr"}, "out.scr"},
      {"create-account", {"create-account", "alice"}, "ALICE"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    ScopedTempCwd cwd;
    WriteFileBytes("message.txt", kMessage);
    WriteFileBytes("victim.txt", "kept");
    std::set<std::string> kept = {"message.txt", "victim.txt", run.made};
    auto plant = [&](const std::string& name, bool stays, int age = 120) {
      if (!std::filesystem::exists(std::filesystem::symlink_status(name))) {
        WriteFileBytes(name, "left by a killed run");
      }
      AgeBy(name, age);
      if (stays) kept.insert(name);
    };
    plant(".quillnet-output-Ab3dE9", false);
    plant(".quillnet-account-zZ09aQ", false);
    plant(".quillnet-output-fresh1", true, 5);
    plant(".quillnet-output-Ab3dE", true);    // five letters
    plant(".quillnet-output-Ab3dE9x", true);  // seven
    plant(".quillnet-output-Ab-dE9", true);   // not a letter or digit
    plant("x.quillnet-output-Ab3dE9", true);  // another prefix
    plant(".quillnet-outputs-Ab3dE9", true);
    plant(".quillnet-copy-Ab3dE9", true);
    std::filesystem::create_symlink("victim.txt", ".quillnet-output-link01");
    plant(".quillnet-output-link01", true);
    std::filesystem::create_directory(".quillnet-output-fold01");
    plant(".quillnet-output-fold01", true);
    ASSERT_EQ(::mkfifo(".quillnet-output-pipe01", 0600), 0);
    plant(".quillnet-output-pipe01", true);
    // A run still writing its copy, however long ago it last wrote, holds its lock.
    plant(".quillnet-output-busy01", true);
    const int busy = ::open(".quillnet-output-busy01", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    if (can_give_away) {
      WriteFileBytes(".quillnet-output-their1", "another user's");
      ASSERT_EQ(::chown(".quillnet-output-their1", nobody->pw_uid, nobody->pw_gid), 0);
      plant(".quillnet-output-their1", true);
    }
    const auto result = testing::RunCli(run.args);
    ::close(busy);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(Names(), kept);
    EXPECT_EQ(ReadFileBytes("victim.txt"), "kept");
    EXPECT_TRUE(
        std::filesystem::is_symlink(std::filesystem::symlink_status(".quillnet-output-link01")));
  }
  if (!can_give_away) {
    std::printf("a copy owned by another user was not tried: that needs root and a user nobody\n");
  }
}

}  // namespace
}  // namespace quillnet
