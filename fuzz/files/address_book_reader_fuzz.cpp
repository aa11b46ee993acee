// The address-book reader on arbitrary file bytes. The input, repeated when its first byte asks
// for it so that books run past the reader's buffer, is written as "address.dat" and read.
//
// Checked: the book's text is the file's bytes up to the first byte 26, as the address book hands
// it over and as the text reader gives it piece by piece; no piece holds a 26, and past the end
// every read gives nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/address_book.h"
#include "core/files/text_file.h"
#include "core/io_error.h"
#include "fuzz_support.h"

using namespace quillnet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ScratchDirectory scratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string file(input);
  if (size > 0 && (data[0] & 0x80)) {
    // Past the 64 KiB the reader takes at a time, and then some.
    while (file.size() < 80 * 1024) file += input;
  }
  const std::string expected = file.substr(0, file.find('\x1A'));

  scratch.Within([&] {
    fuzzing::WriteFile(kAddressBookFile, file);
    std::string book;
    ReadAddressBook([&book](std::string_view piece) { book += piece; });
    FUZZ_CHECK(book == expected, "the book is the bytes up to the first 26");

    TextReader reader(OpenForReading(kAddressBookFile));
    std::string text;
    for (std::string_view piece = reader.NextPiece(); !piece.empty(); piece = reader.NextPiece()) {
      FUZZ_CHECK(piece.find('\x1A') == std::string_view::npos, "no piece holds a 26");
      text += piece;
    }
    FUZZ_CHECK(text == expected, "reading piece by piece gives the same text");
    FUZZ_CHECK(reader.AtEnd() && reader.NextPiece().empty() && reader.NextPiece().empty(),
               "every read past the end gives nothing");
    reader.Close();
  });
  return 0;
}
