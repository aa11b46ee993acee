#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quillnet::testing {

// The lock of a file held as another program would hold it: through an open file description of
// its own, which conflicts with every other one, even in the same process. `operation` is LOCK_SH
// (what anyone who can read the file can take) or LOCK_EX.
class HeldLock {
 public:
  HeldLock(const std::string& path, int operation)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, operation | LOCK_NB) != 0) {
      Release();
      throw std::runtime_error("cannot lock " + path);
    }
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace quillnet::testing
