// The pipeline from a message to its scrambled text and back, fuzzed: a message is restored
// exactly or refused, never restored as another message.
//
// Any text restored under any key: Restore gives a message or refuses it with one of its
// errors, and a text that shows a sign of a block is never read in the classic form.
//
// A message taken from the input, scrambled into a block, sent through one of the readings a
// reader meets (a mail source in quoted-printable or base64, multipart, HTML, a pager's wrap
// marks, chosen by the input), maybe with one byte of it changed, and restored under the same
// key or another: it comes back as the very message, or it is refused; under a key with another
// number of "1" digits a sound block is refused as scrambled with another key. Only a change that
// takes every sign of the block away leaves a text that is read in the classic form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/io_error.h"
#include "core/mail_safe/block_sign.h"
#include "core/mail_safe/mail_safe.h"
#include "core/message/display_codec.h"
#include "core/pipeline.h"
#include "fuzz_support.h"
#include "tests/support/mail_sources.h"

namespace {

using namespace quillnet;

const std::string kKey = "10110011100011110000111111100001";         // 16 ones
const std::string kOtherCount = "11110011100011110000111111100001";  // 18 ones

struct Outcome {
  bool refused = false;
  bool wrong_key = false;
  quillnet::Restored restored;
};

Outcome Restored(std::string_view text, const std::string& key) {
  Outcome outcome;
  try {
    outcome.restored = Restore(text, key);
  } catch (const WrongKey&) {
    outcome.refused = outcome.wrong_key = true;
  } catch (const MailSafeDamaged& e) {
    FUZZ_CHECK(std::string_view(e.what()).starts_with("The scrambled message was changed"),
               "damage is reported as such");
    outcome.refused = true;
  } catch (const TextEncodingError&) {
    outcome.refused = true;
  }
  return outcome;
}

void RestoreAnyText(std::string_view text) {
  const Outcome outcome = Restored(text, kKey);
  if (!outcome.refused && outcome.restored.form == ScrambledForm::kClassic) {
    FUZZ_CHECK(!HoldsBlockSign(text), "a text with a sign of a block is never read as classic");
  }
}

void RoundTrip(std::string_view data) {
  if (data.size() < 3) return;
  const unsigned reading = static_cast<unsigned char>(data[0]);
  const unsigned change = static_cast<unsigned char>(data[1]);
  const bool other_key = (data[2] & 1) != 0;
  // Any bytes give a message: the text a box shows for them.
  const std::string message = BytesToDisplay(data.substr(3));
  const std::string block = Scramble(message, kKey, ScrambledForm::kMailSafe);
  const auto& readings = testing::MailSourceReadings();
  std::string sent = reading % (readings.size() + 1) == readings.size()
                         ? block
                         : readings[reading % (readings.size() + 1)].apply(block);
  const bool changed = change >= 128 && !sent.empty();
  if (changed) {
    char& c = sent[(change * 7919u + data.size()) % sent.size()];
    c = static_cast<char>(c ^ (1 + change % 127));
  }
  const Outcome outcome = Restored(sent, other_key ? kOtherCount : kKey);
  if (outcome.refused) {
    FUZZ_CHECK(changed || other_key, "an unchanged block under its key is restored");
    return;
  }
  // Only a change that took away every sign of the block (a transfer encoding's header, where the
  // block hides in base64) leaves a text for the classic form.
  if (outcome.restored.form == ScrambledForm::kClassic) {
    FUZZ_CHECK(changed && !HoldsBlockSign(sent), "a block is never read in the classic form");
    return;
  }
  FUZZ_CHECK(outcome.restored.message == message, "a block restores the very message");
  // An empty message is the same under every key.
  FUZZ_CHECK(!other_key || message.empty(),
             "a block is never restored under a key with another number of ones");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillnet::fuzzing::TakeVectorPathFor(size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RestoreAnyText(text);
  RoundTrip(text);
  return 0;
}
