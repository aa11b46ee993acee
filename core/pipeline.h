#pragma once

// The one way from a message to its scrambled text and back, for the windows, the page and the
// companion alike: which form a message travels in, how a pasted text is read (a mail-safe block
// wherever it stands and whatever mail did to it, or the classic form where the text shows no
// sign of a block), and what is refused. A message comes back exactly, or is refused with the
// reason; it is never shown wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/io_error.h"

namespace quillnet {

// The two forms of a scrambled text: the classic form (the scrambled bytes as the text boxes show
// them, which every copy of the program reads but mail programs change) and the mail-safe block.
enum class ScrambledForm { kClassic, kMailSafe };

// A mail-safe block whose message check does not match what the key restores: the block is
// sound, but was scrambled with another key (one with another number of "1" digits).
class WrongKey : public Error {
 public:
  using Error::Error;
};

// The message of WrongKey; `key_source` names where the key came from ("UserPublicKey"), or is
// empty.
std::string WrongKeyMessage(std::string_view key_source);

// A message, UTF-8 text in any language as a box holds it, scrambled under a key text (single-byte
// text, as KeyBits takes it), as UTF-8 text in the form asked for.
std::string Scramble(std::string_view message, std::string_view key_text, ScrambledForm form);

// What a pasted text restored to.
struct Restored {
  std::string message;  // UTF-8, as a box shows it
  ScrambledForm form = ScrambledForm::kClassic;
  // A block's message check confirmed the key (false for a block of an earlier build, which has
  // none, and for the classic form, which never has one).
  bool key_confirmed = false;
  // Where the classic form gave what does not look like text: that the key may be wrong or the
  // text changed on its way. Empty otherwise.
  std::string warning;
};

// Restores a pasted text (UTF-8) under a key text. The first mail-safe block in the text is read,
// as it stands, as a mail program would show its source (transfer encodings, multipart, HTML;
// core/mail_safe/mail_view.h) and with a display's wrap marks taken out; the first reading whose
// checksum matches is the block. A text with no sign of a block (core/mail_safe/block_sign.h) is
// read in the classic form. Raises MailSafeDamaged for a text that shows a block that no reading
// gives whole, WrongKey (naming `key_source`) for a block scrambled with another key, and
// TextEncodingError for a classic text with a character the code page cannot carry.
Restored Restore(std::string_view pasted, std::string_view key_text,
                 std::string_view key_source = {});

// The warning Restored carries for the classic form, and the companion prints.
extern const char kClassicLooksWrong[];

// The scrambled bytes of the first block in a text that shows one, read as Restore reads it; the
// block's message check comes with them. Raises MailSafeDamaged as Restore does; `found` is
// false where no reading holds a block and the text shows no sign of one.
struct BlockReading {
  bool found = false;
  std::string scrambled;
  std::optional<std::uint32_t> message_check;
};
BlockReading ReadBlock(std::string_view pasted);

// Whether bytes restored from a block match its message check (true where it has none).
bool MatchesMessageCheck(std::string_view restored, std::optional<std::uint32_t> message_check);

}  // namespace quillnet
