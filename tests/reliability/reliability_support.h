#pragma once

// Helpers of the reliability suite: reading the address book as whole entries, snapshots of a
// directory tree, scratch directories, child processes that can be killed, and the means of
// injecting faults (a small tmpfs, an immutable file).

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quillnet::testing {

// One entry of the address book.
struct BookEntry {
  std::string name;
  std::string key;
  bool operator==(const BookEntry&) const = default;
};

// Splits a book into whole entries, each an empty line, a name line and a key line, every line
// ended by `line_break`. Anything else (a book cut short, a line too many) gives nullopt.
inline std::optional<std::vector<BookEntry>> ParseBook(std::string_view text,
                                                       std::string_view line_break = "\r\n") {
  auto take_line = [&](std::string& line) {
    const std::size_t end = text.find(line_break);
    if (end == std::string_view::npos) return false;
    line.assign(text.substr(0, end));
    text.remove_prefix(end + line_break.size());
    return true;
  };
  std::vector<BookEntry> entries;
  while (!text.empty()) {
    std::string empty, name, key;
    if (!take_line(empty) || !empty.empty() || !take_line(name) || !take_line(key)) {
      return std::nullopt;
    }
    entries.push_back({std::move(name), std::move(key)});
  }
  return entries;
}

// The bytes an entry adds to the book.
inline std::string EntryBytes(std::string_view name, std::string_view key) {
  return "\r\n" + std::string(name) + "\r\n" + std::string(key) + "\r\n";
}

// The book an update makes of a book whose text (up to a byte 26) is `text`: the text, a CR LF
// when its last line has no line break (CR LF or a lone LF), and the entry.
inline std::string BookWithEntry(std::string_view text, std::string_view name,
                                 std::string_view key) {
  std::string book(text);
  if (!book.empty() && book.back() != '\n') book += "\r\n";
  return book + EntryBytes(name, key);
}

// Every entry under a directory, by relative path, never followed: a file's bytes,
// kDirectoryMark for a directory, LinkMark(target) for a symbolic link, kSpecialMark for a named
// pipe, socket or device.
using Tree = std::map<std::string, std::string>;
inline const std::string kDirectoryMark = "<directory>";
inline const std::string kSpecialMark = "<special file>";
inline std::string LinkMark(const std::string& target) { return "<link to " + target + ">"; }

inline Tree SnapshotTree(const std::filesystem::path& dir = ".") {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string relative = entry.path().lexically_relative(dir).string();
    const auto status = entry.symlink_status();
    if (std::filesystem::is_directory(status)) {
      tree[relative] = kDirectoryMark;
    } else if (std::filesystem::is_symlink(status)) {
      tree[relative] = LinkMark(std::filesystem::read_symlink(entry.path()).string());
    } else if (std::filesystem::is_regular_file(status)) {
      tree[relative] = ReadFileBytes(entry.path());
    } else {
      tree[relative] = kSpecialMark;
    }
  }
  return tree;
}

inline void CreateTree(const Tree& tree) {
  for (const auto& [path, content] : tree) {
    if (content == kDirectoryMark) {
      std::filesystem::create_directories(path);
    } else {
      WriteFileBytes(path, content);
    }
  }
}

// A scratch directory "work" inside an outer scratch directory, made current, so that a test
// can check that nothing appears next to the current directory.
class NestedScratchDir {
 public:
  NestedScratchDir() {
    std::filesystem::create_directory(outer_.path() / "work");
    std::filesystem::current_path(outer_.path() / "work");
  }
  const std::filesystem::path& outer() const { return outer_.path(); }

 private:
  ScopedTempCwd outer_;
};

// Starts the command-line companion with its output thrown away; the caller waits for it.
inline pid_t SpawnCli(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string program = CliPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

inline int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Gives the test process a mount namespace of its own, so that what it mounts is seen by its
// children and vanishes with it. Where plain root privileges are missing it tries a user
// namespace. Returns the reason on failure, empty on success.
inline std::string EnterPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const int plain_error = errno;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no mount namespace can be made here (") + std::strerror(plain_error) +
             ")";
    }
    auto write_file = [](const char* path, const std::string& text) {
      std::ofstream out(path);
      out << text;
      return static_cast<bool>(out.flush());
    };
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return "the user namespace's id maps cannot be written";
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mounts cannot be made private (") + std::strerror(errno) + ")";
  }
  return {};
}

// A tmpfs of a few pages mounted on a fresh directory, for a disk that fills up or turns
// read-only.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::filesystem::path& dir, std::size_t bytes) : dir_(dir) {
    skip_reason_ = EnterPrivateMountNamespace();
    if (!skip_reason_.empty()) return;
    std::filesystem::create_directories(dir_);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      skip_reason_ =
          std::string("mounting a tmpfs is not permitted here (") + std::strerror(errno) + ")";
      return;
    }
    mounted_ = true;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  const std::string& skip_reason() const { return skip_reason_; }

  bool RemountReadOnly() {
    return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }

  // Fills the file system with `filler` until about `leave_free` bytes stay free; false when
  // the filler cannot be written.
  bool FillLeaving(const std::filesystem::path& filler, std::size_t leave_free) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string chunk(4096, 'f');
    off_t size = 0;
    while (::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size())) {
      size += static_cast<off_t>(chunk.size());
    }
    const off_t keep = size > static_cast<off_t>(leave_free) ? size - leave_free : 0;
    const bool done = size > 0 && ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return done;
  }

 private:
  std::filesystem::path dir_;
  std::string skip_reason_;
  bool mounted_ = false;
};

// Sets the immutable attribute on a file for the life of the object: nobody, root included, can
// then replace, rename or delete it. ok() is false where the file system or the privileges do
// not allow it.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::filesystem::path& path) : path_(path) {
    ok_ = SetImmutable(true, error_);
  }
  ~ImmutableFile() {
    std::string ignored;
    if (ok_) SetImmutable(false, ignored);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool SetImmutable(bool on, std::string& error) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done) error = std::strerror(errno);
    ::close(fd);
    return done;
  }

  std::filesystem::path path_;
  std::string error_;
  bool ok_ = false;
};

}  // namespace quillnet::testing
