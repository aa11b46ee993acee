/*
 * Gives a test a directory of its own to work in, with helpers that make, read and list files
 * there. ScopedTempCwd changes the current directory of the whole process, so relative names given
 * to the helpers, and child processes started meanwhile, land in the fresh directory until the
 * object goes. The old directory is then current again and the fresh one is removed with all it
 * holds.
 */
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillnet::testing {

// Makes a fresh directory the current one for the life of the object, as the program works on
// the files of its current directory.
class ScopedTempCwd {
 public:
  ScopedTempCwd() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillnet-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's, so the pattern must be writable and is
    // copied to path_ only afterwards. A failure throws before the current directory has changed.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScopedTempCwd() {
    std::error_code ignored;
    // The directory is left before it is removed. The error_code overloads keep a failed cleanup
    // from throwing out of the destructor.
    std::filesystem::current_path(previous_, ignored);
    // A test may have taken away the owner's rights to the directory, without which its entries
    // could not be deleted.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempCwd(const ScopedTempCwd&) = delete;
  ScopedTempCwd& operator=(const ScopedTempCwd&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Makes a socket under `path`, as a program serving on it would.
inline void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("no socket could be made");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is not written, so sun_path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // bind() makes the file, and closing the descriptor does not remove it: the socket stays at
  // `path` with nothing listening.
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  if (bound != 0) throw std::runtime_error("no socket could be made at " + path);
}

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in the current directory, sorted.
inline std::string ListDirectory(const std::filesystem::path& dir = ".") {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is iterated in no set order; sorted, the files B and A give "A B", and an empty
  // directory gives "".
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace quillnet::testing
