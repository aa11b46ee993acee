// The companion killed outright at random moments of many updates: the address book and the
// account file are afterwards always whole, the old ones or the new ones.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "core/account_file.h"
#include "core/stale_copies.h"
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

// How long one run of the command takes here, in microseconds: the kills are spread over it.
long TypicalRunMicros(const std::vector<std::string>& args) {
  long slowest = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = SpawnCli(args);
    if (pid < 0) return 0;
    WaitFor(pid);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    slowest = std::max<long>(slowest, took.count());
  }
  return slowest;
}

struct KillOutcome {
  int old_kept = 0;
  int new_whole = 0;
};

// Starts the command, kills it after a random delay within its usual run time, and waits.
// Returns true when the kill reached it before it ended by itself.
bool RunAndKill(const std::vector<std::string>& args, std::mt19937& random, long typical_us) {
  std::uniform_int_distribution<long> delay(0, typical_us + typical_us / 4);
  const pid_t pid = SpawnCli(args);
  if (pid < 0) return false;
  ::usleep(static_cast<useconds_t>(delay(random)));
  ::kill(pid, SIGKILL);
  const int status = WaitFor(pid);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KillTest, BookIsAlwaysTheOldOrTheNewOne) {
  ScopedTempCwd cwd;
  // A book of some size, so that the copy takes a while and kills land inside it.
  std::string book;
  for (int i = 0; book.size() < 256 * 1024; ++i)
    book += EntryBytes("seed" + std::to_string(i), kKey);
  WriteFileBytes("address.dat", book);
  const long typical_us = TypicalRunMicros({"add-entry", "calibration", kKey});
  ASSERT_GT(typical_us, 0);
  book = ReadFileBytes("address.dat");
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));

  constexpr int kRuns = 120;
  KillOutcome outcome;
  int killed = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string name = "k" + std::to_string(run);
    killed += RunAndKill({"add-entry", name, kKey}, random, typical_us);
    const std::string after = ReadFileBytes("address.dat");
    if (after == book) {
      ++outcome.old_kept;
    } else {
      ASSERT_EQ(after, book + EntryBytes(name, kKey)) << "run " << run << " left a torn book";
      ++outcome.new_whole;
      book = after;
    }
    // A kill cannot clean up, so a copy may stay behind, under its own name or, killed in the
    // instant it takes the book's place, under its second name; nothing else may appear.
    for (const auto& left : Names()) {
      ASSERT_TRUE(left == "address.dat" || left == "address.bkp" ||
                  (IsCopyName(left) && left.starts_with(kRenameCopyPrefix)))
          << left;
    }
  }
  // The lock of a killed update goes with it: the next update goes through.
  const auto last = testing::RunCli({"add-entry", "last", kKey});
  ASSERT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(ReadFileBytes("address.dat"), book + EntryBytes("last", kKey));
  EXPECT_TRUE(ParseBook(ReadFileBytes("address.dat")).has_value());

  std::printf(
      "[figures] kill (book): %d runs, %d killed before their end; old book kept %d "
      "times, new book whole %d times\n",
      kRuns, killed, outcome.old_kept, outcome.new_whole);
}

TEST(KillTest, AccountFileIsAlwaysTheOldOrTheNewOne) {
  ScopedTempCwd cwd;
  WriteFileBytes("ALICE", EncodeAccountFile(kKey));
  const long typical_us = TypicalRunMicros({"create-account", "alice"});
  ASSERT_GT(typical_us, 0);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));

  constexpr int kRuns = 60;
  KillOutcome outcome;
  int killed = 0;
  std::string previous = ReadFileBytes("ALICE");
  for (int run = 0; run < kRuns; ++run) {
    killed += RunAndKill({"create-account", "alice"}, random, typical_us);
    const std::string after = ReadFileBytes("ALICE");
    ASSERT_EQ(after.size(), kAccountFileSize) << "run " << run;
    std::string key;
    ASSERT_NO_THROW(key = DecodeAccountFile("ALICE", after)) << "run " << run;
    (after == previous ? outcome.old_kept : outcome.new_whole)++;
    previous = after;
    for (const auto& left : Names()) {
      ASSERT_TRUE(left == "ALICE" || left.rfind(".quillnet-account-", 0) == 0) << left;
    }
  }
  std::printf(
      "[figures] kill (account): %d runs, %d killed before their end; old file kept %d "
      "times, new file whole %d times\n",
      kRuns, killed, outcome.old_kept, outcome.new_whole);
}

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
