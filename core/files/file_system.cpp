#include "core/files/file_system.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "core/io_error.h"

namespace quillnet {
namespace {

// Opens `path` beneath the current folder: a link may be followed only while it stays inside.
// Where the kernel has no openat2, links are not followed at all.
int OpenBeneath(const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  if (!(flags & O_PATH)) flags |= O_NOCTTY;  // openat2 takes no other flag with O_PATH
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EAGAIN || errno == EINTR) continue;  // a rename raced with the lookup
    if (errno != ENOSYS && errno != EPERM) return -1;
    return ::open(path.c_str(), flags | O_NOFOLLOW);
  }
}

}  // namespace

namespace {

// The error for the errno values whose run-time message would not say what stands at `path`;
// nullopt for the others.
std::optional<IoError> DescribedError(const std::string& path, int err) {
  struct stat st {};
  switch (err) {
    case EXDEV:
      return IoError(IoError::kAccessDenied,
                     path + " is a link that leads outside the current folder");
    case ELOOP:
      return IoError(IoError::kAccessDenied, path + " is a link that cannot be followed");
    case ENAMETOOLONG:
      return IoError(IoError::kInvalidFilename,
                     path + ": the name is too long for the file system");
    case ENXIO:
      // A socket cannot be opened at all: say what stands there, not that no device is.
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        return IoError(IoError::kAccessDenied,
                       path + " is " + KindOfFile(st.st_mode) + ", not a file");
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The error of a failed open beneath the current folder: the run time's message, as the desktop
// shows it, unless that would mislead.
IoError OpenError(const std::string& path, int err) {
  if (std::optional<IoError> described = DescribedError(path, err)) return *described;
  return IoError::FromErrno(err);
}

}  // namespace

const char* KindOfFile(mode_t mode) {
  if (S_ISLNK(mode)) return "a link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISREG(mode)) return "a file";
  return "something other than a file";
}

IoError FileError(const std::string& path, int err) {
  if (std::optional<IoError> described = DescribedError(path, err)) return *described;
  return IoError::FromErrno(err).NamingFile(path);
}

namespace {

struct stat StatOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoError::FromErrno(errno);
  return st;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() noexcept {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileHandle::Close() {
  if (fd_ < 0) return;
  int fd = release();
  if (::close(fd) != 0) throw IoError::FromErrno(errno);
}

void ThrowNotAFile(const std::string& path, mode_t mode) {
  const std::string kind = KindOfFile(mode);
  throw IoError(IoError::kAccessDenied,
                path + " is " + kind + (S_ISLNK(mode) ? "" : ", not a file"));
}

FileHandle RegularFileOnly(FileHandle file, const std::string& path) {
  const struct stat st = StatOf(file.get());
  if (!S_ISREG(st.st_mode)) ThrowNotAFile(path, st.st_mode);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw IoError::FromErrno(errno);
  }
  return file;
}

FileHandle OpenForReading(const std::string& path) {
  if (path.empty()) throw IoError(IoError::kInvalidFilename);
  // Without O_NONBLOCK, opening a named pipe would wait for a writer.
  FileHandle file(OpenBeneath(path, O_RDONLY | O_NONBLOCK));
  if (file.get() < 0) throw OpenError(path, errno);
  return RegularFileOnly(std::move(file), path);
}

std::optional<FileId> ResolvedId(const std::string& path) {
  FileHandle file(OpenBeneath(path, O_PATH));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw OpenError(path, errno);
  }
  return IdOf(file.get());
}

std::optional<FileId> EntryId(const std::string& path) {
  struct stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw IoError::FromErrno(errno);
  }
  return FileId{st.st_dev, st.st_ino};
}

bool LockExclusiveBy(int fd, std::chrono::steady_clock::time_point deadline) {
  constexpr std::chrono::milliseconds kRetryAfter{10};
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) throw IoError::FromErrno(errno);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kRetryAfter, deadline - now));
  }
}

FileId IdOf(int fd) {
  const struct stat st = StatOf(fd);
  return {st.st_dev, st.st_ino};
}

mode_t PermissionsOf(int fd) { return StatOf(fd).st_mode & 07777; }

std::uint64_t SizeOf(int fd) { return static_cast<std::uint64_t>(StatOf(fd).st_size); }
FileOwner OwnerOf(int fd) { return FileOwner::Of(StatOf(fd)); }

std::string ReadAtMost(int fd, std::size_t limit) {
  std::string bytes(limit, '\0');
  std::size_t size = 0;
  while (size < limit) {
    const ssize_t got = ::read(fd, bytes.data() + size, limit - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw IoError::FromErrno(errno);
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw IoError::FromErrno(errno);
    }
    if (written == 0) throw IoError(IoError::kDiskFull);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SyncToDisk(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL) throw IoError::FromErrno(errno);
}

NameInFolder OpenFolderOf(const std::string& path) {
  if (path.empty()) throw IoError(IoError::kInvalidFilename);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos
                                 ? std::string(".")
                                 : path.substr(0, std::max<std::size_t>(slash, 1));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name.push_back('.');
  NameInFolder place{FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                     std::move(name)};
  if (place.folder.get() < 0 && errno == EACCES) {
    // A folder that may be entered but not listed is still one to work in.
    place.folder = FileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    place.can_sync = false;
  }
  if (place.folder.get() < 0) throw OpenError(folder, errno);
  return place;
}

std::optional<struct stat> EntryStatusAt(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw IoError::FromErrno(errno);
  }
  return st;
}

}  // namespace quillnet
