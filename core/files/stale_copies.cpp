#include "core/files/stale_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "core/files/file_system.h"

namespace quillnet {
namespace {

constexpr int kSuffixLength = 6;
constexpr time_t kStaleAfterSeconds = 60;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsStaleCandidate(const struct stat& st, time_t now) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         st.st_mtim.tv_sec + kStaleAfterSeconds < now;
}

// Removes one stale copy. The file is opened (never through a link) to take its lock: a run
// still writing its copy holds that lock, however long ago it last wrote. The name must still
// be the file looked at, and its lock free, when it is removed.
void RemoveIfStale(int folder, const char* name, time_t now) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsStaleCandidate(st, now)) return;
  FileHandle file(
      ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return;
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || FileId::Of(opened) != FileId::Of(st) ||
      !IsStaleCandidate(opened, now)) {
    return;
  }
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;  // a run is still writing it
  struct stat again {};
  if (::fstatat(folder, name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
      FileId::Of(again) == FileId::Of(st)) {
    ::unlinkat(folder, name, 0);
  }
}

}  // namespace

bool IsCopyName(std::string_view name) {
  for (std::string_view prefix : {kOutputCopyPrefix, kAccountCopyPrefix, kRenameCopyPrefix}) {
    if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) continue;
    bool letters_or_digits = true;
    for (char c : name.substr(prefix.size())) letters_or_digits &= IsLetterOrDigit(c);
    if (letters_or_digits) return true;
  }
  return false;
}

void RemoveStaleCopies(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (IsCopyName(entry->d_name)) RemoveIfStale(folder, entry->d_name, now);
  }
  ::closedir(dir);
}

}  // namespace quillnet
