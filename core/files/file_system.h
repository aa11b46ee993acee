#pragma once

// The program's only ways into the current folder. Names are resolved beneath the current
// folder: a symbolic link is followed only while it stays inside it. Only regular files are read,
// and opening never blocks, whatever stands under a name.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/io_error.h"

namespace quillnet {

// An open file descriptor, closed when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const noexcept { return fd_; }
  int release() noexcept;
  // Closes the file, raising an input/output error when the close fails.
  void Close();

 private:
  int fd_ = -1;
};

// What identifies a file on its file system.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
  static FileId Of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
};

// Opens an existing regular file of the current folder for reading. A name that leads outside
// the folder, or to a folder, named pipe, device or socket, is refused with an error naming it.
FileHandle OpenForReading(const std::string& path);

// A file just opened with O_NONBLOCK, once it is known to be a regular file, made blocking again;
// anything else is refused with an error naming `path`.
FileHandle RegularFileOnly(FileHandle file, const std::string& path);

// The file a name leads to, following links inside the folder; nullopt when nothing is there.
std::optional<FileId> ResolvedId(const std::string& path);

// The folder entry under a name itself, a link not followed; nullopt when there is none.
std::optional<FileId> EntryId(const std::string& path);

// Takes the exclusive lock (flock) of an open file. While another holder keeps it, tries again
// every few milliseconds until `deadline`; false when the lock was still held elsewhere then.
// Whoever can open the file can hold its lock, so no caller waits without end.
bool LockExclusiveBy(int fd, std::chrono::steady_clock::time_point deadline);

FileId IdOf(int fd);
mode_t PermissionsOf(int fd);
std::uint64_t SizeOf(int fd);

// The owner and group of a file; -1 in either leaves that one as it is where it is set.
struct FileOwner {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  static FileOwner Of(const struct stat& st) { return {st.st_uid, st.st_gid}; }
};
FileOwner OwnerOf(int fd);

// What stands under a name, in words, from its st_mode: "a link", "a folder", "a named pipe",
// "a socket", "a device", "a file".
const char* KindOfFile(mode_t mode);

// The error for a name that stands for something other than a regular file (a folder, a named
// pipe, a device, a socket), naming it; `mode` is its st_mode.
[[noreturn]] void ThrowNotAFile(const std::string& path, mode_t mode);

// The error of a failed open or lookup of a file the user named (errno `err`), naming it and
// saying what stands there where the code alone would mislead: a socket, a link loop, a name too
// long, a link leading outside the folder.
IoError FileError(const std::string& path, int err);

// Reads up to `limit` bytes, fewer only at the end of the file.
std::string ReadAtMost(int fd, std::size_t limit);

// Writes all of `bytes`, raising an input/output error on failure.
void WriteAll(int fd, std::string_view bytes);

// Flushes a file's data to the disk, raising an input/output error on failure.
void SyncToDisk(int fd);

// A name in a folder held open: the folder part of a path is opened as the kernel resolves it
// (links in it followed), and the last name is then only ever used relative to that folder and
// never followed. A path that ends in a slash names the folder itself, ".".
struct NameInFolder {
  FileHandle folder;
  std::string name;
  // False where the folder could only be opened as a path (no read permission): its entries are
  // then not flushed after a rename.
  bool can_sync = true;
};
NameInFolder OpenFolderOf(const std::string& path);

// What stands under a name in a folder, a link not followed; nullopt when nothing is there.
std::optional<struct stat> EntryStatusAt(int folder, const std::string& name);

}  // namespace quillnet
