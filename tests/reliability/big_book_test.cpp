// A book far bigger than the memory a command may take: adding an entry copies it piece by piece
// and showing it streams it, so memory stays flat whatever the size of the book.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::EntryBytes;
using testing::RunProcess;

constexpr off_t kBookSize = off_t{64} << 20;
// What a command may take beyond what it takes for a book of one entry: far less than the book.
constexpr long kMemoryGrowthBoundKib = 16 * 1024;
// Sanitizer builds run these commands many times slower.
constexpr int kTimeoutSeconds = 600;

// A book of one entry followed by zero bytes, up to `size`; sparse, so it costs no disk.
void WriteBook(off_t size) {
  const int fd = ::open("address.dat", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string head = EntryBytes("ann", "1");
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

std::string TailOf(const char* path, std::size_t bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  std::string tail(bytes, '\0');
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const ssize_t got = ::pread(fd, tail.data(), bytes, size - static_cast<off_t>(bytes));
  ::close(fd);
  tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return tail;
}

// Peak memory of show-book and add-entry on a book of `size` bytes, in a folder of its own.
std::pair<long, long> PeakMemoryKib(off_t size) {
  testing::ScopedTempCwd cwd;
  WriteBook(size);
  const auto shown = RunProcess(testing::CliPath(), {"show-book"},
                                {.timeout_seconds = kTimeoutSeconds, .output_to = "/dev/null"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  const auto added = RunProcess(testing::CliPath(), {"add-entry", "bob", "1"},
                                {.timeout_seconds = kTimeoutSeconds});
  EXPECT_EQ(added.exit_code, 0) << added.err;
  // Past its first entry the book is zero bytes with no line break at the end, which the update
  // ends before the entry.
  const std::string head = EntryBytes("ann", "1");
  const std::string entry =
      (size > static_cast<off_t>(head.size()) ? "\r\n" : "") + EntryBytes("bob", "1");
  EXPECT_EQ(std::filesystem::file_size("address.dat"),
            static_cast<std::uintmax_t>(size) + entry.size());
  EXPECT_EQ(TailOf("address.dat", entry.size()), entry);
  EXPECT_EQ(testing::ListDirectory(), "address.dat");
  return {shown.max_rss_kib, added.max_rss_kib};
}

TEST(BigBookTest, ShowingAndAddingTakeMemoryThatDoesNotGrowWithTheBook) {
  const auto [small_shown, small_added] =
      PeakMemoryKib(static_cast<off_t>(EntryBytes("ann", "1").size()));
  const auto [big_shown, big_added] = PeakMemoryKib(kBookSize);
  EXPECT_LT(big_shown - small_shown, kMemoryGrowthBoundKib) << "show-book";
  EXPECT_LT(big_added - small_added, kMemoryGrowthBoundKib) << "add-entry";
  std::printf("[figures] show-book: %ld KiB peak memory for one entry, %ld KiB for %lld MiB\n",
              small_shown, big_shown, static_cast<long long>(kBookSize >> 20));
  std::printf("[figures] add-entry: %ld KiB peak memory for one entry, %ld KiB for %lld MiB\n",
              small_added, big_added, static_cast<long long>(kBookSize >> 20));
}

}  // namespace
}  // namespace quillnet
