#include "address_book.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io_error.h"
#include "text_file.h"

namespace quillnet {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens "address.dat" and takes its exclusive lock. A copy of the program that renamed a new
// book into place while this one waited leaves the lock on a file that is no longer the book,
// so the lock is only kept once the open file is still the one under the book's name.
FileHandle OpenLockedBook() {
  for (;;) {
    FileHandle book = OpenForReading(kAddressBookFile);
    while (::flock(book.get(), LOCK_EX) != 0) {
      if (errno != EINTR) throw IoError::FromErrno(errno);
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(book.get(), &opened) != 0) throw IoError::FromErrno(errno);
    if (::stat(kAddressBookFile, &named) != 0) {
      if (errno == ENOENT) continue;
      throw IoError::FromErrno(errno);
    }
    if (SameFile(opened, named)) return book;
  }
}

mode_t ModeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoError::FromErrno(errno);
  return st.st_mode & 07777;
}

void SyncCurrentDirectory() {
  FileHandle dir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

void WriteCopy(const std::string& contents, mode_t mode) {
  FileHandle copy(::open(kAddressBookCopy, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (copy.get() < 0) throw IoError::FromErrno(errno);
  if (::fchmod(copy.get(), mode) != 0) throw IoError::FromErrno(errno);
  WriteAll(copy.get(), contents);
  SyncToDisk(copy.get());
  copy.Close();
}

}  // namespace

void AppendAddressEntry(std::string_view screen_name, std::string_view key) {
  TextReader book(OpenLockedBook());
  std::string contents = book.ReadRest();
  contents.append("\r\n").append(screen_name).append("\r\n").append(key).append("\r\n");
  try {
    WriteCopy(contents, ModeOf(book.fd()));
    if (::rename(kAddressBookCopy, kAddressBookFile) != 0) throw IoError::FromErrno(errno);
  } catch (...) {
    ::unlink(kAddressBookCopy);
    throw;
  }
  SyncCurrentDirectory();
  book.Close();  // releases the lock
}

std::string ReadAddressBook() {
  TextReader book(OpenForReading(kAddressBookFile));
  std::string text = book.ReadRest();
  book.Close();
  return text;
}

}  // namespace quillnet
