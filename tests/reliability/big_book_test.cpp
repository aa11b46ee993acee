// A book far bigger than the memory a command may take: adding an entry copies it piece by piece
// and showing it streams it, so memory stays flat whatever the size of the book.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::EntryBytes;
using testing::RunProcess;

constexpr off_t kBookSize = off_t{192} << 20;
constexpr long kMemoryBoundKib = 32 * 1024;

// A book of one entry followed by zero bytes, up to kBookSize; sparse, so it costs no disk.
void WriteBigBook() {
  const int fd = ::open("address.dat", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string head = EntryBytes("ann", "1");
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, kBookSize), 0);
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

TEST(BigBookTest, ShowingAndAddingTakeMemoryThatDoesNotGrowWithTheBook) {
  testing::ScopedTempCwd cwd;
  WriteBigBook();

  const auto shown = RunProcess(testing::CliPath(), {"show-book"}, {.output_to = "/dev/null"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_LT(shown.max_rss_kib, kMemoryBoundKib) << "show-book";
  std::printf("[figures] show-book of a %lld MiB book: %ld KiB peak memory\n",
              static_cast<long long>(kBookSize >> 20), shown.max_rss_kib);

  const auto added = RunProcess(testing::CliPath(), {"add-entry", "bob", "1"});
  EXPECT_EQ(added.exit_code, 0) << added.err;
  EXPECT_LT(added.max_rss_kib, kMemoryBoundKib) << "add-entry";
  std::printf("[figures] add-entry to a %lld MiB book: %ld KiB peak memory\n",
              static_cast<long long>(kBookSize >> 20), added.max_rss_kib);
  const std::string entry = EntryBytes("bob", "1");
  EXPECT_EQ(std::filesystem::file_size("address.dat"), kBookSize + entry.size());
  EXPECT_EQ(TailOf("address.dat", entry.size()), entry);
  EXPECT_EQ(testing::ListDirectory(), "address.dat");
}

}  // namespace
}  // namespace quillnet
