// The companion killed outright (SIGKILL) at seeded moments in the middle of many updates: the
// address book and the account file are afterwards always whole, the old ones or the new ones,
// and nothing but a copy of the killed run is left beside them.
//
// A kill counts only when it is proven to have landed in the middle of an update: the child was
// seen holding its copy open (it had begun writing the new file and had not yet put it in place)
// before the signal went, and it died of the signal instead of ending by itself. The moments come
// from one seed, printed, and taken from QUILLNET_KILL_SEED when set, so a failing run can be
// repeated with the same draws.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files/account_file.h"
#include "core/files/stale_copies.h"
#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::EntryBytes;
using testing::ParseBook;
using testing::ReadFileBytes;
using testing::ScopedTempCwd;
using testing::SpawnCli;
using testing::WaitFor;
using testing::WriteFileBytes;

const std::string kKey = "10110011100011110000111111100001";

std::set<std::string> Names() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::uint32_t KillSeed() {
  const char* text = std::getenv("QUILLNET_KILL_SEED");
  if (text != nullptr && *text != '\0') return static_cast<std::uint32_t>(std::stoul(text));
  return 20261214;
}

// Whether the process holds open a file of the current directory whose name `is_copy` accepts: a
// run writing its copy holds it open from its creation until the copy has taken the target's
// place.
bool HoldsCopyOpen(pid_t pid, const std::function<bool(std::string_view)>& is_copy) {
  const std::string here = std::filesystem::current_path().string() + "/";
  std::error_code error;
  std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", error);
  if (error) return false;
  for (const auto& fd : fds) {
    const auto target = std::filesystem::read_symlink(fd.path(), error);
    if (error) continue;
    const std::string path = target.string();
    if (path.starts_with(here) && is_copy(std::string_view(path).substr(here.size()))) return true;
  }
  return false;
}

// How a run that was started went.
struct WatchedRun {
  bool copy_seen = false;   // the child was seen holding its copy open
  int status = 0;           // its wait status
  long copy_to_end_us = 0;  // from the copy seen to the child's end (calibration runs only)

  bool KilledMidRun() const {
    return copy_seen && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

// Starts the command and watches it until it holds its copy open; then, when `delay_us` is set,
// waits that long and kills it, else lets it end by itself.
WatchedRun StartAndWatch(const std::vector<std::string>& args,
                         const std::function<bool(std::string_view)>& is_copy, long delay_us = -1) {
  WatchedRun run;
  const pid_t pid = SpawnCli(args);
  if (pid < 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (HoldsCopyOpen(pid, is_copy)) {
      run.copy_seen = true;
      break;
    }
  }
  if (!run.copy_seen) {  // it ended before it was seen writing
    run.status = status;
    return run;
  }
  const auto seen = std::chrono::steady_clock::now();
  if (delay_us >= 0) {
    if (delay_us > 0) ::usleep(static_cast<useconds_t>(delay_us));
    ::kill(pid, SIGKILL);
  }
  run.status = WaitFor(pid);
  run.copy_to_end_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - seen)
          .count();
  return run;
}

// One kind of update killed again and again.
struct KillCase {
  const char* name;
  int kills;           // kills that must land mid-run
  std::string target;  // the file the command replaces
  std::function<void()> prepare;
  std::function<std::vector<std::string>(int run)> command;
  // The names the command writes its copy under, held open while it writes.
  std::function<bool(std::string_view)> is_copy;
  // The names that may be in the folder after a kill: the target and what a kill cannot clean up.
  std::function<bool(const std::string&)> may_stay;
  // Fails the test unless `after` is `before` or the whole file run `run` makes of it.
  std::function<void(const std::string& before, const std::string& after, int run)> check_whole;
};

std::string BookName(int run) { return "k" + std::to_string(run); }

bool IsBookCopy(std::string_view name) { return name == "address.bkp"; }
bool IsAccountCopy(std::string_view name) {
  return IsCopyName(name) && name.starts_with(kAccountCopyPrefix);
}

const KillCase kKillCases[] = {
    {
        .name = "book",
        .kills = 120,
        .target = "address.dat",
        // A book of some size, so that writing its copy takes a while.
        .prepare =
            [] {
              std::string book;
              for (int i = 0; book.size() < 1024 * 1024; ++i)
                book += EntryBytes("seed" + std::to_string(i), kKey);
              WriteFileBytes("address.dat", book);
            },
        .command =
            [](int run) {
              return std::vector<std::string>{"add-entry", BookName(run), kKey};
            },
        .is_copy = IsBookCopy,
        // A copy may stay under its own name or, killed in the instant it takes the book's place,
        // under its second name.
        .may_stay =
            [](const std::string& name) {
              return name == "address.dat" || name == "address.bkp" ||
                     (IsCopyName(name) && name.starts_with(kRenameCopyPrefix));
            },
        .check_whole =
            [](const std::string& before, const std::string& after, int run) {
              if (after != before) {
                ASSERT_EQ(after, before + EntryBytes(BookName(run), kKey)) << "a torn book";
              }
              EXPECT_TRUE(ParseBook(after).has_value());
            },
    },
    {
        .name = "account",
        .kills = 60,
        .target = "ALICE",
        .prepare = [] { WriteFileBytes("ALICE", EncodeAccountFile(kKey)); },
        .command =
            [](int) {
              return std::vector<std::string>{"create-account", "alice"};
            },
        .is_copy = IsAccountCopy,
        .may_stay = [](const std::string& name) { return name == "ALICE" || IsAccountCopy(name); },
        .check_whole =
            [](const std::string&, const std::string& after, int) {
              ASSERT_EQ(after.size(), kAccountFileSize);
              EXPECT_NO_THROW(DecodeAccountFile("ALICE", after));
            },
    },
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KillMidRunTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillMidRunTest, FileIsAlwaysTheOldOrTheNewOneAfterAKillMidRun) {
  const KillCase& c = GetParam();
  ScopedTempCwd cwd;
  c.prepare();
  const std::uint32_t seed = KillSeed();
  std::printf("[kill %s] seed %u (QUILLNET_KILL_SEED=%u repeats the draws)\n", c.name, seed, seed);
  SCOPED_TRACE("QUILLNET_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  // How long the command goes on once its copy is seen: the kills are spread over the first three
  // quarters of that time, so that few runs end before theirs on a busy machine too. A run that
  // does is not counted; the bound on the attempts only keeps a machine where none lands from
  // going on for ever.
  long window_us = -1;
  for (int i = 0; i < 3; ++i) {
    const WatchedRun run = StartAndWatch(c.command(-1 - i), c.is_copy);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "an update left to run failed";
    if (run.copy_seen) {
      window_us = window_us < 0 ? run.copy_to_end_us : std::min(window_us, run.copy_to_end_us);
    }
  }
  ASSERT_GE(window_us, 0) << "the command was never seen writing its copy";
  std::uniform_int_distribution<long> delay(0, window_us * 3 / 4);

  std::string before = ReadFileBytes(c.target);
  int killed = 0, attempts = 0, ended_first = 0, old_kept = 0, new_whole = 0;
  for (int run = 0; killed < c.kills; ++run) {
    ASSERT_LT(attempts, 8 * c.kills)
        << "only " << killed << " of " << attempts << " kills landed in the middle of an update";
    ++attempts;
    SCOPED_TRACE("run " + std::to_string(run));
    const WatchedRun result = StartAndWatch(c.command(run), c.is_copy, delay(random));
    const std::string after = ReadFileBytes(c.target);
    if (result.KilledMidRun()) {
      ++killed;
    } else {
      // Not counted: the run ended before its kill, and then it went through.
      ++ended_first;
      ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
      EXPECT_NE(after, before);
    }
    ASSERT_NO_FATAL_FAILURE(c.check_whole(before, after, run));
    (after == before ? old_kept : new_whole)++;
    before = after;
    for (const auto& left : Names()) ASSERT_TRUE(c.may_stay(left)) << left;
  }
  // Neither a lock nor a copy of a killed update stops the next one.
  const auto last = testing::RunCli(c.command(1 << 20));
  ASSERT_EQ(last.exit_code, 0) << last.err;
  const std::string after = ReadFileBytes(c.target);
  EXPECT_NE(after, before);
  c.check_whole(before, after, 1 << 20);

  std::printf(
      "[figures] kill (%s): %d kills in the middle of an update (%d runs ended before theirs); "
      "old file kept %d times, new file whole %d times\n",
      c.name, killed, ended_first, old_kept, new_whole);
}

INSTANTIATE_TEST_SUITE_P(Updates, KillMidRunTest, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C or a plain kill in the middle of an update: the companion removes its copy on the way
// out, and the book stays the old one.
TEST(KillTest, InterruptedUpdateLeavesNoCopy) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ScopedTempCwd cwd;
    // A big book, so that the copy is still being written when the signal arrives.
    const std::string head = EntryBytes("ann", kKey);
    WriteFileBytes("address.dat", head);
    std::filesystem::resize_file("address.dat", 96 << 20);
    const pid_t pid = SpawnCli({"add-entry", "bob", kKey});
    ASSERT_GT(pid, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists("address.bkp") && std::chrono::steady_clock::now() < give_up) {
      ::usleep(100);
    }
    ::kill(pid, signal);
    const int status = WaitFor(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the update ended before the signal came";
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Names(), std::set<std::string>{"address.dat"});
    EXPECT_EQ(std::filesystem::file_size("address.dat"), 96u << 20);
    EXPECT_EQ(ReadFileBytes("address.dat").substr(0, head.size()), head);
  }
}

}  // namespace
}  // namespace quillnet
