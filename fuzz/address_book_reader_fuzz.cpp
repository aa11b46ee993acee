// The address-book reader on arbitrary file bytes. The input, repeated when its first byte asks
// for it so that books run past the reader's buffer, is written as "address.dat" and read.
//
// Checked: the book's text is the file's bytes up to the first byte 26, read whole or character
// by character first and then the rest; past the end every character is 26.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/address_book.h"
#include "core/io_error.h"
#include "core/text_file.h"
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
  const std::size_t first = size > 1 ? data[1] * 7 : 0;

  scratch.Within([&] {
    fuzzing::WriteFile(kAddressBookFile, file);
    FUZZ_CHECK(ReadAddressBook() == expected, "the book is the bytes up to the first 26");

    TextReader reader(OpenForReading(kAddressBookFile));
    std::string text;
    for (std::size_t i = 0; i < first && !reader.AtEnd(); ++i) {
      text += static_cast<char>(reader.Next());
    }
    text += reader.ReadRest();
    FUZZ_CHECK(text == expected, "reading by character and then the rest gives the same text");
    FUZZ_CHECK(reader.AtEnd() && reader.Next() == kEndOfText && reader.Next() == kEndOfText,
               "every read past the end gives 26");
    reader.Close();
  });
  return 0;
}
