// The address book's entries from its text, with no file access, so that every build of the
// program, the browser page among them, reads a book alike.
#include <utility>

#include "core/address_book.h"
#include "core/text_file.h"

namespace quillnet {

AddressEntryReader::AddressEntryReader(std::function<void(const AddressEntry&)> entry)
    : entry_(std::move(entry)) {}

void AddressEntryReader::Feed(std::string_view piece) {
  for (std::size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
    current_.append(piece.substr(0, end));
    if (!current_.empty() && current_.back() == '\r') current_.pop_back();
    Line(std::move(current_));
    current_.clear();
    piece.remove_prefix(end + 1);
  }
  current_.append(piece);
}

void AddressEntryReader::Finish() {
  if (!current_.empty()) Line(std::move(current_));
  current_.clear();
}

// Entries are an empty line, the name and the key; whatever came before the first entry is no
// entry.
void AddressEntryReader::Line(std::string line) {
  window_.push_back(std::move(line));
  if (window_.size() < 3) return;
  if (!window_[0].empty()) {
    window_.erase(window_.begin());
    return;
  }
  entry_(AddressEntry{std::move(window_[1]), std::move(window_[2])});
  window_.clear();
}

std::vector<AddressEntry> AddressBookEntries(std::string_view file_bytes) {
  std::vector<AddressEntry> entries;
  AddressEntryReader reader([&entries](const AddressEntry& entry) { entries.push_back(entry); });
  reader.Feed(file_bytes.substr(0, file_bytes.find(static_cast<char>(kEndOfText))));
  reader.Finish();
  return entries;
}

}  // namespace quillnet
