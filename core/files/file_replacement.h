#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/file_system.h"
#include "core/files/stale_copies.h"
#include "core/files/termination_signals.h"
#include "core/io_error.h"

namespace quillnet {

// The folder of a replacement does not take a new file (no write permission, a read-only or
// immutable folder): nothing was created. Its message is that of the system's error.
class FolderTakesNoNewFile : public IoError {
 public:
  using IoError::IoError;
};

// The one way the program replaces a file: the new contents go to a copy created exclusively in
// the target's folder (never opening whatever already stands at its name), written in full and
// flushed; just before the rename the target must still be the entry it was when it was read and
// the copy's name must still be the file written; then the copy, linked from its open descriptor
// under a second new name, takes the target's place in one step, which is checked and undone
// when another program got in between; and the folder is flushed. On any failure the copy is
// removed and the target stays exactly as it was.
//
// The folder is opened once, as the kernel resolves the folder part of the path; the last name
// is only ever used relative to that open folder and never followed, so a link planted under the
// target's or the copy's name is never written through.
class FileReplacement {
 public:
  // A copy under a name of its own: a leftover file of that name is removed as a name (a link is
  // never followed), whatever it is, before the copy is created.
  static FileReplacement WithCopyNamed(const std::string& target, const std::string& copy_name,
                                       mode_t mode, FileOwner owner = {});
  // A copy under a new hidden name "<prefix>XXXXXX" in the target's folder.
  static FileReplacement WithUniqueCopy(const std::string& target, const std::string& prefix,
                                        mode_t mode, FileOwner owner = {});
  // The same in a folder the caller holds open; `shown` names the target in messages.
  static FileReplacement WithUniqueCopy(NameInFolder target, std::string shown,
                                        const std::string& prefix, mode_t mode, FileOwner owner);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  void Write(std::string_view bytes);
  // Takes back everything written: the copy is empty again, and the next write goes at its start.
  void Empty();

  // Puts the copy in the target's place, provided the target's entry is still `expected`
  // (nullopt: still no entry at all) and the copy's name still the file written.
  void Commit(const std::optional<FileId>& expected);

  // The copy's name in the target's folder.
  const std::string& copy_name() const { return copy_->name; }

 private:
  FileReplacement(NameInFolder target, std::string shown);
  // Creates the copy with the open flags `flags`, records it and gives it its owner and
  // permissions; returns false when the name is taken (with O_EXCL).
  bool CreateCopy(std::string name, mode_t mode, FileOwner owner);
  void PutInPlace(const std::optional<FileId>& expected);
  std::string LinkFromDescriptor(const std::string& prefix);
  // Removes the copy, unless it has taken the target's place or its name another file.
  void Discard() noexcept;

  std::string shown_;
  std::string target_;  // the last name, in copy_->folder
  bool can_sync_ = true;
  std::string link_prefix_;  // of the second name under which the copy takes the target's place
  // The copy's folder, name and identity; heap-held so that the record the signal handler reads
  // stays where it is when the replacement moves.
  std::unique_ptr<PendingCopy> copy_;
  bool copy_exists_ = false;  // the copy stands under its name and is recorded
  FileHandle file_;
};

}  // namespace quillnet
