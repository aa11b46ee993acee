#include "core/files/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quillnet {
namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Removes whatever stands under a name in a folder without following it. What cannot be removed
// (another user's file in a folder with the sticky bit, an immutable one) is named in the error,
// since the user never asked for anything by that name.
void RemoveLeftover(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return;
  const int err = errno;
  const std::optional<struct stat> st = EntryStatusAt(folder, name);
  // Nothing stands there (a read-only file system refuses to remove even nothing): creating the
  // copy meets whatever refused the removal, and says so.
  if (!st) return;
  if (S_ISDIR(st->st_mode)) ThrowNotAFile(name, st->st_mode);
  const IoError error = IoError::FromErrno(err);
  throw IoError(error.code(), name + " could not be removed: " + error.what());
}

// Six letters or digits for a copy's name.
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    throw IoError::FromErrno(errno);
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
  return suffix;
}

constexpr char kCopyReplaced[] =
    " was replaced by another program before it could take its place; nothing was renamed";

std::optional<FileId> EntryIdAt(int folder, const std::string& name) {
  const std::optional<struct stat> st = EntryStatusAt(folder, name);
  return st ? std::optional<FileId>(FileId::Of(*st)) : std::nullopt;
}

}  // namespace

FileReplacement::FileReplacement(NameInFolder target, std::string shown)
    : shown_(std::move(shown)),
      target_(std::move(target.name)),
      can_sync_(target.can_sync),
      copy_(std::make_unique<PendingCopy>()) {
  copy_->folder = std::move(target.folder);
}

bool FileReplacement::CreateCopy(std::string name, mode_t mode, FileOwner owner) {
  const int folder = copy_->folder.get();
  {
    TerminationSignalsBlocked blocked;
    FileHandle file(::openat(folder, name.c_str(), kCreateFlags, 0600));
    if (file.get() < 0) {
      const int err = errno;
      if (err == EEXIST) return false;
      if (err == EACCES || err == EPERM || err == EROFS) {
        throw FolderTakesNoNewFile(IoError::FromErrno(err).code(), IoError::FromErrno(err).what());
      }
      throw IoError::FromErrno(err);
    }
    copy_->name = std::move(name);
    copy_->id = IdOf(file.get());
    file_ = std::move(file);
    RecordPendingCopy(*copy_);
    copy_exists_ = true;
  }
  // A run still writing its copy holds this lock, so that no later run takes it for the copy of
  // a killed one, however long the run waits between writes.
  ::flock(file_.get(), LOCK_EX | LOCK_NB);
  // The replacement keeps the owner and group of the file it replaces, or is not made: a file
  // taken over by the user who ran the command could shut its owner out.
  struct stat st {};
  if (::fstat(file_.get(), &st) != 0) throw IoError::FromErrno(errno);
  const uid_t uid = owner.uid == st.st_uid ? static_cast<uid_t>(-1) : owner.uid;
  const gid_t gid = owner.gid == st.st_gid ? static_cast<gid_t>(-1) : owner.gid;
  if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) &&
      ::fchown(file_.get(), uid, gid) != 0) {
    if (errno != EPERM) throw IoError::FromErrno(errno);
    throw IoError(IoError::kAccessDenied,
                  shown_ + " belongs to user " + std::to_string(owner.uid) + " and group " +
                      std::to_string(owner.gid) +
                      ", which a new file made by this user cannot keep; it was left as it is");
  }
  // After fchown, which clears the set-user-ID and set-group-ID bits.
  if (::fchmod(file_.get(), mode) != 0) throw IoError::FromErrno(errno);
  return true;
}

FileReplacement FileReplacement::WithCopyNamed(const std::string& target,
                                               const std::string& copy_name, mode_t mode,
                                               FileOwner owner) {
  FileReplacement replacement(OpenFolderOf(target), target);
  replacement.link_prefix_ = kRenameCopyPrefix;
  RemoveStaleCopies(replacement.copy_->folder.get());
  RemoveLeftover(replacement.copy_->folder.get(), copy_name);
  if (!replacement.CreateCopy(copy_name, mode, owner)) throw IoError::FromErrno(EEXIST);
  return replacement;
}

FileReplacement FileReplacement::WithUniqueCopy(const std::string& target,
                                                const std::string& prefix, mode_t mode,
                                                FileOwner owner) {
  return WithUniqueCopy(OpenFolderOf(target), target, prefix, mode, owner);
}

FileReplacement FileReplacement::WithUniqueCopy(NameInFolder target, std::string shown,
                                                const std::string& prefix, mode_t mode,
                                                FileOwner owner) {
  FileReplacement replacement(std::move(target), std::move(shown));
  replacement.link_prefix_ = prefix;
  RemoveStaleCopies(replacement.copy_->folder.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (replacement.CreateCopy(prefix + RandomSuffix(), mode, owner)) return replacement;
  }
  throw IoError::FromErrno(EEXIST);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : shown_(std::move(other.shown_)),
      target_(std::move(other.target_)),
      can_sync_(other.can_sync_),
      link_prefix_(std::move(other.link_prefix_)),
      copy_(std::move(other.copy_)),
      copy_exists_(std::exchange(other.copy_exists_, false)),
      file_(std::move(other.file_)) {}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() noexcept {
  if (!copy_exists_) return;
  TerminationSignalsBlocked blocked;
  struct stat st {};
  if (::fstatat(copy_->folder.get(), copy_->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      FileId::Of(st) == copy_->id) {
    ::unlinkat(copy_->folder.get(), copy_->name.c_str(), 0);
  }
  ForgetPendingCopy(*copy_);
  copy_exists_ = false;
}

void FileReplacement::Write(std::string_view bytes) { WriteAll(file_.get(), bytes); }

void FileReplacement::Empty() {
  if (::ftruncate(file_.get(), 0) != 0 || ::lseek(file_.get(), 0, SEEK_SET) != 0) {
    throw IoError::FromErrno(errno).NamingFile(shown_);
  }
}

void FileReplacement::Commit(const std::optional<FileId>& expected) {
  try {
    SyncToDisk(file_.get());
    PutInPlace(expected);
  } catch (...) {
    Discard();
    throw;
  }
  // The copy's data is already on the disk (fsync above), so a failing close loses nothing.
  ::close(file_.release());
  if (can_sync_) SyncToDisk(copy_->folder.get());
}

// A second name for the copy, made from its open descriptor (so it is the file written whatever
// has happened to the copy's own name since), under a new random name `prefix`XXXXXX. Empty where
// the system cannot link a descriptor (no /proc).
std::string FileReplacement::LinkFromDescriptor(const std::string& prefix) {
  const std::string descriptor = "/proc/self/fd/" + std::to_string(file_.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + RandomSuffix();
    if (::linkat(AT_FDCWD, descriptor.c_str(), copy_->folder.get(), name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    if (errno == EEXIST) continue;
    struct stat st {};
    if (::fstat(file_.get(), &st) == 0 && st.st_nlink == 0) {
      throw IoError(IoError::kAccessDenied, copy_->name + kCopyReplaced);
    }
    // No /proc, or a file system without hard links: the copy's own name is renamed instead.
    return {};
  }
  throw IoError::FromErrno(EEXIST);
}

// The checks and the rename run with the termination signals blocked and one straight after the
// other. No system call renames "this open file" over a name, and between a check and the rename
// another process that may write the folder can rename something else over the copy's or the
// target's name. So the file written is not renamed from the copy's name: it is first linked from
// its open descriptor under a second, new random name, and that name is exchanged with the
// target's. After the exchange the target must be the file written and what came out of its
// place the entry checked, else the exchange is swapped back and the command fails; the old file
// then only ever stands under the new random name, which no other program knows in advance.
// Where the system lacks the link from a descriptor or the exchange (no /proc, a file system
// without RENAME_EXCHANGE), the copy's own name is renamed as it stands, and an object renamed
// over it in the instant after its check would take the target's place: that is then reported,
// but not undone.
void FileReplacement::PutInPlace(const std::optional<FileId>& expected) {
  TerminationSignalsBlocked blocked;
  const int folder = copy_->folder.get();
  const char* target = target_.c_str();
  const std::string changed =
      shown_ + " was changed by another program meanwhile and was left as it is";
  if (EntryIdAt(folder, target_) != expected) throw IoError(IoError::kAccessDenied, changed);
  if (EntryIdAt(folder, copy_->name) != copy_->id) {
    throw IoError(IoError::kAccessDenied, copy_->name + kCopyReplaced);
  }
  const std::string link = LinkFromDescriptor(link_prefix_);
  const std::string& source_name = link.empty() ? copy_->name : link;
  const char* source = source_name.c_str();
  // Removes the second name again, when it is still the file written.
  auto remove_link = [&] {
    if (!link.empty() && EntryIdAt(folder, link) == copy_->id) ::unlinkat(folder, source, 0);
  };
  // An existing target is exchanged with the copy, so that the step can be undone; with no file
  // in the way the copy must not replace one that appeared since the check.
  bool exchanged = expected.has_value();
  int renamed =
      ::renameat2(folder, source, folder, target, exchanged ? RENAME_EXCHANGE : RENAME_NOREPLACE);
  if (renamed != 0 && errno == EINVAL) {  // a file system without the flag
    exchanged = false;
    renamed = ::renameat(folder, source, folder, target);
  }
  if (renamed != 0) {
    const int err = errno;
    remove_link();
    if (err == EEXIST) {
      throw IoError(IoError::kAccessDenied,
                    shown_ + " was created by another program meanwhile and was left as it is");
    }
    if (err == ENOENT && expected) throw IoError(IoError::kAccessDenied, changed);
    throw IoError::FromErrno(err);
  }
  // After the step, the target must be the file written and, where the two were exchanged, what
  // came out of the target's place the entry checked before.
  const bool written_in_place = EntryIdAt(folder, target_) == copy_->id;
  const bool checked_out = !exchanged || EntryIdAt(folder, source_name) == expected;
  if (!written_in_place || !checked_out) {
    bool undone = false;
    if (exchanged) {
      undone = ::renameat2(folder, source, folder, target, RENAME_EXCHANGE) == 0;
    } else if (!expected) {
      undone = ::renameat2(folder, target, folder, source, RENAME_NOREPLACE) == 0;
    }
    remove_link();
    if (!checked_out && undone) throw IoError(IoError::kAccessDenied, changed);
    // What took the copy's name in the instant before the rename went in the target's place.
    throw IoError(
        IoError::kAccessDenied,
        copy_->name + " was replaced by another program during the rename; " + shown_ +
            (undone ? " was put back as it was" : " now holds what that program put there"));
  }
  // The old file now stands under the name the copy came from.
  if (exchanged) ::unlinkat(folder, source, 0);
  // The copy's own name, where the file written went in under its second name.
  if (!link.empty() && EntryIdAt(folder, copy_->name) == copy_->id) {
    ::unlinkat(folder, copy_->name.c_str(), 0);
  }
  ForgetPendingCopy(*copy_);
  copy_exists_ = false;
}

}  // namespace quillnet
