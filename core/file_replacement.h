#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/file_system.h"

namespace quillnet {

// The one way the program replaces a file of the current folder: the new contents go to a copy
// created exclusively (never opening whatever already stands at its name), written in full and
// flushed; just before the rename the target must still be the entry it was when it was read;
// then the copy is renamed over the target in one step and the folder flushed. On any failure the
// copy is removed and the target stays exactly as it was.
class FileReplacement {
 public:
  // A copy under a name of its own: a leftover file of that name is removed as a name (a link is
  // never followed), whatever it is, before the copy is created.
  static FileReplacement WithCopyNamed(std::string target, std::string copy_name, mode_t mode);
  // A copy under a new hidden name "<prefix>XXXXXX" in the target's folder.
  static FileReplacement WithUniqueCopy(std::string target, const std::string& prefix, mode_t mode);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  void Write(std::string_view bytes);

  // Puts the copy in the target's place, provided the target's entry is still `expected`
  // (nullopt: still no entry at all).
  void Commit(const std::optional<FileId>& expected);

  const std::string& copy_name() const { return copy_; }

 private:
  FileReplacement(std::string target, std::string copy, FileHandle file);
  void PutInPlace(const std::optional<FileId>& expected);
  // Removes the copy, unless it has taken the target's place.
  void Discard() noexcept;

  std::string target_;
  std::string copy_;  // empty once renamed or removed
  FileHandle file_;
};

// Makes SIGINT, SIGTERM and SIGHUP remove the copy of a replacement under way before the process
// ends as the signal would have ended it.
void RemoveCopiesOnTerminationSignals();

}  // namespace quillnet
