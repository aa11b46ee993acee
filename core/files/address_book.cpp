#include "core/files/address_book.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/files/file_replacement.h"
#include "core/files/file_system.h"
#include "core/files/text_file.h"
#include "core/io_error.h"
#include "core/message/display_codec.h"
#include "core/message/single_byte_text.h"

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

void CheckAddressEntry(std::string_view screen_name, std::string_view key) {
  CheckEntryField(screen_name);
  CheckEntryField(key);
}

void CreateAddressBook() {
  if (EntryId(kAddressBookFile)) {
    throw IoError(IoError::kAccessDenied,
                  std::string(kAddressBookFile) + " is there already and was left as it is");
  }
  constexpr mode_t kNewBookPermissions = 0600;
  auto copy =
      FileReplacement::WithCopyNamed(kAddressBookFile, kAddressBookCopy, kNewBookPermissions);
  copy.Commit(std::nullopt);
}

void AppendAddressEntry(std::string_view screen_name, std::string_view key,
                        std::chrono::milliseconds lock_wait) {
  CheckAddressEntry(screen_name, key);
  LockedBook locked = OpenLockedBook(std::chrono::steady_clock::now() + lock_wait);
  const mode_t mode = PermissionsOf(locked.file.get());
  const FileOwner owner = OwnerOf(locked.file.get());
  TextReader book(std::move(locked.file));
  auto copy = FileReplacement::WithCopyNamed(kAddressBookFile, kAddressBookCopy, mode, owner);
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

// How many spellings an error message names before it says how many more there are.
constexpr std::size_t kNamedSpellings = 5;

// The spellings of a screen name met in the book, other than the one given: the last key of
// each of the first kTrackedSpellings of them, and whether all their entries agree.
class Spellings {
 public:
  void Add(const AddressEntry& entry) {
    ++entries_;
    const std::string_view key = std::string_view(entry.key).substr(0, kKeptKeyBytes);
    if (!first_key_) first_key_ = key;
    if (key != *first_key_) all_agree_ = false;
    if (const auto found = last_keys_.find(entry.name); found != last_keys_.end()) {
      found->second = key;
    } else if (last_keys_.size() < kTrackedSpellings) {
      last_keys_.emplace(entry.name, key);
    } else {
      complete_ = false;
    }
  }

  bool empty() const { return !first_key_; }
  std::size_t entries() const { return entries_; }

  // The key they give, or nullopt when they disagree: when the last keys of all spellings are
  // the same. Past the spellings tracked, only entries that all agree give a key.
  std::optional<std::string> Key() const {
    if (all_agree_) return first_key_;
    if (!complete_) return std::nullopt;
    const std::string& key = last_keys_.begin()->second;
    for (const auto& [name, last] : last_keys_) {
      if (last != key) return std::nullopt;
    }
    return key;
  }

  // The first few spellings in byte order, quoted, and how many more there are.
  std::string Named() const {
    std::string named;
    std::size_t count = 0;
    for (const auto& [name, key] : last_keys_) {
      if (count++ == kNamedSpellings) break;
      if (!named.empty()) named += ", ";
      named += '"';
      named += BytesToDisplay(name);
      named += '"';
    }
    if (!complete_) return named + " and more";
    if (last_keys_.size() > kNamedSpellings) {
      named += " and " + std::to_string(last_keys_.size() - kNamedSpellings) + " more";
    }
    return named;
  }

 private:
  std::optional<std::string> first_key_;
  bool all_agree_ = true;
  std::map<std::string, std::string> last_keys_;
  bool complete_ = true;  // every spelling met is in last_keys_
  std::size_t entries_ = 0;
};

}  // namespace

std::optional<Correspondent> FindCorrespondent(std::string_view screen_name) {
  // Entries are an empty line, the name and the key; whatever came before the first entry is
  // no entry. A name line longer than the name given cannot match it and is not kept.
  std::optional<std::string> exact;
  std::size_t exact_entries = 0;
  Spellings spellings;
  AddressEntryReader entries(
      [&](const AddressEntry& entry) {
        if (entry.name_cut || !SameIgnoringAToZCase(entry.name, screen_name)) return;
        if (entry.name == screen_name) {
          exact = entry.key;
          ++exact_entries;
        }
        spellings.Add(entry);
      },
      std::max(screen_name.size(), kKeptKeyBytes));
  ReadAddressBook([&entries](std::string_view piece) { entries.Feed(piece); });
  entries.Finish();

  if (exact) return Correspondent{exact->substr(0, kKeptKeyBytes), exact_entries, true};
  if (spellings.empty()) return std::nullopt;
  if (auto key = spellings.Key()) return Correspondent{*key, spellings.entries(), false};
  throw Error("The address book has entries for " + spellings.Named() +
              " with different keys; give \"" + BytesToDisplay(screen_name) +
              "\" as written in one of them");
}

std::string CorrespondentKey(std::string_view screen_name) {
  if (auto found = FindCorrespondent(screen_name)) return std::move(found->key);
  throw Error("The address book has no entry for \"" + BytesToDisplay(screen_name) + "\"");
}

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// How long after a change the file's times may still be given to a later change: the clock
// file systems stamp with runs a tick behind, and some keep times to the second or two.
constexpr std::int64_t kTimesSettleNs = std::int64_t{2'000'000'000};

}  // namespace

void AddressBookNames::Forget() {
  state_ = State::kUnread;
  names_.clear();
  whole_ = true;
}

bool AddressBookNames::Refresh() {
  FileHandle file;
  try {
    file = OpenForReading(kAddressBookFile);
  } catch (const IoError& e) {
    if (e.code() != IoError::kFileNotFound) {
      Forget();
      throw;
    }
    const bool changed = state_ != State::kNoBook;
    names_.clear();
    whole_ = true;
    state_ = State::kNoBook;
    return changed;
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    Forget();
    throw IoError::FromErrno(errno).NamingFile(kAddressBookFile);
  }
  const Stamp stamp{.device = static_cast<std::uint64_t>(st.st_dev),
                    .inode = static_cast<std::uint64_t>(st.st_ino),
                    .size = static_cast<std::uint64_t>(st.st_size),
                    .changed_ns = Nanoseconds(st.st_mtim),
                    .status_changed_ns = Nanoseconds(st.st_ctim)};
  if (state_ == State::kRead && stamp == stamp_ && !recent_) return false;

  Forget();
  std::vector<std::string> names;
  std::unordered_set<std::string> listed;
  AddressEntryReader entries(
      [&](const AddressEntry& entry) {
        if (entry.name.empty() || entry.name_cut) return;
        if (listed.insert(entry.name).second) names.push_back(entry.name);
      },
      kListedNameBytes);
  TextReader book(std::move(file));
  std::uint64_t read = 0;
  bool whole = true;
  for (std::string_view piece = book.NextPiece(); !piece.empty(); piece = book.NextPiece()) {
    if (piece.size() > most_bytes_ - read) {
      // The line the bound cuts is not taken: it may be a name cut short.
      entries.Feed(piece.substr(0, most_bytes_ - read));
      whole = false;
      break;
    }
    entries.Feed(piece);
    read += piece.size();
  }
  if (whole) entries.Finish();
  book.Close();

  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  recent_ = Nanoseconds(now) - stamp.changed_ns < kTimesSettleNs;
  names_ = std::move(names);
  whole_ = whole;
  stamp_ = stamp;
  state_ = State::kRead;
  return true;
}

}  // namespace quillnet
