/*
 * Checks how message text becomes bytes and comes back. Text the code page can carry travels in
 * display form, and other text travels as UTF-8 behind a three-byte mark; reading tells the two
 * apart by that mark. The table in Messages() feeds the round trip, the streaming comparison and
 * the trip through scrambling and the mail-safe form. The streaming classes are held to the
 * results of the whole-text functions, except where a decoder must choose the form before it has
 * seen all the bytes.
 */
#include "core/message/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/io_error.h"
#include "core/mail_safe/mail_safe.h"
#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "support/mail_manglings.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::AllBytes;
using testing::Manglings;
using testing::Replace;

// The UTF-8 encoding of U+FEFF. BytesToMessage drops one such mark from the front when valid UTF-8
// follows it; otherwise the three bytes are shown as characters like the rest.
const std::string kMark = "\xEF\xBB\xBF";

// A box's text with its line breaks as "\n", as it shows again.
std::string WithLineBreaksAsLf(std::string text) {
  // CR LF has to go first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb", two breaks
  // instead of one.
  return Replace(Replace(text, "\r\n", "\n"), "\r", "\n");
}

struct Message {
  const char* what;
  std::string text;
  bool code_page;  // travels as display-form bytes
};

const std::vector<Message>& Messages() {
  static const std::vector<Message> messages = {
      {"empty", "", true},
      {"plain ASCII", "Meet at noon by the old mill.", true},
      {"Windows-1252 letters", "Caf\u00E9 at 20\u20AC \u201Cnoon\u201D \u2026", true},
      {"every byte value as display text", BytesToDisplay(AllBytes()), true},
      {"Polish",
       "Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144: \u017C\u00F3\u0142\u0107",
       false},
      {"Czech", "P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148 \u0159", false},
      {"Russian", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440", false},
      {"Greek", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", false},
      {"Hebrew", "\u05E9\u05DC\u05D5\u05DD", false},
      {"Arabic", "\u0645\u0631\u062D\u0628\u0627", false},
      {"Chinese", "\u4F60\u597D\uFF0C\u4E16\u754C", false},
      {"Japanese", "\u3053\u3093\u306B\u3061\u306F\u3001\u30AB\u30BF\u30AB\u30CA", false},
      {"emoji", "\U0001F600 \U0001F389 \U0001F1F5\U0001F1F1", false},
      {"mixed, every kind of line break",
       "\u017C\u00F3\u0142\u0107\n\u041F\u0440\u0438\r\n\u03B1\u03B2\rend\n\n\r\r\n", false},
      {"a control picture among Cyrillic", "\u2400\u240D\u0416\u2421", false},
      {"a byte-order mark character first", "\uFEFF\u0416", false},
      {"the mark's letters in the code page, then text", "\u00EF\u00BB\u00BFhello", false},
      {"the mark's letters alone", "\u00EF\u00BB\u00BF", false},
      {"the mark's letters, then no UTF-8", "\u00EF\u00BB\u00BF\u00E9t\u00E9", false},
      {"the mark's letters, not first", "x\u00EF\u00BB\u00BFhello", true},
  };
  return messages;
}

// After the mark, the whole rest must be valid UTF-8. One wrong byte, a surrogate or a cut-off
// character puts all the bytes back into display form, mark included, so nothing is lost: ED A0 80
// then shows as three code page characters, the last of them the euro sign.
TEST(MessageTextTest, BytesShowAsTheirText) {
  struct Case {
    const char* what;
    std::string bytes, text;
  } cases[] = {
      {"no bytes", "", ""},
      {"the mark alone", kMark, ""},
      {"two bytes of the mark", "\xEF\xBB", "\u00EF\u00BB"},
      {"CR LF as a line break", kMark + "\xD0\x96\r\nb", "\u0416\nb"},
      {"lone CR and LF as their pictures", kMark + "a\rb\nc\r", "a\u240Db\u240Ac\u240D"},
      {"controls as their pictures, tab as itself", kMark + std::string("\x01\x1B\x7F\t\0", 5),
       "\u2401\u241B\u2421\t\u2400"},
      {"a second mark is text", kMark + kMark + "x", "\uFEFFx"},
      {"not UTF-8 after the mark: display form", kMark + "\xFF", "\u00EF\u00BB\u00BF\u00FF"},
      {"a surrogate after the mark: display form", kMark + "\xED\xA0\x80",
       "\u00EF\u00BB\u00BF\u00ED\u00A0\u20AC"},
      {"cut short after the mark: display form", kMark + "\xD0", "\u00EF\u00BB\u00BF\u00D0"},
      {"display-form bytes", "a\r\n\x80\x01", "a\n\u20AC\u2401"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToMessage(c.bytes), c.text) << c.what;
  }
  EXPECT_EQ(BytesToDisplay(kMark), kShownUtf8Mark);
}

// Positions count bytes from 1, not characters: the two-byte U+0416 puts the stray byte after it
// at 3. The byte named is the first that cannot continue a character, so E0 80 AF fails at 2,
// while a character cut off by the end is named by its first byte.
TEST(MessageTextTest, TextThatIsNotUtf8IsRefusedByPosition) {
  struct Case {
    const char* what;
    std::string text, says;
  } cases[] = {
      {"a stray byte", "ab\xFF", "not valid UTF-8 at byte 3"},
      {"a continuation byte alone", "\u0416\x80", "not valid UTF-8 at byte 3"},
      {"a surrogate written in UTF-8 (CESU)", "x\xED\xA0\x80", "not valid UTF-8 at byte 3"},
      {"an overlong slash", "\xC0\xAF", "not valid UTF-8 at byte 1"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "not valid UTF-8 at byte 2"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "not valid UTF-8 at byte 2"},
      {"cut off at the end", "ab\xC3", "ends inside a UTF-8 character at byte 3"},
  };
  for (const Case& c : cases) {
    // Malformed text must give a plain false here; only MessageToBytes reports the error by
    // throwing.
    EXPECT_FALSE(FitsCodePage(c.text)) << c.what;
    try {
      MessageToBytes(c.text);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const TextEncodingError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// Feeds `whole` in pieces of `size` to a codec with Feed(piece, string&) and Finish(string&).
template <typename Codec>
std::string InPieces(Codec codec, std::string_view whole, std::size_t size) {
  // The codec is taken by value, so a run starts from the state passed in and leaves nothing
  // behind for the next. Finish is needed for whatever the codec still holds when the input ends,
  // such as the start of a character or a CR. A size of 0 would never advance through a text that
  // is not empty.
  std::string out;
  for (std::size_t at = 0; at < whole.size(); at += size) codec.Feed(whole.substr(at, size), out);
  codec.Finish(out);
  return out;
}

TEST(MessageTextTest, EveryMessageComesBackWithItsLineBreaksAsLf) {
  for (const Message& m : Messages()) {
    const std::string bytes = MessageToBytes(m.text);
    EXPECT_EQ(FitsCodePage(m.text), m.code_page) << m.what;
    if (m.code_page) {
      EXPECT_EQ(bytes, DisplayToBytes(m.text)) << m.what;
      EXPECT_EQ(FormOfBytes(bytes), MessageForm::kCodePage) << m.what;
    } else {
      // Breaks are brought to LF before they become CR LF; expanding "\n" directly would turn an
      // existing "\r\n" into "\r\r\n".
      EXPECT_EQ(bytes, kMark + Replace(WithLineBreaksAsLf(m.text), "\n", "\r\n")) << m.what;
      EXPECT_EQ(FormOfBytes(bytes), MessageForm::kUtf8) << m.what;
    }
    EXPECT_EQ(BytesToMessage(bytes), WithLineBreaksAsLf(m.text)) << m.what;
    // Writing the text that was read must give the same bytes again, although a lone CR in the
    // original has become LF by then.
    EXPECT_EQ(MessageToBytes(BytesToMessage(bytes)), bytes) << m.what;
    // The form shows in the first three bytes: a reader deciding there reads them right.
    EXPECT_EQ(InPieces(MessageDecoder(), bytes, 1), WithLineBreaksAsLf(m.text)) << m.what;
  }
}

// Small pieces split CR LF pairs, multi-byte characters and the mark itself. Both texts end in a
// CR, so the end of input also has to settle a break with nothing after it.
TEST(MessageTextTest, StreamingAgreesWithWholeTextsForEveryPieceSize) {
  std::string text, code_page_text = BytesToDisplay(AllBytes()) + "\r\n\r";
  for (const Message& m : Messages()) text += m.text + "\r";
  for (std::size_t size = 1; size <= 40; ++size) {
    for (const std::string& t : {text, code_page_text}) {
      // The joined messages include Cyrillic and so take the UTF-8 form; the other text fits the
      // code page. Both branches are thus run at every size.
      const MessageForm form = FitsCodePage(t) ? MessageForm::kCodePage : MessageForm::kUtf8;
      CodePageFit fit;
      for (std::size_t at = 0; at < t.size(); at += size)
        fit.Feed(std::string_view(t).substr(at, size));
      EXPECT_EQ(fit.Finish(), FitsCodePage(t)) << size;
      const std::string bytes = InPieces(MessageEncoder(form), t, size);
      EXPECT_EQ(bytes, MessageToBytes(t)) << size;

      BytesFormCheck check;
      for (std::size_t at = 0; at < bytes.size(); at += size) {
        check.Feed(std::string_view(bytes).substr(at, size));
      }
      EXPECT_EQ(check.Finish(), form) << size;
      EXPECT_EQ(InPieces(MessageDecoder(form), bytes, size), BytesToMessage(bytes)) << size;
      // Without a given form the decoder decides from the first bytes. It can agree with
      // BytesToMessage here because MessageToBytes writes valid UTF-8 after the mark.
      EXPECT_EQ(InPieces(MessageDecoder(), bytes, size), BytesToMessage(bytes)) << size;
    }
  }
}

// A decoder that has chosen UTF-8 from the mark cannot return to display form as BytesToMessage
// does, because earlier text has already been given out. It writes U+FFFD for each broken stretch
// instead: E2 82 before "x" is one unfinished character and gives one, but A0 cannot follow ED, so
// ED A0 80 gives three. The last two cases never complete the mark and stay in display form.
TEST(MessageTextTest, DecidingOnTheFirstBytesShowsBrokenUtf8AsReplacements) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {kMark + "a\xFF"
               "b",
       "a\uFFFDb"},
      {kMark + "\xE2\x82x", "\uFFFDx"},
      {kMark + "\xE2\x82\xE2\x82\xAC", "\uFFFD\u20AC"},
      {kMark + "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {kMark + "\r\xFF", "\u240D\uFFFD"},
      {kMark + "\xF0\x9F\x98", "\uFFFD"},
      {"\xEF\xBB", "\u00EF\u00BB"},
      {"\xEF\xBB\xBE\xFF", "\u00EF\u00BB\u00BE\u00FF"},
  };
  for (const Case& c : cases) {
    for (std::size_t size = 1; size <= c.bytes.size(); ++size) {
      EXPECT_EQ(InPieces(MessageDecoder(), c.bytes, size), c.text) << c.bytes << " " << size;
    }
  }
}

// Scrambling works on the bytes, so the form has to be recognised again after unscrambling, with
// no word from the writer about which one was used.
TEST(MessageTextTest, MessagesSurviveScramblingAndTheMailSafeForm) {
  const KeyBitArray bits = KeyBits("10110011100011110000111111000000");
  for (const Message& m : Messages()) {
    const std::string written = WriteMailSafe(EncryptText(MessageToBytes(m.text), bits));
    for (const testing::Mangling& mangling : Manglings()) {
      const std::optional<std::string> scrambled = ReadMailSafe(mangling.apply(written));
      // Stops the test before an empty optional is dereferenced. The empty message must pass too:
      // it has to read back as a present but empty string.
      ASSERT_TRUE(scrambled.has_value()) << m.what << ", " << mangling.what;
      EXPECT_EQ(BytesToMessage(DecryptText(*scrambled, bits)), WithLineBreaksAsLf(m.text))
          << m.what << ", " << mangling.what;
    }
  }
}

}  // namespace
}  // namespace quillnet
