#pragma once

#include <cstddef>
#include <string>

namespace quillnet {

// Calls `body(out)` on storage of `room` bytes at the end of `s` and keeps what it wrote, up to
// the end it returns; on an exception `s` is left as it was. The string forms of the codecs'
// Feed and Finish, around their forms that write into memory the caller provides.
template <typename Body>
void AppendInto(std::string& s, std::size_t room, Body&& body) {
  const std::size_t start = s.size();
  s.resize(start + room);
  char* end;
  try {
    end = body(s.data() + start);
  } catch (...) {
    s.resize(start);
    throw;
  }
  s.resize(static_cast<std::size_t>(end - s.data()));
}

}  // namespace quillnet
