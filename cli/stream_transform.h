#pragma once

#include <cstdio>
#include <string_view>

namespace quillnet::cli {

enum class Direction { kEncrypt, kDecrypt };
enum class TextForm { kDisplay, kRaw };

// Scrambles or restores everything read from `in` under the key text and writes it to `out`,
// piece by piece, so memory stays the same whatever the size of the message. In display form
// the input and output are UTF-8 text as the desktop program's boxes show it.
void TransformStream(std::FILE* in, std::FILE* out, std::string_view key_text, Direction direction,
                     TextForm form);

}  // namespace quillnet::cli
