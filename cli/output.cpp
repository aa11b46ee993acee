#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>

#include "command.h"
#include "core/io_error.h"
#include "core/message/code_page.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"
#include "core/message/utf8.h"
#include "given_file.h"

namespace quillnet::cli {
namespace {

class Stdout : public Output {
 public:
  void Write(std::string_view bytes) override {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
      throw IoError::FromErrno(errno);
    }
  }
  void Finish() override {
    if (std::fflush(stdout) != 0) throw IoError::FromErrno(errno);
  }
};

// An output that collects small writes into large ones. A write already large, as each piece of
// a run's result is, goes out as it stands, after what the buffer holds: copying it into the
// buffer first would cost a pass over the whole result.
class Buffered : public Output {
 public:
  Buffered() { buffer_.reserve(kBufferSize); }
  void Write(std::string_view bytes) override {
    if (buffer_.size() + bytes.size() > kBufferSize || bytes.size() >= kLargeWrite) Flush();
    if (bytes.size() >= kLargeWrite) {
      Put(bytes);
    } else {
      buffer_.append(bytes);
    }
  }

 protected:
  virtual void Put(std::string_view bytes) = 0;
  void Flush() {
    if (!buffer_.empty()) Put(buffer_);
    buffer_.clear();
  }
  void Drop() { buffer_.clear(); }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr std::size_t kLargeWrite = 64 * 1024;
  std::string buffer_;
};

// Standard output redirected to a regular file at its end (the shell's `>`, or `{ ...; } >`
// after what came before): what a run wrote there can be cut off again, so the run may begin
// again, or take back what a failed run wrote.
class RewindableStdout : public Buffered {
 public:
  explicit RewindableStdout(off_t start) : start_(start) {}
  // What a run that failed wrote and did not take back reaches the file, as stdio's buffer of the
  // other standard output does when the program ends.
  ~RewindableStdout() override {
    try {
      Flush();
    } catch (const std::exception&) {  // the run's own error is the one reported
    }
  }
  void Finish() override { Flush(); }
  bool CanStartOver() const override { return true; }
  void StartOver() override {
    Drop();
    if (::ftruncate(STDOUT_FILENO, start_) != 0 || ::lseek(STDOUT_FILENO, start_, SEEK_SET) < 0) {
      throw IoError::FromErrno(errno);
    }
  }

 private:
  void Put(std::string_view bytes) override { WriteAll(STDOUT_FILENO, bytes); }
  off_t start_;
};

// Where standard output stands when it can be rewound: a regular file not opened to append (a
// file shared with other writers), with nothing after the position that cutting back would lose.
std::optional<off_t> RewindableStart() {
  struct stat st {};
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) || ::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  const off_t position = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (position < 0 || position != st.st_size) return std::nullopt;
  return position;
}

// A regular file, replaced once the whole result is in its copy.
class Replacement : public Buffered {
 public:
  Replacement(FileReplacement copy, std::optional<FileId> entry)
      : copy_(std::move(copy)), entry_(entry) {}
  void Finish() override {
    Flush();
    copy_.Commit(entry_);
  }
  // Nothing of the copy is seen before Finish, so it may be begun again.
  bool CanStartOver() const override { return true; }
  void StartOver() override {
    Drop();
    copy_.Empty();
  }

 private:
  void Put(std::string_view bytes) override { copy_.Write(bytes); }
  FileReplacement copy_;
  std::optional<FileId> entry_;
};

// A descriptor written as it stands: its position and its append mode are those of whoever
// opened it, so the result lands where the shell's redirection says.
class Descriptor : public Buffered {
 public:
  explicit Descriptor(int fd, FileHandle owned = {}) : fd_(fd), owned_(std::move(owned)) {}
  void Finish() override {
    Flush();
    owned_.Close();
  }

 private:
  void Put(std::string_view bytes) override { WriteAll(fd_, bytes); }
  int fd_;
  FileHandle owned_;
};

// A regular file written in place, emptied just before the first bytes go in: a run that fails
// before writing anything leaves it as it was.
class InPlace : public Buffered {
 public:
  explicit InPlace(FileHandle file) : file_(std::move(file)) {}
  void Finish() override {
    Flush();
    Empty();
    SyncToDisk(file_.get());
    file_.Close();
  }

 private:
  void Put(std::string_view bytes) override {
    Empty();
    WriteAll(file_.get(), bytes);
  }
  void Empty() {
    if (emptied_) return;
    if (::ftruncate(file_.get(), 0) != 0) throw IoError::FromErrno(errno);
    emptied_ = true;
  }
  FileHandle file_;
  bool emptied_ = false;
};

// The permissions a new file gets from the user's umask.
mode_t NewFilePermissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw IoError::FromErrno(errno);
}

void RefuseInput(const std::string& path, const struct stat& st,
                 const std::vector<FileId>& inputs) {
  if (S_ISREG(st.st_mode) && std::ranges::find(inputs, FileId::Of(st)) != inputs.end()) {
    throw Error(path + " is the input file; write the output to another file");
  }
}

std::unique_ptr<Output> DescriptorOutput(const std::string& path, int fd,
                                         const std::vector<FileId>& inputs) {
  const int flags = ::fcntl(fd, F_GETFL);
  struct stat st {};
  if (flags < 0 || ::fstat(fd, &st) != 0) {
    throw Error(path + " is descriptor " + std::to_string(fd) + ", which is not open");
  }
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH)) {
    throw Error(path + " is descriptor " + std::to_string(fd) + ", which is not open for writing");
  }
  RefuseInput(path, st, inputs);
  return std::make_unique<Descriptor>(fd);
}

// A named pipe or a character device (a terminal, /dev/null), opened to be written to. Opening
// never waits: a named pipe that nothing reads from is an error.
std::unique_ptr<Output> SpecialFileOutput(const std::string& path, const NameInFolder& place,
                                          const struct stat& st) {
  FileHandle file(::openat(place.folder.get(), place.name.c_str(),
                           O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENXIO && S_ISFIFO(st.st_mode)) {
      throw IoError(IoError::kAccessDenied, path + " is a named pipe that nothing reads from");
    }
    throw IoError::FromErrno(errno).NamingFile(path);
  }
  if (IdOf(file.get()) != FileId::Of(st)) {
    throw IoError(IoError::kAccessDenied, path + " was changed by another program meanwhile");
  }
  ClearNonBlocking(file.get());
  const int fd = file.get();
  return std::make_unique<Descriptor>(fd, std::move(file));
}

// Where no new file can be made beside the target but the target itself may be written, it is
// written in place, as the shell's > would, and the user is told what that risks.
std::unique_ptr<Output> InPlaceOutput(const std::string& path, const NameInFolder& place,
                                      const struct stat& st, const FolderTakesNoNewFile& why) {
  FileHandle file(::openat(place.folder.get(), place.name.c_str(),
                           O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) throw why.NamingFile(path);
  if (IdOf(file.get()) != FileId::Of(st)) {
    throw IoError(IoError::kAccessDenied, path + " was changed by another program meanwhile");
  }
  ClearNonBlocking(file.get());
  std::cerr << ForTerminal("quillnet-cli: note: no new file can be made beside " + path + " (" +
                           WithFullStop(why.what()) +
                           "), so it is written in place: a run that fails leaves it partly "
                           "written.\n");
  return std::make_unique<InPlace>(std::move(file));
}

}  // namespace

std::unique_ptr<Output> StandardOutput() {
  std::fflush(stdout);  // nothing of stdio's lands after the place cut back to
  if (const std::optional<off_t> start = RewindableStart()) {
    return std::make_unique<RewindableStdout>(*start);
  }
  return std::make_unique<Stdout>();
}

void Print(std::string_view utf8) {
  Stdout out;
  out.Write(utf8);
  out.Finish();
}

void PrintLine(std::string_view bytes) { Print(ForTerminal(BytesToDisplay(bytes)) + "\n"); }

void AppendForTerminal(std::string_view utf8, std::string& shown) {
  constexpr char32_t kReplacement = 0xFFFD;
  shown.reserve(shown.size() + utf8.size());
  Utf8Reader reader;
  std::size_t begun = 0;  // where the character being read began
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (reader.needed == 0) begun = i;
    switch (reader.Byte(b)) {
      case 0:
        continue;
      case -1:
        AppendUtf8(kReplacement, shown);
        // A byte that cut a character short may begin the next one.
        if (i > begun) --i;
        continue;
      default:
        break;
    }
    const char32_t ch = reader.ch;
    if (ch == '\n' || ch == '\t' || (ch >= 0x20 && ch < 0x7F)) {
      shown.push_back(static_cast<char>(ch));
    } else if (ch < 0x20) {
      AppendUtf8(code_page::kControlPictures + ch, shown);
    } else if (ch == 0x7F) {
      AppendUtf8(code_page::kDeletePicture, shown);
    } else if (ch < 0xA0) {
      AppendUtf8(kReplacement, shown);
    } else {
      shown.append(utf8.substr(begun, i + 1 - begun));
    }
  }
  if (reader.needed != 0) AppendUtf8(kReplacement, shown);
}

std::string ForTerminal(std::string_view utf8) {
  std::string shown;
  AppendForTerminal(utf8, shown);
  return shown;
}

void Warn(std::string_view message) {
  std::fflush(stdout);
  std::cerr << kProgram << ": warning: " << ForTerminal(WithFullStop(message)) << '\n';
}

std::unique_ptr<Output> OutputFile(const std::string& path, const std::vector<FileId>& inputs) {
  if (const std::optional<int> fd = DescriptorNamedBy(path)) {
    return DescriptorOutput(path, *fd, inputs);
  }
  NameInFolder place;
  std::optional<struct stat> st;
  try {
    place = OpenFolderOf(path);
    st = EntryStatusAt(place.folder.get(), place.name);
  } catch (const IoError& e) {
    throw e.NamingFile(path);
  }
  if (!st || S_ISREG(st->st_mode)) {
    if (st) RefuseInput(path, *st, inputs);
    const mode_t mode = st ? st->st_mode & 07777 : NewFilePermissions();
    const FileOwner owner = st ? FileOwner::Of(*st) : FileOwner{};
    const std::optional<FileId> entry = st ? std::optional<FileId>(FileId::Of(*st)) : std::nullopt;
    NameInFolder replaced{FileHandle(::fcntl(place.folder.get(), F_DUPFD_CLOEXEC, 0)), place.name,
                          place.can_sync};
    if (replaced.folder.get() < 0) throw IoError::FromErrno(errno);
    try {
      return std::make_unique<Replacement>(
          FileReplacement::WithUniqueCopy(std::move(replaced), path, kOutputCopyPrefix, mode,
                                          owner),
          entry);
    } catch (const FolderTakesNoNewFile& e) {
      if (!st) throw e.NamingFile(path);
      return InPlaceOutput(path, place, *st, e);
    } catch (const IoError& e) {
      // Errors that name their file already say which; the others are about this one.
      if (std::string_view(e.what()).starts_with(path)) throw;
      throw e.NamingFile(path);
    }
  }
  // A link as the last name is refused rather than followed: following it safely would mean
  // resolving it by hand, and a link planted in a shared folder (/tmp) by another user would then
  // lead the output onto any file the user may write.
  if (S_ISLNK(st->st_mode)) {
    throw IoError(IoError::kAccessDenied,
                  path +
                      " is a symbolic link, which -o does not write through; name the file it "
                      "leads to");
  }
  if (S_ISFIFO(st->st_mode) || S_ISCHR(st->st_mode)) return SpecialFileOutput(path, place, *st);
  ThrowNotAFile(path, st->st_mode);  // a folder, a socket, a disk
}

}  // namespace quillnet::cli
