#pragma once

#include <string>
#include <string_view>

namespace quillnet {

inline constexpr char kAddressBookFile[] = "address.dat";
inline constexpr char kAddressBookCopy[] = "address.bkp";

// Adds an entry (an empty line, the screen name, the key) at the end of "address.dat", which
// must exist. The new book is written in full to "address.bkp", flushed to the disk and renamed
// over "address.dat" in one step, under an exclusive lock held from reading the book to the
// rename; on any failure "address.dat" keeps its old content.
void AppendAddressEntry(std::string_view screen_name, std::string_view key);

// The whole book as one text, line breaks included, up to its end (a byte 26 ends it).
std::string ReadAddressBook();

}  // namespace quillnet
