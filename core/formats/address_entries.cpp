#include "core/formats/address_entries.h"

#include <algorithm>
#include <utility>

#include "core/message/single_byte_text.h"

namespace quillnet {

AddressEntryReader::AddressEntryReader(std::function<void(const AddressEntry&)> entry,
                                       std::size_t line_bound)
    : entry_(std::move(entry)), line_bound_(line_bound) {}

void AddressEntryReader::Feed(std::string_view piece) {
  for (;;) {
    const std::size_t end = piece.find('\n');
    const std::string_view part = piece.substr(0, end);
    // One byte over the bound is kept, as it may be the CR of the line's CR LF.
    const std::size_t room =
        line_bound_ == kUnbounded
            ? part.size()
            : line_bound_ + 1 - std::min(current_.text.size(), line_bound_ + 1);
    if (part.size() > room) current_.cut = true;
    current_.text.append(part.substr(0, room));
    if (end == std::string_view::npos) return;
    Line line = std::move(current_);
    current_ = Line{};
    if (!line.cut && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    TakeLine(std::move(line));
    piece.remove_prefix(end + 1);
  }
}

void AddressEntryReader::Finish() {
  if (!current_.text.empty()) TakeLine(std::move(current_));
  current_ = Line{};
}

// Entries are an empty line, the name and the key; whatever came before the first entry is no
// entry.
void AddressEntryReader::TakeLine(Line line) {
  if (line_bound_ != kUnbounded && line.text.size() > line_bound_) {
    line.cut = true;
    line.text.resize(line_bound_);
  }
  window_.push_back(std::move(line));
  ++lines_;
  if (window_.size() < 3) return;
  if (!window_[0].text.empty() || window_[0].cut) {
    window_.erase(window_.begin());
    return;
  }
  entry_(AddressEntry{.name = std::move(window_[1].text),
                      .key = std::move(window_[2].text),
                      .name_cut = window_[1].cut,
                      .key_cut = window_[2].cut,
                      .line = lines_ - 3});
  window_.clear();
}

std::vector<AddressEntry> AddressBookEntries(std::string_view file_bytes) {
  std::vector<AddressEntry> entries;
  AddressEntryReader reader([&entries](const AddressEntry& entry) { entries.push_back(entry); });
  reader.Feed(TextBeforeEnd(file_bytes));
  reader.Finish();
  return entries;
}

std::optional<AddressEntry> EntryOfLine(std::string_view file_bytes, std::size_t line) {
  std::string_view text = TextBeforeEnd(file_bytes);
  // An entry that holds the line starts at most two lines before it and ends two lines after
  // its start: nothing past the end of the second line after it is needed.
  std::size_t end = 0;
  for (std::size_t breaks = 0; breaks < line + 3 && end != std::string_view::npos; ++breaks) {
    end = text.find('\n', end);
    if (end != std::string_view::npos) ++end;
  }
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::optional<AddressEntry> found;
  AddressEntryReader reader([&found, line](const AddressEntry& entry) {
    if (entry.line <= line && line <= entry.line + 2) found = entry;
  });
  reader.Feed(text);
  reader.Finish();
  return found;
}

}  // namespace quillnet
