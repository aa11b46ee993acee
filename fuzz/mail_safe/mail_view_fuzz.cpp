// The readings of a pasted text as a mail program shows it, fuzzed.
//
// Any text: no view is the text itself, empty or given twice, and none is longer than three
// times the text (the most a charset's conversion makes of a byte).
//
// The building blocks, on the input's bytes: quoted-printable with soft line breaks where the
// input says, base64 with white space where it says, and HTML with markup that shows nothing
// between its escaped characters, all come back as the very bytes.
//
// A mail-safe block of bytes taken from the input: as written, or after what mail programs do
// to it, no view reads other bytes; hidden by an encoding the input chooses (quoted-printable,
// a base64 body, HTML, HTML in quoted-printable, multipart, a forwarded message, Windows-1252,
// CR LF line breaks), some view reads back the very bytes, and none reads others.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "core/mail_safe/mail_view.h"
#include "fuzz_support.h"
#include "tests/support/mail_manglings.h"
#include "tests/support/test_data.h"

namespace {

using namespace quillnet;
using quillnet::testing::Replace;

using quillnet::fuzzing::Choices;

std::vector<std::string> CheckedViews(std::string_view text) {
  const std::vector<std::string> views = MailViews(text);
  for (std::size_t k = 0; k < views.size(); ++k) {
    FUZZ_CHECK(views[k] != text, "no view is the text itself");
    FUZZ_CHECK(!views[k].empty(), "no view is empty");
    FUZZ_CHECK(views[k].size() <= 3 * text.size(), "no view is longer than three times the text");
    for (std::size_t j = 0; j < k; ++j) FUZZ_CHECK(views[j] != views[k], "no view comes twice");
  }
  return views;
}

// The bytes of a text's block; nullopt where it holds none or a damaged one.
std::optional<std::string> BlockBytes(std::string_view text) {
  try {
    return ReadMailSafe(text);
  } catch (const MailSafeDamaged&) {
    return std::nullopt;
  }
}

// `text` with `insert` put in before every `stride`-th byte, from the `offset`-th on.
std::string Interleaved(std::string_view text, std::size_t offset, std::size_t stride,
                        std::string_view insert) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (k % stride == offset % stride) out += insert;
    out += text[k];
  }
  return out;
}

// ---- Encoders, as senders' programs write ----

constexpr char kHex[] = "0123456789ABCDEF";

// Quoted-printable: printable ASCII but "=" as it stands (with `text`, line feeds and spaces
// too), every other byte escaped, and a soft line break of the kind the input chooses every so
// many bytes.
std::string QuotedPrintable(std::string_view bytes, bool text, Choices& choices) {
  static const char* const kSoftBreaks[] = {"=\n", "=\r\n", "= \t\n", "=  \r\n"};
  const char* soft_break = kSoftBreaks[choices.Next(4)];
  const std::size_t stride = 1 + choices.Next(80);
  const std::size_t offset = choices.Next(80);
  std::string out;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (k % stride == offset % stride) out += soft_break;
    const auto byte = static_cast<unsigned char>(bytes[k]);
    if ((byte > ' ' && byte < 0x7F && byte != '=') || (text && (byte == '\n' || byte == ' '))) {
      out += static_cast<char>(byte);
    } else {
      out += {'=', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return out;
}

// Base64 with white space of the kind the input chooses every so many characters.
std::string Base64(std::string_view bytes, Choices& choices) {
  static const char* const kSpaces[] = {"\n", "\r\n", " ", "\t", "\n \n", "\r\n\r\n"};
  const char* space = kSpaces[choices.Next(6)];
  const std::size_t stride = 1 + choices.Next(80);
  return Interleaved(quillnet::testing::ReferenceBase64(bytes), choices.Next(80), stride, space) +
         "\n";
}

// HTML whose text is `bytes`: "&" and "<" (and sometimes ">") as entities of the forms the
// input chooses, and markup that shows nothing every so many bytes.
std::string Html(std::string_view bytes, Choices& choices) {
  static const char* const kAmpersands[] = {"&amp;", "&#38;", "&#x26;", "&AMP;"};
  static const char* const kLessThans[] = {"&lt;", "&#60;", "&#X3c;", "&LT;"};
  static const char* const kSilent[] = {
      "<b>",
      "</b>",
      "<span style=\"color: red\">",
      "</span>",
      "<!-- a comment <br> -->",
      "<o:p></o:p>",
      "<font face=Arial size=2>",
      "<style>p { margin: 0 }</style>",
      "<head><title>Re: noon</title></head>",
      "<?xml version=\"1.0\"?>",
      "<!DOCTYPE html>",
      "<a href=\"https://example.org/\">",
      "<script>if (a < b) f();</script>",
      "<img src=x />",
  };
  const char* ampersand = kAmpersands[choices.Next(4)];
  const char* less_than = kLessThans[choices.Next(4)];
  const bool escape_greater = choices.Next(2) == 1;
  const char* silent = kSilent[choices.Next(std::size(kSilent))];
  const std::size_t stride = 1 + choices.Next(80);
  const std::size_t offset = choices.Next(80);
  std::string out;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (k % stride == offset % stride) out += silent;
    const char c = bytes[k];
    if (c == '&') {
      out += ampersand;
    } else if (c == '<') {
      out += less_than;
    } else if (c == '>' && escape_greater) {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// A block as an HTML mail writes it: each line ended by <br>, in a <div> or a <p>, spaces as
// they are or as no-break spaces.
std::string HtmlLines(std::string_view block, Choices& choices) {
  static const char* const kSpaces[] = {" ", "&nbsp;", "&#160;", "&#xA0;"};
  static const char* const kBefore[] = {"", "<div>", "<p class=MsoNormal>", ""};
  static const char* const kAfter[] = {"<br>\n", "</div>\n", "</p>", "<BR/>"};
  const unsigned lines = choices.Next(4);
  const std::string text = Replace(std::string(block), " ", kSpaces[choices.Next(4)]);
  std::string html = "<html><head><style>div { margin: 0 }</style></head><body>";
  for (const std::string& line : quillnet::testing::Lines(text)) {
    html += kBefore[lines] + line + kAfter[lines];
  }
  return html + "</body></html>\n";
}

std::string Message(std::string_view content_type, std::string_view encoding,
                    std::string_view body) {
  return "From: Bob <bob@example.org>\nSubject: noon\nMIME-Version: 1.0\nContent-Type: " +
         std::string(content_type) + "\nContent-Transfer-Encoding: " + std::string(encoding) +
         "\n\n" + std::string(body);
}

std::string Hidden(const std::string& block, Choices& choices) {
  switch (choices.Next(9)) {
    case 0:
      return QuotedPrintable(block, true, choices);
    case 1:
      return Message("text/plain; charset=us-ascii", "base64", Base64(block, choices));
    case 2:
      return HtmlLines(block, choices);
    case 3:
      return QuotedPrintable(HtmlLines(block, choices), true, choices);
    case 4:
      return Message("text/html;\n charset=\"utf-8\"", "base64",
                     Base64(HtmlLines(block, choices), choices));
    case 5:
      return Message("multipart/alternative; boundary=\"--alt\"", "7bit",
                     "--alt\nContent-Type: text/plain\nContent-Transfer-Encoding: "
                     "quoted-printable\n\n" +
                         QuotedPrintable(block, true, choices) +
                         "\n--alt\nContent-Type: text/html\nContent-Transfer-Encoding: "
                         "base64\n\n" +
                         Base64(HtmlLines(block, choices), choices) + "--alt--\n");
    case 6: {
      // The forwarded message as it stands, or in base64 as some programs send it.
      const std::string forwarded = Message("text/plain", "base64", Base64(block, choices));
      const bool encoded = choices.Next(2) == 1;
      return Message("multipart/mixed; boundary=outer", "7bit",
                     "--outer\n\nBob's message below.\n--outer\nContent-Type: message/rfc822\n" +
                         std::string(encoded ? "Content-Transfer-Encoding: base64\n\n" +
                                                   Base64(forwarded, choices)
                                             : "\n" + forwarded) +
                         "--outer--\n");
    }
    case 7:
      return Message("text/plain; charset=windows-1252", "8bit", Replace(block, " ", "\xA0"));
    default:
      return Message("text/plain; charset=utf-8", "quoted-printable",
                     QuotedPrintable(block, false, choices));
  }
}

// ---- The properties ----

void BuildingBlocksComeBack(std::string_view bytes) {
  Choices choices(bytes.substr(bytes.size() / 2));
  const bool text = choices.Next(2) == 1;
  FUZZ_CHECK(DecodeQuotedPrintable(QuotedPrintable(bytes, text, choices)) == bytes,
             "quoted-printable comes back");
  FUZZ_CHECK(DecodeBase64Body(Base64(bytes, choices)) == bytes, "base64 comes back");
  FUZZ_CHECK(HtmlToText(Html(bytes, choices)) == bytes, "escaped HTML comes back");
}

void BlocksAreReadAsTheyWereWritten(std::string_view data) {
  Choices choices(data);
  const std::size_t length = choices.Next(256);
  const std::string_view rest = choices.rest();
  const std::string bytes(rest.substr(0, std::min<std::size_t>(length * 4, rest.size())));
  Choices encoding(rest.substr(bytes.size()));
  const std::string block = WriteMailSafe(bytes);

  const auto& manglings = quillnet::testing::Manglings();
  const std::string received = manglings[encoding.Next(manglings.size())].apply(block);
  for (const std::string& view : CheckedViews(received)) {
    const std::optional<std::string> read = BlockBytes(view);
    FUZZ_CHECK(!read || *read == bytes, "no view of a block as mail left it reads other bytes");
  }

  std::string hidden = Hidden(block, encoding);
  if (encoding.Next(2) == 1 && hidden.find('\r') == std::string::npos) {
    hidden = Replace(hidden, "\n", "\r\n");
  }
  bool read_back = false;
  for (const std::string& view : CheckedViews(hidden)) {
    const std::optional<std::string> read = BlockBytes(view);
    FUZZ_CHECK(!read || *read == bytes, "no view of a hidden block reads other bytes");
    read_back = read_back || read.has_value();
  }
  FUZZ_CHECK(read_back, "some view reads a hidden block back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::TakeVectorPathFor(size);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckedViews(input);
  BuildingBlocksComeBack(input);
  BlocksAreReadAsTheyWereWritten(input);
  return 0;
}
