// What the page must give for a text, worked out by the core alone, for the page's tests to
// compare with. Usage: page_reference encrypt|encrypt-mail-safe|decrypt KEY < text > result
// The text and the result are the text of a box: UTF-8 with "\n" line breaks.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/display_codec.h"
#include "core/io_error.h"
#include "core/mail_safe.h"
#include "core/message_text.h"
#include "core/transform.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: page_reference encrypt|encrypt-mail-safe|decrypt KEY\n";
    return 2;
  }
  const std::string_view action = argv[1];
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  try {
    const quillnet::KeyBitArray bits = quillnet::KeyBits(quillnet::DisplayToBytes(argv[2]));
    std::string result;
    if (action == "encrypt" || action == "encrypt-mail-safe") {
      std::string bytes = quillnet::MessageToBytes(text);
      quillnet::EncryptInPlace(bytes, bits, 1);
      result =
          action == "encrypt" ? quillnet::BytesToDisplay(bytes) : quillnet::WriteMailSafe(bytes);
    } else if (action == "decrypt") {
      std::optional<std::string> block = quillnet::ReadMailSafe(text);
      std::string bytes = block ? std::move(*block) : quillnet::DisplayToBytes(text);
      quillnet::DecryptInPlace(bytes, bits, 1);
      result = quillnet::BytesToMessage(bytes);
    } else {
      std::cerr << "page_reference: unknown action " << action << "\n";
      return 2;
    }
    std::cout << result;
    return std::cout.flush() ? 0 : 1;
  } catch (const quillnet::Error& e) {
    std::cerr << quillnet::WithFullStop(e.what()) << "\n";
    return 1;
  }
}
