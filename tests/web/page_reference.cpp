// What the page must give for a text, worked out by the core alone, for the page's tests to
// compare with. Usage: page_reference encrypt|encrypt-mail-safe|decrypt KEY < text > result
// The text and the result are the text of a box: UTF-8 with "\n" line breaks.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/io_error.h"
#include "core/message/display_codec.h"
#include "core/pipeline.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: page_reference encrypt|encrypt-mail-safe|decrypt KEY\n";
    return 2;
  }
  const std::string_view action = argv[1];
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  try {
    const std::string key = quillnet::DisplayToBytes(argv[2]);
    std::string result;
    if (action == "encrypt" || action == "encrypt-mail-safe") {
      result = quillnet::Scramble(text, key,
                                  action == "encrypt" ? quillnet::ScrambledForm::kClassic
                                                      : quillnet::ScrambledForm::kMailSafe);
    } else if (action == "decrypt") {
      const quillnet::Restored restored = quillnet::Restore(text, key);
      result = restored.message;
      if (!restored.warning.empty()) std::cerr << quillnet::WithFullStop(restored.warning) << "\n";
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
