#include "address_book.h"

#include <sys/file.h>

#include <cerrno>
#include <optional>

#include "file_replacement.h"
#include "io_error.h"
#include "text_file.h"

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

// Opens "address.dat" and takes its exclusive lock. A copy of the program that renamed a new
// book into place while this one waited leaves the lock on a file that is no longer the book,
// so the lock is only kept once the open file is still the one under the book's name.
LockedBook OpenLockedBook() {
  for (;;) {
    FileHandle book = OpenForReading(kAddressBookFile);
    while (::flock(book.get(), LOCK_EX) != 0) {
      if (errno != EINTR) throw IoError::FromErrno(errno);
    }
    const std::optional<FileId> entry = EntryId(kAddressBookFile);
    if (entry && ResolvedId(kAddressBookFile) == IdOf(book.get())) {
      return {std::move(book), *entry};
    }
  }
}

}  // namespace

void AppendAddressEntry(std::string_view screen_name, std::string_view key) {
  CheckEntryField(screen_name);
  CheckEntryField(key);
  LockedBook locked = OpenLockedBook();
  const mode_t mode = PermissionsOf(locked.file.get());
  TextReader book(std::move(locked.file));
  auto copy = FileReplacement::WithCopyNamed(kAddressBookFile, kAddressBookCopy, mode);
  for (std::string_view piece = book.NextPiece(); !piece.empty(); piece = book.NextPiece()) {
    copy.Write(piece);
  }
  std::string entry;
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

std::string ReadAddressBook() {
  std::string text;
  ReadAddressBook([&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace quillnet
