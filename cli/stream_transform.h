#pragma once

#include <string>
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
  // Encrypting, writes the mail-safe block of the scrambled bytes instead of their display form.
  bool armor = false;
  // Where the key came from, as a refusal for a block scrambled with another key names it.
  std::string key_source = {};
};

// How much of a pipe is held in memory while the form of its text is not yet known.
inline constexpr std::size_t kPipeHoldLimit = 64 * 1024 * 1024;

// Scrambles or restores everything read from `in` under the key text and writes it to `out`,
// piece by piece, so memory stays the same whatever the size of the message. In display form
// the input and output are UTF-8 text as the desktop program's boxes show it.
//
// Encrypting text, a message the Windows-1252 code page carries is scrambled as its display-form
// bytes and any other as the UTF-8 mark and its UTF-8 bytes (core/message/message_text.h); a
// mail-safe block carries the check of the message. Decrypting follows the core's rules
// (core/pipeline.h): an input holding a mail-safe block is restored from the first block (with
// --raw too), read as it stands while it reads whole, and otherwise whole in memory through every
// reading the core knows (mail encodings, HTML, wrap marks); an input with no sign of a block is
// read in the display form (or as bytes with --raw); restored text is shown by the same message
// rules. A damaged block, or one scrambled with another key, is an error before anything is
// written. Returns false where text restored in the display form does not look like text (the
// key may be wrong): the caller warns.
//
// Both decisions need the whole input. A regular file is read twice (a first pass decides, the
// second transforms), or, where `out` can begin again (a file named with -o, standard output
// redirected to a regular file), once: taken as it most likely is, and read again from the start
// only where a later part contradicts that; what a run that then fails wrote is taken back, so
// the output is left as a refusal before the first byte would leave it. Any other input (a pipe, a
// terminal) is held in memory up to kPipeHoldLimit; past that the text is taken as it most likely
// is (display form, or a message the code page carries) and a part found later that contradicts
// that is an error saying to give the text as a file.
bool TransformStream(int in, Output& out, std::string_view key_text, const TransformOptions& how);

}  // namespace quillnet::cli
