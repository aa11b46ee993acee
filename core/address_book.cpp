#include "core/address_book.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/display_codec.h"

#include "core/file_replacement.h"
#include "core/io_error.h"
#include "core/text_file.h"

namespace quillnet {
namespace {

// A field of an entry stands on a line of its own; a line break or a byte 26 (which ends the
// text for every reader) would break the book.
void CheckEntryField(std::string_view field) {
  if (field.find_first_of(std::string_view("\r\n\x1A", 3)) != std::string_view::npos) {
    throw Error("A screen name or key cannot hold a line break or a Ctrl-Z (byte 26)");
  }
}

struct LockedBook {
  FileHandle file;
  FileId entry;  // the folder entry "address.dat" as it stood when the lock was taken
};

// Opens "address.dat" and takes its exclusive lock, waiting for it until `deadline`. A copy of
// the program that renamed a new book into place while this one waited leaves the lock on a file
// that is no longer the book, so the lock is only kept once the open file is still the one under
// the book's name.
LockedBook OpenLockedBook(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    FileHandle book = OpenForReading(kAddressBookFile);
    if (!LockExclusiveBy(book.get(), deadline)) {
      throw IoError(IoError::kAccessDenied,
                    std::string(kAddressBookFile) + " is in use by another program");
    }
    const std::optional<FileId> entry = EntryId(kAddressBookFile);
    if (entry && ResolvedId(kAddressBookFile) == IdOf(book.get())) {
      return {std::move(book), *entry};
    }
  }
}

}  // namespace

void AppendAddressEntry(std::string_view screen_name, std::string_view key,
                        std::chrono::milliseconds lock_wait) {
  CheckEntryField(screen_name);
  CheckEntryField(key);
  LockedBook locked = OpenLockedBook(std::chrono::steady_clock::now() + lock_wait);
  const mode_t mode = PermissionsOf(locked.file.get());
  TextReader book(std::move(locked.file));
  auto copy = FileReplacement::WithCopyNamed(kAddressBookFile, kAddressBookCopy, mode);
  char last = '\n';  // an empty book needs no line break before its first entry
  for (std::string_view piece = book.NextPiece(); !piece.empty(); piece = book.NextPiece()) {
    copy.Write(piece);
    last = piece.back();
  }
  // Readers end a line at CR LF or at a lone LF; a last line without either (a lone CR, kept as
  // it was, included) is ended here, or the entry's empty line would join it.
  std::string entry = last == '\n' ? "" : "\r\n";
  entry.append("\r\n").append(screen_name).append("\r\n").append(key).append("\r\n");
  copy.Write(entry);
  copy.Commit(locked.entry);
  book.Close();  // releases the lock
}

void ReadAddressBook(const std::function<void(std::string_view)>& piece) {
  TextReader book(OpenForReading(kAddressBookFile));
  for (std::string_view text = book.NextPiece(); !text.empty(); text = book.NextPiece()) {
    piece(text);
  }
  book.Close();
}

namespace {

std::string InCapitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return capitals;
}

}  // namespace

std::string CorrespondentKey(std::string_view screen_name) {
  // Entries are an empty line, the name and the key; whatever came before the first entry is
  // no entry. The last key of each spelling that matches is kept.
  const std::string wanted = InCapitals(screen_name);
  std::optional<std::string> exact;
  std::map<std::string, std::string> by_spelling;
  AddressEntryReader entries([&](const AddressEntry& entry) {
    if (entry.name == screen_name) exact = entry.key;
    if (InCapitals(entry.name) == wanted) by_spelling[entry.name] = entry.key;
  });
  ReadAddressBook([&entries](std::string_view piece) { entries.Feed(piece); });
  entries.Finish();

  if (exact) return *exact;
  const std::string shown = BytesToDisplay(screen_name);
  if (by_spelling.empty()) {
    throw Error("The address book has no entry for \"" + shown + "\"");
  }
  for (const auto& [name, key] : by_spelling) {
    if (key != by_spelling.begin()->second) {
      std::string spellings;
      for (const auto& [other, unused] : by_spelling) {
        if (!spellings.empty()) spellings += ", ";
        spellings += '"';
        spellings += BytesToDisplay(other);
        spellings += '"';
      }
      throw Error("The address book has entries for " + spellings +
                  " with different keys; give \"" + shown + "\" as written in one of them");
    }
  }
  return by_spelling.begin()->second;
}

std::string ReadAddressBook() {
  std::string text;
  ReadAddressBook([&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace quillnet
