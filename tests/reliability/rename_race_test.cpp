// Another process of the same user keeps renaming objects of its own over the name of the
// address book's copy while many updates run: whatever it puts there never takes the book's
// place.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "reliability_support.h"

namespace quillnet {
namespace {

using testing::EntryBytes;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedTempCwd;
using testing::WaitFor;
using testing::WriteFileBytes;

const std::string kKey = "10110011100011110000111111100001";

// Renames, as fast as it can, a named pipe, a file of junk and a link to the book over
// "address.bkp", until it is killed.
[[noreturn]] void RenameOverTheCopyForever() {
  for (unsigned round = 0;; ++round) {
    switch (round % 3) {
      case 0:
        ::mkfifo("racer.tmp", 0600);
        break;
      case 1: {
        const int fd = ::open("racer.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
          [[maybe_unused]] const ssize_t written = ::write(fd, "junk", 4);
          ::close(fd);
        }
        break;
      }
      default:
        [[maybe_unused]] const int linked = ::symlink("address.dat", "racer.tmp");
    }
    ::rename("racer.tmp", "address.bkp");
  }
}

// Ends the racing process however the test ends.
class Racer {
 public:
  Racer() : pid_(::fork()) {
    if (pid_ == 0) RenameOverTheCopyForever();
  }
  ~Racer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      WaitFor(pid_);
    }
  }
  Racer(const Racer&) = delete;
  Racer& operator=(const Racer&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_;
};

TEST(RenameRaceTest, ObjectsRenamedOverTheCopyNeverTakeTheBooksPlace) {
  ScopedTempCwd cwd;
  std::string book = EntryBytes("ann", kKey);
  WriteFileBytes("address.dat", book);
  Racer racer;
  ASSERT_TRUE(racer.started());

  constexpr int kRuns = 300;
  int succeeded = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string name = "r" + std::to_string(run);
    const auto result = RunCli({"add-entry", name, kKey});
    struct stat st {};
    ASSERT_EQ(::lstat("address.dat", &st), 0) << "run " << run << ": " << result.err;
    ASSERT_TRUE(S_ISREG(st.st_mode))
        << "run " << run << " left the book as another kind of file: " << result.err;
    const std::string after = ReadFileBytes("address.dat");
    if (result.exit_code == 0) {
      ASSERT_EQ(after, book + EntryBytes(name, kKey)) << "run " << run;
      book = after;
      ++succeeded;
    } else {
      ASSERT_EQ(result.exit_code, 1) << result.err;
      ASSERT_EQ(after, book) << "run " << run << " failed and changed the book: " << result.err;
    }
  }
  std::printf("[figures] rename race: %d runs, %d updates went through, %d refused\n", kRuns,
              succeeded, kRuns - succeeded);
}

}  // namespace
}  // namespace quillnet
