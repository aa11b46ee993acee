#pragma once

// The address book "address.dat" in the current folder: read, searched and added to through
// core/file_system.h and core/file_replacement.h. How its text divides into entries is
// core/address_entries.h's.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/address_entries.h"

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

}  // namespace quillnet
