// From a message to its scrambled text and back: every message comes back exactly through every
// reading of a block, or is refused with the reason; nothing is ever restored wrong.

#include "core/pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail_safe/block_sign.h"
#include "core/mail_safe/mail_safe.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"
#include "core/message/transform.h"
#include "support/mail_manglings.h"
#include "support/mail_sources.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::ChangedAfter;
using testing::InAnEmail;
using testing::MailSourceReadings;
using testing::Manglings;
using testing::Replace;

const std::string kKey = "10110011100011110000111111100001";        // 16 ones
const std::string kSameCount = "10000111111100001111000111001101";  // 16 ones too, reversed
// What makes this a wrong key is its different number of ones. Moving the digits of kKey around
// would not do, since keys with equal counts restore alike.
const std::string kOtherKey = "11111111111111111111111111111110";   // 31 ones

// One row of the shared table. The flag matters to the classic form alone: a row with false there
// must come back exactly and still carry the warning, while in the mail-safe form no row may warn.
struct Message {
  const char* what;
  std::string text;  // UTF-8, as a box holds it
  // Text as people write it, with words: restored in the classic form, it gives no warning.
  bool worded = true;
};

// Every character Windows-1252 carries, as a box shows it.
std::string EveryCodePageCharacter() {
  // CR and LF are left out of the run because they would act as line breaks among the characters;
  // one proper CR LF pair follows at the end instead. The other 254 values, zero included, stay
  // in, which std::string can hold.
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') bytes.push_back(static_cast<char>(b));
  }
  return BytesToDisplay(bytes + "\r\nend");
}

const std::vector<Message>& Messages() {
  static const std::vector<Message> messages = {
      {"ASCII", "Meet at noon by the old mill.\nBring the map."},
      {"Windows-1252 letters", "Gr\u00FC\u00DFe aus K\u00F6ln \u2013 \u00E7a va, \u00BFs\u00ED?"},
      {"every character of the code page", EveryCodePageCharacter(), false},
      {"several scripts",
       "\u0416\u0443\u043A \u65E5\u672C\u8A9E \u0627\u0644\u0639\u0631\u0628"
       "\u064A\u0629 \u05E2\u05D1\u05E8\u05D9\u05EA \u0939\u093F\u0928"},
      {"emoji", "See you \U0001F600\U0001F44D\nat \U0001F3E0"},
      {"long", std::string(5000, 'x') + "\n" + std::string(3000, 'y'), false},
  };
  return messages;
}

TEST(PipelineTest, EveryMessageComesBackThroughEveryReadingOfItsBlock) {
  for (const Message& m : Messages()) {
    const std::string block = Scramble(m.text, kKey, ScrambledForm::kMailSafe);
    std::vector<testing::Mangling> readings = Manglings();
    // Begin and end come from two separate calls, so MailSourceReadings has to hand out the same
    // container each time; two copies would not make a valid range.
    readings.insert(readings.end(), MailSourceReadings().begin(), MailSourceReadings().end());
    for (const auto& reading : readings) {
      SCOPED_TRACE(std::string(m.what) + ", " + reading.what);
      const Restored restored = Restore(reading.apply(block), kKey);
      EXPECT_EQ(restored.message, m.text);
      EXPECT_EQ(restored.form, ScrambledForm::kMailSafe);
      EXPECT_TRUE(restored.key_confirmed);
      // Holds for the rows that are not worded too: the warning about odd-looking text belongs to
      // the classic form.
      EXPECT_EQ(restored.warning, "");
    }
  }
}

TEST(PipelineTest, TheClassicFormReadsAndWritesAsItDid) {
  for (const Message& m : Messages()) {
    SCOPED_TRACE(m.what);
    const std::string classic = Scramble(m.text, kKey, ScrambledForm::kClassic);
    // Pins the classic form to the bare steps: message to bytes, bytes encrypted under the key's
    // bits, result shown as characters. Any header or check added to it would break this equality.
    EXPECT_EQ(classic, BytesToDisplay(EncryptText(MessageToBytes(m.text), KeyBits(kKey))));
    const Restored restored = Restore(classic, kKey);
    EXPECT_EQ(restored.message, m.text);
    EXPECT_EQ(restored.form, ScrambledForm::kClassic);
    // Even the right key stays unconfirmed here, so a caller can't take false to mean that the key
    // was wrong.
    EXPECT_FALSE(restored.key_confirmed);
    EXPECT_EQ(restored.warning, m.worded ? "" : kClassicLooksWrong);
  }
}

TEST(PipelineTest, KeysWithAsManyOnesRestoreAlikeAndBlocksWithoutACheckStillRead) {
  const std::string message = "Meet at noon";
  const Restored alike =
      Restore(Scramble(message, kKey, ScrambledForm::kMailSafe), kSameCount, "UserPublicKey");
  EXPECT_EQ(alike.message, message);
  // Confirmation does not prove that the very same key string was given, only one that restores
  // alike.
  EXPECT_TRUE(alike.key_confirmed);
  // An earlier build wrote the block without the message check: it reads, unconfirmed.
  const std::string old_block = WriteMailSafe(EncryptText(message, KeyBits(kKey)));
  EXPECT_EQ(old_block.find("=\n="), std::string::npos);
  const Restored old = Restore(InAnEmail(old_block), kKey);
  EXPECT_EQ(old.message, message);
  EXPECT_EQ(old.form, ScrambledForm::kMailSafe);
  EXPECT_FALSE(old.key_confirmed);
}

TEST(PipelineTest, WhatCannotBeRestoredIsRefusedWithTheReason) {
  const std::string block =
      Scramble("Meet at noon by the old mill.", kKey, ScrambledForm::kMailSafe);
  // The checksum line is the one that starts with =, so a line such as =ABCD becomes =AABCD, one
  // character longer.
  const std::string changed = Replace(block, "\n=", "\n=A");  // a changed checksum line
  const std::string damaged = "The scrambled message was changed on its way: ";
  // The error is a prefix, so rows that give just the common beginning accept any detail after it.
  // The row with a changed letter inserts an A and trims to the old length, which shifts the text
  // without changing its size. Rows that index MailSourceReadings depend on its order: moving its
  // entries means renumbering here.
  const struct Case {
    const char* what;
    std::string text;
    std::string key;
    std::string error;
  } cases[] = {
      {"another key", block, kOtherKey,
       "This message was not scrambled with this key (UserPublicKey)"},
      {"the key box's own name", block, "UserPublicKey",
       "This message was not scrambled with this key (UserPublicKey)"},
      {"another key, the block in an e-mail", InAnEmail(block), kOtherKey,
       "This message was not scrambled with this key (UserPublicKey)"},
      {"a checksum line changed", changed, kKey, damaged + "its checksum line was changed"},
      {"a letter changed", Replace(block, "\n", "\nA").substr(0, block.size()), kKey, damaged},
      {"cut off", block.substr(0, block.size() / 2), kKey, damaged},
      {"the first line broken inside a word",
       Replace(block, "QUILLNET MESSAGE", "QUIL LNET MESSAGE"), kKey,
       damaged + "the text holds part of a mail-safe block, but not its first line"},
      {"only the last lines", block.substr(block.find("\n=")), kKey,
       damaged + "the text holds part of a mail-safe block, but not its first line"},
      {"a letter changed in a base64 body",
       ChangedAfter(MailSourceReadings()[5].apply(block), "\r\n\r\n", 30), kKey, damaged},
      {"a letter changed in HTML source",
       ChangedAfter(testing::HtmlWithBreaks(block), "MESSAGE-----<br>\n", 10), kKey, damaged},
      {"quoted-printable damaged", Replace(MailSourceReadings()[4].apply(block), "=3D", "=3E"),
       kKey, damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A block left unchanged by its edit would restore properly under kKey and say nothing about
    // refusal. The assertion ends the whole test, not just this row.
    ASSERT_TRUE(c.text != block || c.key != kKey) << "the case changes nothing";
    try {
      const Restored restored = Restore(c.text, c.key, "UserPublicKey");
      // Reached only when Restore throws nothing, that is, when damaged text or a wrong key was
      // accepted.
      ADD_FAILURE() << "restored as " << restored.message;
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
      // The type must agree with the wording: WrongKey for a key that does not fit, a plain Error
      // for damage. This needs the catch by reference, as a copy would lose the derived type.
      EXPECT_EQ(dynamic_cast<const WrongKey*>(&e) != nullptr, c.error.starts_with("This message"));
    }
  }
}

TEST(PipelineTest, TheClassicFormWarnsWhereWhatItGivesIsNoText) {
  const std::string message = "Meet at noon by the old mill. Bring the map and the lamp.";
  const std::string classic = Scramble(message, kKey, ScrambledForm::kClassic);
  // With the classic form a wrong key throws nothing: Restore returns other text, and the warning
  // is the only signal to the user.
  const Restored wrong = Restore(classic, kOtherKey);
  EXPECT_NE(wrong.message, message);
  EXPECT_EQ(wrong.warning, kClassicLooksWrong);
  // Text that was never scrambled, pasted by mistake, restores to what is no text either.
  EXPECT_EQ(Restore("Just a note, not scrambled at all.", kKey).warning, kClassicLooksWrong);
  EXPECT_EQ(Restore(classic, kKey).warning, "");
  // Empty input gives no warning, although it holds no words either.
  EXPECT_EQ(Restore("", kKey).warning, "");
}

TEST(BlockSignTest, EveryFormOfTheWordIsASignAndNothingElse) {
  // The word counts in capitals only, and what follows it is free, so QUILL NETWORK is a sign. In
  // the last row the final Q of the long run begins the word, so a matcher that fails on a Q must
  // try that same Q as a new start.
  const struct Case {
    std::string text;
    bool sign;
  } cases[] = {
      {"-----BEGIN QUILLNET MESSAGE-----", true},
      {"-----END QUILLNET MESSAGE-----", true},
      {"-----BEGIN Q=\r\nUILLNET MESSAGE-----", true},
      {"BEGIN=20QUILL=\nNET", true},
      {"BEGIN&nbsp;QUILLNET", true},
      {"<span>QUILL</span><b>NET</b>", true},
      {"QUIL&#76;NET", false},  // an entity for a letter hides it; the mail view decodes it
      {"> > QUILLNET", true},
      {"Quillnet, the program", false},
      {"QUILL NETWORK", true},
      {"QUILT NET", false},
      {"Q-U-I-L-L-N-E-T", false},  // only what mail puts between letters
      {"QUIL\u00A0LNET", true},
      {"QUILL\r\n+NET", true},
      {"Content-Transfer-Encoding: base64\n\nUVVJTExORVQ=", false},
      {"", false},
      {std::string(100000, 'Q') + "UILLNET", true},
  };
  for (const Case& c : cases) {
    // Shortened so that a failure in the row of 100,000 letters does not flood the output.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(HoldsBlockSign(c.text), c.sign);
    // Piece by piece, cut anywhere, the same.
    for (std::size_t cut = 0; cut <= std::min<std::size_t>(c.text.size(), 40); ++cut) {
      // A fresh detector for each cut, because it carries its progress from one Feed to the next.
      BlockSignDetector detector;
      detector.Feed(std::string_view(c.text).substr(0, cut));
      detector.Feed(std::string_view(c.text).substr(cut));
      EXPECT_EQ(detector.sign(), c.sign) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace quillnet
