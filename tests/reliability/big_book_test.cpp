// A book far bigger than the memory a command may take: adding an entry copies it piece by piece
// and showing it streams it, so memory stays flat whatever the size of the book. Finding a
// correspondent's key keeps no more of a line than a name or a key can need, and no more of the
// spellings of a name than an error message names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "reliability_support.h"

namespace quillnet {
namespace {

// The key of the entry the tests add: a key, so that adding it warns of nothing.
const std::string kAddedKey = "10110011100011110000111111100001";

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
  const auto added = RunProcess(testing::CliPath(), {"add-entry", "bob", kAddedKey},
                                {.timeout_seconds = kTimeoutSeconds});
  EXPECT_EQ(added.exit_code, 0) << added.err;
  // Past its first entry the book is zero bytes with no line break at the end, which the update
  // ends before the entry.
  const std::string head = EntryBytes("ann", "1");
  const std::string entry =
      (size > static_cast<off_t>(head.size()) ? "\r\n" : "") + EntryBytes("bob", kAddedKey);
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

// A piece of a book: bytes, or that many zero bytes left as a hole in the file, so that a line of
// many megabytes costs no disk.
struct BookPart {
  std::string bytes;
  off_t zeros = 0;
};

void WriteSparseBook(const std::vector<BookPart>& parts) {
  const int fd = ::open("address.dat", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  off_t size = 0;
  for (const BookPart& part : parts) {
    if (part.zeros > 0) {
      size += part.zeros;
      continue;
    }
    const auto written = ::pwrite(fd, part.bytes.data(), part.bytes.size(), size);
    ASSERT_EQ(written, static_cast<ssize_t>(part.bytes.size()));
    size += static_cast<off_t>(part.bytes.size());
  }
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

constexpr char kMessage[] = "see you at noon";
constexpr off_t kLongLine = off_t{64} << 20;

// `encrypt --to bob` on a book; its result and peak memory.
testing::ProcessResult EncryptToBob(const std::vector<BookPart>& book) {
  testing::ScopedTempCwd cwd;
  WriteSparseBook(book);
  return RunProcess(testing::CliPath(), {"encrypt", "--to", "bob"},
                    {.input = kMessage, .timeout_seconds = kTimeoutSeconds});
}

std::string EncryptedUnder(const std::string& key) {
  return RunProcess(testing::CliPath(), {"encrypt", key}, {.input = kMessage}).out;
}

TEST(BigBookTest, FindingAKeyTakesMemoryThatDoesNotGrowWithTheBooksLines) {
  const std::string bob = "10110011100011110000111111000000";
  const std::string ones(32, '1');
  const long one_entry = EncryptToBob({{EntryBytes("bob", bob)}}).max_rss_kib;
  struct Case {
    const char* what;
    std::vector<BookPart> book;
    std::string key;  // the message comes out scrambled under this key
  } cases[] = {
      {"a long name line",
       {{"\r\n"}, {"", kLongLine}, {"\r\n0101\r\n" + EntryBytes("bob", bob)}},
       bob},
      {"a long name line that starts with the name given",
       {{EntryBytes("bob", bob) + "\r\nbob"}, {"", kLongLine}, {"\r\n0101\r\n"}},
       bob},
      // Only the first 32 characters of a key scramble; the rest of a long one is not kept.
      {"a long key line",
       {{EntryBytes("bob", bob) + "\r\nbob\r\n" + ones}, {"", kLongLine}, {"\r\n"}},
       ones},
      {"a long line before the first entry",
       {{"", kLongLine}, {"\r\n" + EntryBytes("bob", bob)}},
       bob},
      {"a long last line with no line break", {{EntryBytes("bob", bob)}, {"", kLongLine}}, bob},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = EncryptToBob(c.book);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, EncryptedUnder(c.key));
    EXPECT_LT(result.max_rss_kib - one_entry, kMemoryGrowthBoundKib);
    std::printf("[figures] encrypt --to, %s of %lld MiB: %ld KiB peak memory (%ld for one entry)\n",
                c.what, static_cast<long long>(kLongLine >> 20), result.max_rss_kib, one_entry);
  }
}

// Every spelling of a name of 16 letters but the one given, each with a key of its own.
TEST(BigBookTest, ManySpellingsThatDisagreeGiveAShortErrorNamingAFew) {
  constexpr char kName[] = "abcdefghijklmnop";
  std::string book;
  for (unsigned spelling = 0; spelling < (1u << 16) - 1; ++spelling) {
    std::string name = kName;
    for (std::size_t letter = 0; letter < name.size(); ++letter) {
      if (spelling & (1u << letter)) name[letter] = static_cast<char>(name[letter] - 'a' + 'A');
    }
    std::string key(32, '0');
    for (int bit = 0; bit < 16; ++bit) key[31 - bit] = (spelling >> bit) & 1 ? '1' : '0';
    book += EntryBytes(name, key);
  }
  testing::ScopedTempCwd cwd;
  WriteSparseBook({{"\r\nsomeone\r\n1\r\n"}});
  const long small =
      RunProcess(testing::CliPath(), {"encrypt", "--to", "SOMEONE"}, {.input = kMessage})
          .max_rss_kib;
  std::filesystem::remove("address.dat");
  WriteSparseBook({{book}});
  const auto result = RunProcess(testing::CliPath(), {"encrypt", "--to", "ABCDEFGHIJKLMNOP"},
                                 {.input = kMessage, .timeout_seconds = kTimeoutSeconds});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  const std::string head = "quillnet-cli: The address book has entries for \"";
  const std::string tail =
      "\" and more with different keys; give \"ABCDEFGHIJKLMNOP\" as written in one of them.\n";
  ASSERT_GT(result.err.size(), head.size() + tail.size()) << result.err.substr(0, 1000);
  EXPECT_EQ(result.err.substr(0, head.size()), head);
  EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail) << result.err.substr(0, 1000);
  // Five spellings named, each in quotes, besides the name given.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '"'), 12)
      << result.err.substr(0, 1000);
  // Reading 2^16 entries frees many small strings, which a sanitizer build holds back for a time.
  EXPECT_LT(result.max_rss_kib - small, 2 * kMemoryGrowthBoundKib);
  std::printf(
      "[figures] encrypt --to, 2^16 spellings: %ld KiB peak memory (%ld for one entry), "
      "a message of %zu bytes\n",
      result.max_rss_kib, small, result.err.size());
}

}  // namespace
}  // namespace quillnet
