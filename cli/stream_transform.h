#pragma once

#include <string_view>

#include "output.h"

namespace quillnet::cli {

enum class Direction { kEncrypt, kDecrypt };
enum class TextForm { kDisplay, kRaw };

struct TransformOptions {
  Direction direction = Direction::kEncrypt;
  TextForm form = TextForm::kDisplay;
  // Drops one line break (LF, CR LF or CR) at the very end of the input: the one an editor or a
  // mail program adds after a scrambled text.
  bool trim_final_newline = false;
};

// Scrambles or restores everything read from `in` under the key text and writes it to `out`,
// piece by piece, so memory stays the same whatever the size of the message. In display form
// the input and output are UTF-8 text as the desktop program's boxes show it.
void TransformStream(int in, Output& out, std::string_view key_text, const TransformOptions& how);

}  // namespace quillnet::cli
