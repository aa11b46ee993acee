#include "core/file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/io_error.h"

namespace quillnet {
namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The copy that a termination signal must remove: written only with the signals blocked, read
// by the handler.
char pending_copy[256];
std::atomic<bool> copy_pending{false};

// Blocks the termination signals for its lifetime, so that a copy and its record in
// pending_copy come and go together.
class TerminationSignalsBlocked {
 public:
  TerminationSignalsBlocked() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal : kTerminationSignals) ::sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~TerminationSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
  TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void RecordPendingCopy(const std::string& name) {
  if (name.size() >= sizeof pending_copy) return;
  std::memcpy(pending_copy, name.c_str(), name.size() + 1);
  copy_pending.store(true);
}

void ForgetPendingCopy() { copy_pending.store(false); }

extern "C" void RemovePendingCopyAndEnd(int signal) {
  if (copy_pending.load()) ::unlink(pending_copy);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Removes whatever stands under a name without following it. What cannot be removed (another
// user's file in a folder with the sticky bit, an immutable one) is named in the error, since the
// user never asked for anything by that name.
void RemoveLeftover(const std::string& name) {
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return;
  const int err = errno;
  struct stat st {};
  if (::fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Nothing stands there (a read-only file system refuses to remove even nothing): creating
    // the copy meets whatever refused the removal, and says so.
    if (errno == ENOENT) return;
    throw IoError::FromErrno(err);
  }
  if (S_ISDIR(st.st_mode)) ThrowNotAFile(name, st.st_mode);
  const IoError error = IoError::FromErrno(err);
  throw IoError(error.code(), name + " could not be removed: " + error.what());
}

// The folder part of a path, with its final slash; empty for a name in the current folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void SetPermissions(int fd, mode_t mode) {
  if (::fchmod(fd, mode) != 0) throw IoError::FromErrno(errno);
}

}  // namespace

FileReplacement::FileReplacement(std::string target, std::string copy, FileHandle file)
    : target_(std::move(target)), copy_(std::move(copy)), file_(std::move(file)) {}

FileReplacement FileReplacement::WithCopyNamed(std::string target, std::string copy_name,
                                               mode_t mode) {
  TerminationSignalsBlocked blocked;
  RemoveLeftover(copy_name);
  FileHandle file(::open(copy_name.c_str(), kCreateFlags, 0600));
  if (file.get() < 0) throw IoError::FromErrno(errno);
  FileReplacement replacement(std::move(target), std::move(copy_name), std::move(file));
  RecordPendingCopy(replacement.copy_);
  SetPermissions(replacement.file_.get(), mode);
  return replacement;
}

FileReplacement FileReplacement::WithUniqueCopy(std::string target, const std::string& prefix,
                                                mode_t mode) {
  TerminationSignalsBlocked blocked;
  std::string name = FolderOf(target) + prefix + "XXXXXX";
  // mkostemp creates with O_CREAT | O_EXCL, which never follows a link standing at the name.
  FileHandle file(::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) throw IoError::FromErrno(errno);
  FileReplacement replacement(std::move(target), std::move(name), std::move(file));
  RecordPendingCopy(replacement.copy_);
  SetPermissions(replacement.file_.get(), mode);
  return replacement;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      copy_(std::exchange(other.copy_, {})),
      file_(std::move(other.file_)) {}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() noexcept {
  if (copy_.empty()) return;
  TerminationSignalsBlocked blocked;
  ::unlink(copy_.c_str());
  copy_.clear();
  ForgetPendingCopy();
}

void FileReplacement::Write(std::string_view bytes) { WriteAll(file_.get(), bytes); }

void FileReplacement::Commit(const std::optional<FileId>& expected) {
  try {
    PutInPlace(expected);
  } catch (...) {
    Discard();
    throw;
  }
  SyncFolder(FolderOf(target_));
}

void FileReplacement::PutInPlace(const std::optional<FileId>& expected) {
  SyncToDisk(file_.get());
  file_.Close();
  {
    TerminationSignalsBlocked blocked;
    if (EntryId(target_) != expected) {
      throw IoError(IoError::kAccessDenied,
                    target_ + " was changed by another program meanwhile and was left as it is");
    }
    // With no file in the way the copy must not replace one that appeared since the check.
    const unsigned flags = expected ? 0 : RENAME_NOREPLACE;
    int renamed = ::renameat2(AT_FDCWD, copy_.c_str(), AT_FDCWD, target_.c_str(), flags);
    if (renamed != 0 && errno == EINVAL && flags != 0) {
      renamed = ::rename(copy_.c_str(), target_.c_str());  // a file system without the flag
    }
    if (renamed != 0) {
      if (errno == EEXIST) {
        throw IoError(IoError::kAccessDenied,
                      target_ + " was created by another program meanwhile and was left as it is");
      }
      throw IoError::FromErrno(errno);
    }
    copy_.clear();
    ForgetPendingCopy();
  }
}

void RemoveCopiesOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingCopyAndEnd;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kTerminationSignals) ::sigaddset(&action.sa_mask, signal);
  for (int signal : kTerminationSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace quillnet
