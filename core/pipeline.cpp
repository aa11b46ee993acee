#include "core/pipeline.h"

#include <vector>

#include "core/mail_safe/block_sign.h"
#include "core/mail_safe/mail_safe.h"
#include "core/mail_safe/mail_view.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"
#include "core/message/transform.h"

namespace quillnet {

const char kClassicLooksWrong[] =
    "The restored text does not look like text: the key may be wrong, or the scrambled text was "
    "changed on its way. The classic form carries no check; the mail-safe form does";

std::string WrongKeyMessage(std::string_view key_source) {
  std::string message = "This message was not scrambled with this key";
  if (!key_source.empty()) message += " (" + std::string(key_source) + ")";
  return message;
}

std::string Scramble(std::string_view message, std::string_view key_text, ScrambledForm form) {
  std::string bytes = MessageToBytes(message);
  const std::uint32_t check = Crc24(bytes);
  EncryptInPlace(bytes, KeyBits(key_text), 1);
  if (form == ScrambledForm::kMailSafe) return WriteMailSafe(bytes, check);
  return BytesToDisplay(bytes);
}

bool MatchesMessageCheck(std::string_view restored, std::optional<std::uint32_t> message_check) {
  return !message_check || Crc24(restored) == *message_check;
}

namespace {

// One reading of a text as a block: the block when it reads whole, nothing when the text holds
// no beginning of one; the first damage met is kept in `damage`.
std::optional<BlockReading> ReadOnce(std::string_view text,
                                     std::optional<MailSafeDamaged>& damage) {
  MailSafeReader reader;
  std::string bytes;
  try {
    reader.Feed(text, bytes);
    if (!reader.Finish()) return std::nullopt;
  } catch (const MailSafeDamaged& e) {
    if (!damage) damage = e;
    return std::nullopt;
  }
  return BlockReading{
      .found = true, .scrambled = std::move(bytes), .message_check = reader.message_check()};
}

// The text as it stands, then with a display's wrap marks taken out.
std::optional<BlockReading> ReadWithAndWithoutMarks(std::string_view text,
                                                    std::optional<MailSafeDamaged>& damage) {
  if (auto block = ReadOnce(text, damage)) return block;
  if (const std::optional<std::string> unmarked = WithoutWrapMarks(text)) {
    if (auto block = ReadOnce(*unmarked, damage)) return block;
  }
  return std::nullopt;
}

}  // namespace

BlockReading ReadBlock(std::string_view pasted) {
  BlockSignDetector signs;
  signs.Feed(pasted);
  if (!signs.sign() && !signs.mail_source()) return {};
  std::optional<MailSafeDamaged> damage;
  if (auto block = ReadWithAndWithoutMarks(pasted, damage)) return std::move(*block);
  bool sign = signs.sign();
  for (const std::string& view : MailViews(pasted)) {
    if (auto block = ReadWithAndWithoutMarks(view, damage)) return std::move(*block);
    sign = sign || HoldsBlockSign(view);
  }
  // The damage the text as it stands showed is the one to name: the readings after it only
  // tried to undo what mail may have done.
  if (damage) throw *damage;
  if (sign) {
    throw MailSafeDamaged(
        "The scrambled message was changed on its way: the text holds part of a mail-safe block, "
        "but not its first line (-----BEGIN QUILLNET MESSAGE-----)");
  }
  return {};
}

Restored Restore(std::string_view pasted, std::string_view key_text, std::string_view key_source) {
  const KeyBitArray bits = KeyBits(key_text);
  BlockReading block = ReadBlock(pasted);
  if (block.found) {
    std::string bytes = std::move(block.scrambled);
    DecryptInPlace(bytes, bits, 1);
    if (!MatchesMessageCheck(bytes, block.message_check)) {
      throw WrongKey(WrongKeyMessage(key_source));
    }
    return {.message = BytesToMessage(bytes),
            .form = ScrambledForm::kMailSafe,
            .key_confirmed = block.message_check.has_value(),
            .warning = {}};
  }
  std::string bytes = DisplayToBytes(pasted);
  DecryptInPlace(bytes, bits, 1);
  // A message in UTF-8 is text by its form; a wrong key does not give one.
  const bool text = FormOfBytes(bytes) == MessageForm::kUtf8 || LooksLikeText(bytes);
  return {.message = BytesToMessage(bytes),
          .form = ScrambledForm::kClassic,
          .key_confirmed = false,
          .warning = text ? std::string() : std::string(kClassicLooksWrong)};
}

}  // namespace quillnet
