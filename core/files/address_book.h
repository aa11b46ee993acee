#pragma once

// The address book "address.dat" in the current folder: read, searched and added to through
// core/files/file_system.h and core/files/file_replacement.h. How its text divides into entries is
// core/formats/address_entries.h's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/address_entries.h"

namespace quillnet {

inline constexpr char kAddressBookFile[] = "address.dat";
inline constexpr char kAddressBookCopy[] = "address.bkp";

// How long an update waits for another program to let go of the book's lock.
inline constexpr std::chrono::milliseconds kAddressBookLockWait{5000};

// Adds an entry (an empty line, the screen name, the key) at the end of "address.dat", which
// must exist. A screen name or key holding a line break or a byte 26 is refused before anything
// is read, as it would break the book. The book is copied piece by piece into a new
// "address.bkp" (a leftover one is removed first), the entry added, and the copy flushed and
// renamed over "address.dat" in one step, under an exclusive lock held from reading the book to
// the rename; on any failure "address.dat" keeps its old content and no copy is left.
// A book whose text (up to a byte 26) does not end in a line break (CR LF or a lone LF) gets a
// CR LF before the entry, so that the entry's empty line stands on a line of its own; an empty
// book gets none. When another program holds the book's lock for longer than `lock_wait`, the
// update fails with "address.dat is in use by another program" and nothing is written.
void AppendAddressEntry(std::string_view screen_name, std::string_view key,
                        std::chrono::milliseconds lock_wait = kAddressBookLockWait);

// Refuses, as AppendAddressEntry does before it reads anything, a screen name or key holding a
// line break or a byte 26, so that a caller can refuse such an entry before it asks anything.
void CheckAddressEntry(std::string_view screen_name, std::string_view key);

// Creates an empty "address.dat", readable and writable by its owner alone (0600). The file is
// made as a copy created exclusively (never through a link) and renamed into place only where
// nothing stands under the book's name; a book already there, or anything else under its name,
// is left as it is and the creation fails with an error naming it.
void CreateAddressBook();

// The book's text, line breaks included, up to its end (a byte 26 ends it), handed over piece by
// piece, so that memory does not grow with the book.
void ReadAddressBook(const std::function<void(std::string_view)>& piece);

// The key of a correspondent: that of the last entry whose screen name is `screen_name`. Entries
// written exactly as given come first; failing those, names that differ only in the case of the
// letters a to z count, as long as they all give the same key. No entry, or entries of several
// spellings with different keys, is an error naming the screen name and a few of the spellings.
//
// The book is read piece by piece and memory stays flat whatever its lines hold: a name line
// longer than `screen_name` is not kept (it cannot match), and a key is kept up to its first
// kKeptKeyBytes bytes, which is all that is returned for a longer one (a key's first 32
// characters are all that scrambling uses). Keys are compared on what is kept of them. Once
// more than kTrackedSpellings spellings of the name have been met, spellings whose last keys
// agree can no longer be told from spellings whose earlier keys differed, so any two differing
// keys among them are an error.
inline constexpr std::size_t kTrackedSpellings = 64;
std::string CorrespondentKey(std::string_view screen_name);

// What CorrespondentKey finds for a screen name, and among how many entries.
struct Correspondent {
  std::string key;
  // The entries the key was chosen among: those written exactly as given, or, failing those,
  // those of every other spelling. The key is the last one's where there are several.
  std::size_t entries = 0;
  bool exact = false;  // the book holds the name written exactly as given
};

// The same search as CorrespondentKey, with the same errors, except that a name no entry holds
// in any spelling gives nullopt.
std::optional<Correspondent> FindCorrespondent(std::string_view screen_name);

// The most of the book read for its list of names, and the longest name the list holds.
inline constexpr std::uint64_t kNamesReadLimit = std::uint64_t{4} << 20;
inline constexpr std::size_t kListedNameBytes = 256;

// The screen names of the book's entries, for a list to choose a correspondent from: each once,
// in the order first met, as far as the first `most_bytes` of the book's text reach. An empty
// name, one longer than kListedNameBytes and one that the bound cuts are left out. The book is
// read piece by piece, and memory grows with the names listed, not with the book.
class AddressBookNames {
 public:
  explicit AddressBookNames(std::uint64_t most_bytes = kNamesReadLimit) : most_bytes_(most_bytes) {}

  // Reads the names again where the book may have changed since they were read: another file
  // under its name, another size, time of change or time of status change, or a book changed so
  // shortly before it was read that a later change could carry the same time. Returns whether
  // the names were read again (or found gone with the book). Where there is no book there are no
  // names. Another failure to open or read the book leaves no names and raises its error.
  bool Refresh();

  const std::vector<std::string>& Names() const { return names_; }
  // False where the book goes on past what was read of it.
  bool Whole() const { return whole_; }

 private:
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t changed_ns = 0;         // st_mtim
    std::int64_t status_changed_ns = 0;  // st_ctim
    bool operator==(const Stamp&) const = default;
  };
  enum class State { kUnread, kNoBook, kRead };

  void Forget();

  std::uint64_t most_bytes_;
  State state_ = State::kUnread;
  Stamp stamp_;
  bool recent_ = false;  // the book read had changed too shortly before to trust its time
  std::vector<std::string> names_;
  bool whole_ = true;
};

}  // namespace quillnet
