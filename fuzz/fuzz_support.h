#pragma once

// What the fuzz targets share: a check that stops the run with a message when a property does
// not hold, a scratch directory for the targets that work on files, and a way to write one.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/vector/vector_target.h"

// Stops the run, which libFuzzer reports as a finding, when `condition` is false.
#define FUZZ_CHECK(condition, what)                                                   \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, what); \
      __builtin_trap();                                                               \
    }                                                                                 \
  } while (false)

namespace quillnet::fuzzing {

// Takes small numbers from the front of the input.
class Choices {
 public:
  explicit Choices(std::string_view data) : data_(data) {}
  unsigned Next(unsigned below) {
    if (data_.empty()) return 0;
    const auto value = static_cast<unsigned char>(data_.front());
    data_.remove_prefix(1);
    return value % below;
  }
  std::string_view rest() const { return data_; }

 private:
  std::string_view data_;
};

// Takes the vector path for an input by its length, so that one run tries every path this
// processor runs without changing what any input means.
inline void TakeVectorPathFor(std::size_t size) {
  static const std::vector<std::int64_t> paths = RunnableVectorPaths();
  UseVectorPathForTest(paths[size % paths.size()]);
}

// A private directory made current for the length of one input; the current directory the
// fuzzer started in comes back afterwards, so its corpus and artifact paths keep working.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // Under QUILLNET_FUZZ_SCRATCH when set (libFuzzer ends a timed run without running
    // destructors, so the caller cleans up there); else in a memory file system when there is
    // one, where rewriting a file costs no disk work.
    const char* base = std::getenv("QUILLNET_FUZZ_SCRATCH");
    if (base == nullptr) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/quillnet-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    FUZZ_CHECK(made != nullptr, "a scratch directory can be made");
    path_ = made;
    dir_ = ::open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    origin_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(dir_ >= 0 && origin_ >= 0, "the scratch and the starting directory open");
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Runs `body` with the scratch directory current.
  template <typename Body>
  void Within(Body&& body) {
    FUZZ_CHECK(::fchdir(dir_) == 0, "entering the scratch directory");
    body();
    FUZZ_CHECK(::fchdir(origin_) == 0, "leaving the scratch directory");
  }

 private:
  std::string path_;
  int dir_ = -1;
  int origin_ = -1;
};

// Writes `bytes` as a new file `name` in the current directory, in place of whatever stood there.
inline void WriteFile(const char* name, std::string_view bytes) {
  ::unlink(name);
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0, "the input file can be made");
  FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
             "the input file is written in full");
  ::close(fd);
}

}  // namespace quillnet::fuzzing
