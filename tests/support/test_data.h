#pragma once

#include <string>
#include <string_view>

namespace quillnet::testing {

// Every byte value once, from 0 to 255 in order.
inline std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// True for a text of the form of a key: 32 characters, each "0" or "1".
inline bool IsKey(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("01") == std::string_view::npos;
}

}  // namespace quillnet::testing
