// The companion with messages in any language and with mail-safe blocks: what it writes must be
// what the desktop program and the page write for the same message (the core functions below),
// byte for byte, through a file or a pipe.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"
#include "core/message/transform.h"
#include "core/pipeline.h"
#include "support/mail_manglings.h"
#include "support/mail_sources.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::ReadFileBytes;
using testing::RunCli;
using testing::ScopedTempCwd;
using testing::WriteFileBytes;

// The wrong-key tests below decrypt with a different string of ones and zeros, so they fail on the
// value of the key and not on its form.
const std::string kKey = "10110011100011110000111110000011";

// One sample for the round-trip tests. The text is UTF-8; the label only names the sample in the
// trace of a failed check.
struct Message {
  const char* what;
  std::string text;
};

// The list is a function-local static: it is built on the first call and then shared, so the
// returned reference stays valid for the whole run. The samples cover text the code page carries,
// text it does not, line breaks at the very end, which must survive the round trip, and the empty
// message.
const std::vector<Message>& Messages() {
  static const std::vector<Message> messages = {
      {"ASCII", "Meet at noon by the old mill."},
      {"Windows-1252 letters", "Dear Zo\u00EB, the cr\u00E8me br\u00FBl\u00E9e is 5 \u20AC."},
      {"Polish", "Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144"},
      {"Russian", "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451"},
      {"Chinese", "\u4F60\u597D\uFF0C\u4E16\u754C\u3002"},
      {"Arabic", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
      {"emoji", "See you \U0001F600 \U0001F44D"},
      {"line breaks, code page", "first line\nsecond line\n\nlast\n"},
      {"line breaks, any language", "\u041F\u0440\u0438\u0432\u0435\u0442\n\u4F60\u597D\n\n"},
      {"empty", ""},
  };
  return messages;
}

// The scrambled bytes of a message, as the desktop program and the page make them.
std::string Scrambled(const std::string& message) {
  return EncryptText(MessageToBytes(message), KeyBits(kKey));
}

// Runs the companion on `input`, through a file named in the arguments or through a pipe.
testing::ProcessResult RunOn(std::vector<std::string> args, const std::string& input, bool file) {
  // The arguments are taken by value, so adding the file name does not change the caller's vector,
  // which some tests use again. The file way writes input.txt into the current folder, so a test
  // needs a ScopedTempCwd before it calls this.
  if (!file) return RunCli(args, input);
  WriteFileBytes("input.txt", input);
  // The input name comes last, after the key and any options already in the list.
  args.push_back("input.txt");
  return RunCli(args);
}

TEST(MailSafeCliTest, EveryLanguageTravelsAsTheDesktopAndThePageWriteIt) {
  ScopedTempCwd cwd;
  for (const Message& m : Messages()) {
    for (const bool armor : {false, true}) {
      for (const bool file : {false, true}) {
        SCOPED_TRACE(std::string(m.what) + (armor ? ", --armor" : ", display form") +
                     (file ? ", file" : ", pipe"));
        std::vector<std::string> args = {"encrypt", kKey};
        // Position 1 is right behind the command word, which gives "encrypt --armor KEY".
        if (armor) args.insert(args.begin() + 1, "--armor");
        const auto encrypted = RunOn(args, m.text, file);
        ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
        // What the desktop and the page write: the core's pipeline.
        EXPECT_TRUE(
            encrypted.out ==
            Scramble(m.text, kKey, armor ? ScrambledForm::kMailSafe : ScrambledForm::kClassic));
        // The same call serves both forms: decrypt is not told whether it gets a block or the
        // display form and has to recognise it.
        const auto decrypted = RunOn({"decrypt", kKey}, encrypted.out, file);
        ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
        EXPECT_EQ(decrypted.out, m.text);
        EXPECT_EQ(decrypted.out, BytesToMessage(MessageToBytes(m.text)));
        // An empty error stream also shows that the warning about a classic text that looks wrong
        // is not raised for real messages, the empty one included.
        EXPECT_EQ(decrypted.err, "");
      }
    }
  }
  // A message the code page carries keeps its old bytes, which older copies read.
  EXPECT_EQ(Scrambled("Zo\u00EB"), EncryptText(DisplayToBytes("Zo\u00EB"), KeyBits(kKey)));
  EXPECT_TRUE(MessageToBytes("\u4F60").starts_with(kUtf8Mark));
}

TEST(MailSafeCliTest, ABlockChangedTheWayMailProgramsChangeItIsRestored) {
  ScopedTempCwd cwd;
  // The Cyrillic letters and the emoji lie outside the code page, so this message travels as
  // marked UTF-8. Its own line breaks are inside the encoded text, where a change to the lines of
  // the block must not reach them.
  const std::string message = "\u0416\u0443\u0440\u043D\u0430\u043B, caf\u00E9 \U0001F600\n" +
                              std::string(300, 'x') + "\nend";
  const std::string block = WriteMailSafe(Scrambled(message));
  for (const auto& mangling : testing::Manglings()) {
    for (const bool file : {false, true}) {
      SCOPED_TRACE(std::string(mangling.what) + (file ? ", file" : ", pipe"));
      const auto decrypted = RunOn({"decrypt", kKey}, mangling.apply(block), file);
      EXPECT_EQ(decrypted.exit_code, 0) << decrypted.err;
      EXPECT_EQ(decrypted.out, message);
    }
  }
  // The first block of a reply that quotes an older one is read.
  const std::string older = WriteMailSafe(Scrambled("an older message"));
  // Both blocks were made with the same key, so the older one could be restored as well. Getting
  // the newer message back therefore shows which block was chosen, not merely which one was
  // readable.
  const auto reply = RunCli({"decrypt", kKey}, block + "\n" + testing::Prefixed(older, "> "));
  EXPECT_EQ(reply.out, message);
}

TEST(MailSafeCliTest, ADamagedBlockIsAnErrorAndNothingIsWritten) {
  ScopedTempCwd cwd;
  const std::string block = WriteMailSafe(Scrambled("Meet at noon, \u0416"));
  // Replaces the first `from` that stands after the first line of the block. `from` must occur
  // there, which holds below because it is read from the block itself.
  auto changed = [&block](char from, char to) {
    std::string text = block;
    // The search skips the first line because its words could hold the same letter, and a change
    // there would be another kind of damage. That line is 32 characters long with its break at
    // index 32, so a search for block[33] starts at 33 and hits at once.
    const std::size_t at = text.find(from, text.find('\n') + 1);
    text[at] = to;
    return text;
  };
  const std::string checksum_line = block.substr(block.rfind("\n=") + 1);
  const struct {
    const char* what;
    std::string text;
  } damages[] = {
      {"a character of the encoded text changed", changed(block[33], block[33] == 'A' ? 'B' : 'A')},
      {"a character not of the form", changed(block[34], '*')},
      {"the end line missing", block.substr(0, block.rfind("-----END"))},
      {"the checksum missing", testing::Replace(block, checksum_line, "")},
      {"the checksum changed",
       testing::Replace(block, checksum_line, checksum_line[1] == 'A' ? "=BAAA\n" : "=AAAA\n")},
      {"cut short in an e-mail", testing::InAnEmail(block.substr(0, block.size() / 2))},
      {"another header word", testing::Replace(block, "QUILLNET MESSAGE", "QUILLNET LETTER")},
      {"a whole block after a damaged one",
       block.substr(0, block.rfind("-----END")) + "\n" + block},
  };
  for (const auto& d : damages) {
    for (const bool file : {false, true}) {
      SCOPED_TRACE(std::string(d.what) + (file ? ", file" : ", pipe"));
      // A damage that left the block as it was would decrypt well and make the checks below blame
      // the program, so such a case stops here.
      ASSERT_FALSE(d.text == block);
      // Written anew for each run, so that finding these words afterwards means the run neither
      // emptied nor replaced the file.
      WriteFileBytes("out.txt", "the last good result");
      std::vector<std::string> args = {"decrypt", kKey};
      // Only the file runs name out.txt. In the pipe runs the result would go to standard output,
      // so there the check for empty output carries the test.
      if (file) args.insert(args.end(), {"-o", "out.txt"});
      const auto result = RunOn(args, d.text, file);
      EXPECT_EQ(result.exit_code, 1);
      // The reason after this beginning differs from damage to damage, so only the shared part is
      // compared here.
      EXPECT_TRUE(
          result.err.starts_with("quillnet-cli: The scrambled message was changed on its "
                                 "way: "))
          << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(ReadFileBytes("out.txt"), "the last good result");
      // With --raw too.
      args.insert(args.begin() + 1, "--raw");
      const auto raw = RunOn(args, d.text, file);
      EXPECT_EQ(raw.exit_code, 1);
      EXPECT_EQ(raw.out, "");
      EXPECT_EQ(ReadFileBytes("out.txt"), "the last good result");
    }
  }
}

TEST(MailSafeCliTest, RawBytesGoThroughABlockAndBack) {
  ScopedTempCwd cwd;
  const std::string bytes = testing::AllBytes() + testing::AllBytes();
  const std::string scrambled = EncryptText(bytes, KeyBits(kKey));
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "pipe");
    const auto armored = RunOn({"encrypt", "--raw", "-a", kKey}, bytes, file);
    ASSERT_EQ(armored.exit_code, 0) << armored.err;
    // With --raw the block also carries the checksum of the bytes before scrambling, not of the
    // scrambled ones. Comparing inside EXPECT_TRUE keeps the binary content out of a failure
    // report.
    EXPECT_TRUE(armored.out == WriteMailSafe(scrambled, Crc24(bytes)));
    // The block is put into an e-mail first, so --raw has to pick it out of the surrounding text
    // too.
    const auto restored = RunOn({"decrypt", "--raw", kKey}, testing::InAnEmail(armored.out), file);
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_TRUE(restored.out == bytes);
    // Bytes with no block in them are restored as they are.
    const auto plain = RunOn({"decrypt", "--raw", kKey}, scrambled, file);
    EXPECT_TRUE(plain.out == bytes);
  }
}

TEST(MailSafeCliTest, TextThatIsNotUtf8IsRefusedByName) {
  ScopedTempCwd cwd;
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "pipe");
    // The Cyrillic letter takes two bytes and " ok " four, so \xC0, a byte that never occurs in
    // UTF-8, is at index 6. The message counts from one and says byte 7.
    const auto result = RunOn({"encrypt", kKey}, "\u0416 ok \xC0\xAF", file);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "quillnet-cli: The text is not valid UTF-8 at byte 7.\n");
  }
}

// A pipe is held in memory up to 64 MiB while the form of its text is unknown; past that the text
// is taken as it most likely is, and a part that says otherwise is an error that asks for a file.
TEST(MailSafeCliTest, APipePastTheMemoryLimitIsTakenAsItMostLikelyIs) {
  ScopedTempCwd cwd;
  // 64 MiB and 512 KiB, which is 67,633,152 letters: whatever follows them arrives when the memory
  // limit has already been passed.
  const std::string past_limit((64u << 20) + (512u << 10), 'a');
  const std::string block = WriteMailSafe(Scrambled("hello"));
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    const char* err;     // nullptr: the run succeeds
    int file_exit_code;  // the same text given as a file, -1: not tried
  } cases[] = {
      {"encrypt, a code page letter at the end",
       {"encrypt", kKey},
       past_limit + "\u00E9",
       nullptr,
       0},
      {"encrypt, a letter beyond the code page at the end",
       {"encrypt", kKey},
       past_limit + "\u0416",
       "A message read from a pipe is held in memory up to 64 MiB",
       -1},
      {"encrypt, a letter beyond the code page at the start",
       {"encrypt", kKey},
       "\u0416" + past_limit,
       nullptr,
       0},
      {"decrypt, a block after the limit",
       {"decrypt", kKey},
       past_limit + block,
       "A mail-safe block begins past the first 64 MiB read from a pipe",
       0},
      {"decrypt, a block going on past the limit",
       {"decrypt", kKey},
       block.substr(0, 40) + past_limit,
       "The mail-safe block read from a pipe goes on past 64 MiB",
       // the base64 text never ends: a damaged block
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("out.txt", "the last good result");
    std::vector<std::string> args = c.args;
    // Added to a copy, so c.args stays without -o for the runs to standard output below.
    args.insert(args.end(), {"-o", "out.txt"});
    const auto piped = testing::RunProcess(testing::CliPath(), args, {.input = c.input});
    if (c.err == nullptr) {
      EXPECT_EQ(piped.exit_code, 0) << piped.err;
      // Success is judged only by the old result being gone; the new content is not compared.
      EXPECT_NE(ReadFileBytes("out.txt"), "the last good result");
      continue;
    }
    EXPECT_EQ(piped.exit_code, 1);
    EXPECT_NE(piped.err.find(c.err), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("file"), std::string::npos) << piped.err;
    // The trouble shows only after more than 64 MiB have been read, and still the old file must be
    // whole: output under way may not touch it before the run succeeds.
    EXPECT_EQ(ReadFileBytes("out.txt"), "the last good result");
    // Standard output keeps what was written before the error, whether a pipe or a file.
    WriteFileBytes("redirected.txt", "");
    const auto to_pipe = testing::RunProcess(testing::CliPath(), c.args, {.input = c.input});
    const auto redirected = testing::RunProcess(testing::CliPath(), c.args,
                                                {.input = c.input, .output_to = "redirected.txt"});
    EXPECT_EQ(to_pipe.exit_code, 1);
    EXPECT_EQ(redirected.exit_code, 1);
    // The two runs are compared with each other, not with a fixed text, so how much comes out
    // before the error is left open.
    EXPECT_EQ(ReadFileBytes("redirected.txt"), to_pipe.out);
    if (c.file_exit_code < 0) continue;
    // As a file, read twice, the same text has no such limit.
    WriteFileBytes("input.txt", c.input);
    args.push_back("input.txt");
    const auto from_file = RunCli(args);
    EXPECT_EQ(from_file.exit_code, c.file_exit_code) << from_file.err;
    // True only for the block placed after the limit. Read from a file, that block is found behind
    // the long run of letters, and the letters are not part of the result.
    if (c.input.ends_with(block)) {
      EXPECT_EQ(ReadFileBytes("out.txt"), "hello");
    }
  }
}

// Runs decrypt on `input` through a file, a pipe, or a file with the result written by -o (the
// read-once path, which can begin its output again).
struct Way {
  const char* what;
  bool file;
  bool output_file;
};
// The -o way reads from a file; -o together with a pipe is not among the ways.
constexpr Way kWays[] = {{"file", true, false}, {"pipe", false, false}, {"-o", true, true}};

// Gives the restored message in result.out whichever way was taken, so callers check all three
// alike. It writes into the current folder and needs a ScopedTempCwd.
testing::ProcessResult Decrypt(const std::string& key, const std::string& input, const Way& way) {
  std::vector<std::string> args = {"decrypt", key};
  if (way.output_file) {
    WriteFileBytes("out.txt", "the last good result");
    args.insert(args.end(), {"-o", "out.txt"});
  }
  testing::ProcessResult result = RunOn(args, input, way.file);
  // Only a successful run has its output replaced by the content of the file. After a failure, out
  // keeps what the program printed, and callers look into out.txt themselves for the old result.
  if (way.output_file && result.exit_code == 0) result.out = ReadFileBytes("out.txt");
  return result;
}

TEST(MailSafeCliTest, EveryReadingOfAMailSourceRestoresTheMessage) {
  ScopedTempCwd cwd;
  for (const Message& m : Messages()) {
    const std::string block = Scramble(m.text, kKey, ScrambledForm::kMailSafe);
    for (const auto& reading : testing::MailSourceReadings()) {
      for (const Way& way : kWays) {
        SCOPED_TRACE(std::string(m.what) + ", " + reading.what + ", " + way.what);
        const auto result = Decrypt(kKey, reading.apply(block), way);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, m.text);
        EXPECT_EQ(result.err, "");
      }
    }
  }
}

TEST(MailSafeCliTest, WhatCannotBeRestoredIsRefusedWithItsReasonAndNothingIsWritten) {
  ScopedTempCwd cwd;
  const std::string other = "11111111111111111111111111111110";
  const std::string block =
      Scramble("Meet at noon by the old mill.", kKey, ScrambledForm::kMailSafe);
  const std::string damaged = "quillnet-cli: The scrambled message was changed on its way: ";
  // Two cases take entry 4 of MailSourceReadings() as the quoted-printable source, so a change in
  // the order of that list changes what they test. Here err is the whole error text, not just its
  // beginning.
  const struct Case {
    const char* what;
    std::string key;
    std::string text;
    std::string err;
  } cases[] = {
      {"another key", other, block,
       "quillnet-cli: This message was not scrambled with this key (KEY).\n"},
      {"another key, in a quoted-printable source", other,
       testing::MailSourceReadings()[4].apply(block),
       "quillnet-cli: This message was not scrambled with this key (KEY).\n"},
      {"the first line broken inside a word", kKey,
       testing::Replace(block, "QUILLNET MESSAGE", "QUIL LNET MESSAGE"),
       damaged + "the text holds part of a mail-safe block, but not its first line "
                 "(-----BEGIN QUILLNET MESSAGE-----).\n"},
      {"quoted-printable, a letter changed", kKey,
       testing::ChangedAfter(testing::MailSourceReadings()[4].apply(block), "MESSAGE-----\r\n", 5),
       damaged + "its checksum does not match.\n"},
      {"HTML source cut off", kKey,
       testing::HtmlWithBreaks(block).substr(0, testing::HtmlWithBreaks(block).find("-----END")),
       damaged + "its last line is missing.\n"},
  };
  for (const Case& c : cases) {
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(c.what) + ", " + way.what);
      const auto result = Decrypt(c.key, c.text, way);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.out, "");
      if (way.output_file) {
        EXPECT_EQ(ReadFileBytes("out.txt"), "the last good result");
      }
    }
  }
}

TEST(MailSafeCliTest, TheClassicFormWarnsWhenWhatItRestoresIsNoText) {
  ScopedTempCwd cwd;
  const std::string message = "Meet at noon by the old mill, and bring the map and the lamp.";
  const std::string classic = Scramble(message, kKey, ScrambledForm::kClassic);
  // The wording comes from the core's constant; the companion adds its name, "warning: " and the
  // full stop.
  const std::string warning = "quillnet-cli: warning: " + std::string(kClassicLooksWrong) + ".\n";
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    const auto right = Decrypt(kKey, classic, way);
    EXPECT_EQ(right.out, message);
    EXPECT_EQ(right.err, "");
    const auto wrong = Decrypt("11111111111111111111111111111110", classic, way);
    // Unlike a mail-safe block, which is refused under another key, the classic form is restored
    // anyway: the run succeeds and the doubt goes to standard error only.
    EXPECT_EQ(wrong.exit_code, 0);
    // The garbled text must still be the one the core makes with this key, so the warning does not
    // alter or hold back the output.
    EXPECT_EQ(wrong.out, Restore(classic, "11111111111111111111111111111110").message);
    EXPECT_EQ(wrong.err, warning);
  }
}

}  // namespace
}  // namespace quillnet
