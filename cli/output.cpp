#include "output.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/io_error.h"

namespace quillnet::cli {
namespace {

class Stdout : public Output {
 public:
  void Write(std::string_view bytes) override {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
      throw IoError::FromErrno(errno);
    }
  }
  void Finish() override {
    if (std::fflush(stdout) != 0) throw IoError::FromErrno(errno);
  }
};

// The permissions a new file gets from the user's umask.
mode_t NewFilePermissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// What stands under `path` once links are followed (the file that is to be replaced), and the
// identity and permissions of that file; nothing when there is none yet.
struct Target {
  std::string path;
  std::optional<FileId> entry;
  mode_t mode = 0;
};

Target ResolveTarget(const std::string& path) {
  Target target{path, std::nullopt, NewFilePermissions()};
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target.path = resolved;
    ::free(resolved);
  }
  struct stat st {};
  if (::lstat(target.path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) ThrowNotAFile(path, st.st_mode);
    target.entry = FileId{st.st_dev, st.st_ino};
    if (S_ISREG(st.st_mode)) target.mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    throw IoError::FromErrno(errno).NamingFile(path);
  }
  return target;
}

class File : public Output {
 public:
  File(const Target& target)
      : entry_(target.entry),
        copy_(FileReplacement::WithUniqueCopy(target.path, ".quillnet-output-", target.mode)) {
    buffer_.reserve(kBufferSize);
  }
  void Write(std::string_view bytes) override {
    if (buffer_.size() + bytes.size() > kBufferSize) Flush();
    if (bytes.size() >= kBufferSize) {
      copy_.Write(bytes);
    } else {
      buffer_.append(bytes);
    }
  }
  void Finish() override {
    Flush();
    copy_.Commit(entry_);
  }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  void Flush() {
    copy_.Write(buffer_);
    buffer_.clear();
  }

  std::optional<FileId> entry_;
  FileReplacement copy_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Output> StandardOutput() { return std::make_unique<Stdout>(); }

std::unique_ptr<Output> OutputFile(const std::string& path, const std::optional<FileId>& input) {
  const Target target = ResolveTarget(path);
  if (input && target.entry && *input == *target.entry) {
    throw Error(path + " is the input file; write the output to another file");
  }
  try {
    return std::make_unique<File>(target);
  } catch (const IoError& e) {
    throw e.NamingFile(path);
  }
}

}  // namespace quillnet::cli
