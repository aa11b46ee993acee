// Several copies of the companion updating one address book at the same moment, with another
// copy showing the book meanwhile.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::BookEntry;
using testing::ListDirectory;
using testing::ParseBook;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

constexpr int kWriters = 4;
constexpr int kEntriesEach = 100;

std::string WriterName(int writer) { return "writer" + std::to_string(writer); }

std::string EntryKey(int writer, int index) {
  char key[32];
  std::snprintf(key, sizeof key, "%d-%03d", writer, index);
  return key;
}

// Checks that every writer's entries in a book are its first entries in the order it added
// them; returns how many of each the book holds, or an explanation of what is wrong.
std::string CheckWritersOrder(const std::vector<BookEntry>& entries, std::vector<int>& counts) {
  counts.assign(kWriters, 0);
  for (const auto& entry : entries) {
    int writer = -1;
    for (int w = 0; w < kWriters; ++w) {
      if (entry.name == WriterName(w)) writer = w;
    }
    if (writer < 0) return "an entry of nobody: " + entry.name;
    if (entry.key != EntryKey(writer, counts[writer])) {
      return "writer " + std::to_string(writer) + " entry " + entry.key + " where " +
             EntryKey(writer, counts[writer]) + " was due";
    }
    ++counts[writer];
  }
  return {};
}

// A writer process: waits for the start signal, then adds its entries one command at a time.
[[noreturn]] void RunWriter(int writer, int start_pipe) {
  char signal;
  while (::read(start_pipe, &signal, 1) < 0 && errno == EINTR) {
  }
  for (int i = 0; i < kEntriesEach; ++i) {
    const auto result = RunCli({"add-entry", WriterName(writer), EntryKey(writer, i)});
    if (result.exit_code != 0) {
      std::fprintf(stderr, "writer %d entry %d: exit %d: %s\n", writer, i, result.exit_code,
                   result.err.c_str());
      ::_exit(1);
    }
  }
  ::_exit(0);
}

TEST(ConcurrencyTest, FourWritersLoseNoEntryAndReadersOnlySeeWholeBooks) {
  ScopedTempCwd cwd;
  WriteFileBytes("address.dat", "");

  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      RunWriter(w, start[0]);
    }
    writers.push_back(pid);
  }
  // Closing the pipe lets all writers go at once.
  ::close(start[0]);
  ::close(start[1]);

  std::map<pid_t, int> statuses;
  int reads = 0;
  std::set<std::size_t> sizes_seen;
  std::size_t last_size = 0;
  while (statuses.size() < writers.size()) {
    const auto shown = RunCli({"show-book"});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    const auto entries = ParseBook(shown.out, "\n");
    ASSERT_TRUE(entries.has_value()) << "show-book printed a torn book:\n" << shown.out;
    std::vector<int> counts;
    const std::string problem = CheckWritersOrder(*entries, counts);
    ASSERT_EQ(problem, "");
    // Each showing starts after the one before ended, so it never sees an older book.
    EXPECT_GE(entries->size(), last_size);
    last_size = entries->size();
    sizes_seen.insert(entries->size());
    ++reads;
    for (pid_t pid : writers) {
      int status = 0;
      if (!statuses.count(pid) && ::waitpid(pid, &status, WNOHANG) == pid) statuses[pid] = status;
    }
  }
  for (const auto& [pid, status] : statuses) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid << " failed";
  }

  const auto final_entries = ParseBook(ReadFileBytes("address.dat"));
  ASSERT_TRUE(final_entries.has_value());
  EXPECT_EQ(final_entries->size(), static_cast<std::size_t>(kWriters * kEntriesEach));
  std::vector<int> counts;
  EXPECT_EQ(CheckWritersOrder(*final_entries, counts), "");
  EXPECT_EQ(counts, std::vector<int>(kWriters, kEntriesEach));
  EXPECT_EQ(ListDirectory(), "address.dat");

  std::printf(
      "[figures] concurrency: %zu entries from %d writers; %d showings saw %zu "
      "different books, all whole\n",
      final_entries->size(), kWriters, reads, sizes_seen.size());
  RecordProperty("entries", static_cast<int>(final_entries->size()));
  RecordProperty("showings", reads);
}

}  // namespace
}  // namespace quillnet
