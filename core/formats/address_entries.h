#pragma once

// The address book's entries in its text. Pure: no file access, so that every build of the
// program, the browser page among them, reads a book alike. Reading the file itself is
// core/files/address_book.h's.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillnet {

// The most of a key a reader of the book keeps: a key's first 32 characters are all that
// scrambling uses, and a longer key line is kept only this far, so that memory does not grow with
// the book's longest line.
inline constexpr std::size_t kKeptKeyBytes = 4096;

// One entry of the book: an empty line, then the screen name and the key on lines of their own.
// A reader with a line bound keeps only the first bytes of a longer field and says so.
struct AddressEntry {
  std::string name;
  std::string key;
  bool name_cut = false;  // `name` is the start of a longer name
  bool key_cut = false;   // `key` is the start of a longer key
  // Where the entry stands in the text: the number of lines before its empty line, so that the
  // entry of a line shown to the user can be found (its name and key are the next two lines).
  std::size_t line = 0;
};

// Finds the entries of a book as its text arrives piece by piece. Lines end with CR LF or a lone
// LF; a line that does not follow an empty one where an entry would start belongs to no entry.
// With a `line_bound`, a line longer than that many bytes (its CR LF not counted) is kept only up
// to the bound, so that memory does not grow with the book's longest line.
class AddressEntryReader {
 public:
  static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

  explicit AddressEntryReader(std::function<void(const AddressEntry&)> entry,
                              std::size_t line_bound = kUnbounded);
  void Feed(std::string_view piece);
  void Finish();

 private:
  struct Line {
    std::string text;
    bool cut = false;
  };
  void TakeLine(Line line);

  std::function<void(const AddressEntry&)> entry_;
  std::size_t line_bound_;
  Line current_;              // up to one byte over the bound, which may be the CR of a CR LF
  std::vector<Line> window_;  // the lines of an entry not yet complete
  std::size_t lines_ = 0;     // the lines taken so far
};

// The entries of a whole "address.dat" given as its bytes: its text ends at the first byte 26.
std::vector<AddressEntry> AddressBookEntries(std::string_view file_bytes);

// The entry of a book that the line numbered `line` (from 0) of its bytes belongs to: the
// entry's empty line, its name or its key; nullopt for a line of no entry. The bytes are read as
// AddressBookEntries reads them, and only as far as the line's entry can reach.
std::optional<AddressEntry> EntryOfLine(std::string_view file_bytes, std::size_t line);

}  // namespace quillnet
