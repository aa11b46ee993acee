// The mail-safe form, fuzzed both ways.
//
// Reading any text: it holds no block, or its block gives bytes that, written and read again,
// come back the same, or it is refused as damaged; reading it piece by piece (each piece in
// memory of its own size, so that a read past a piece's end is caught) comes to the same.
//
// Writing bytes taken from the input, then doing to the text what mail programs do (chosen by
// the input: quoting, wrapping, flowed lines, no-break spaces, joined lines, other line ends, a
// whole e-mail around it): the block reads back as the very same bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "fuzz_support.h"
#include "tests/support/mail_manglings.h"

namespace {

using namespace quillnet;

struct Outcome {
  bool damaged = false;
  std::optional<std::string> bytes;
  bool operator==(const Outcome&) const = default;
};

Outcome ReadWhole(std::string_view text) {
  Outcome outcome;
  try {
    outcome.bytes = ReadMailSafe(text);
  } catch (const MailSafeDamaged& e) {
    FUZZ_CHECK(std::string_view(e.what()).starts_with("The scrambled message was changed"),
               "damage is reported as such");
    outcome.damaged = true;
  }
  return outcome;
}

Outcome ReadInPieces(std::string_view text, std::string_view lengths) {
  Outcome outcome;
  MailSafeReader reader;
  std::string bytes;
  try {
    for (std::size_t k = 0; !text.empty(); ++k) {
      const std::size_t n =
          lengths.empty() ? 7 : static_cast<unsigned char>(lengths[k % lengths.size()]) % 70 + 1;
      const std::string_view piece = text.substr(0, n);
      // The piece in memory of its exact size, and the result in memory of exactly its room.
      const std::vector<char> own(piece.begin(), piece.end());
      std::vector<char> room(MailSafeReader::Room(own.size()));
      const char* end = reader.Feed(std::string_view(own.data(), own.size()), room.data());
      FUZZ_CHECK(end >= room.data() && end <= room.data() + room.size(),
                 "output stays in its room");
      bytes.append(room.data(), static_cast<std::size_t>(end - room.data()));
      text.remove_prefix(piece.size());
    }
    if (reader.Finish()) outcome.bytes = bytes;
  } catch (const MailSafeDamaged&) {
    outcome.damaged = true;
  }
  return outcome;
}

void ReadAnyText(std::string_view text) {
  const Outcome whole = ReadWhole(text);
  FUZZ_CHECK(ReadInPieces(text, text.substr(text.size() / 3)) == whole,
             "reading piece by piece agrees with reading at once");
  if (!whole.bytes) return;
  const std::string again = WriteMailSafe(*whole.bytes);
  const Outcome read_again = ReadWhole(again);
  FUZZ_CHECK(read_again.bytes == whole.bytes, "bytes read, written and read again come back");
}

using quillnet::fuzzing::Choices;

std::string Mangled(std::string text, Choices& choices) {
  namespace t = quillnet::testing;
  const unsigned steps = choices.Next(5);
  // Spaces turned into no-break spaces are what an HTML mail shows at last: nothing wraps the
  // text after that (a wrap finding no space would cut the words of the begin line).
  bool shown = false;
  for (unsigned k = 0; k < steps; ++k) {
    unsigned step = choices.Next(10);
    if (shown && (step == 1 || step == 2 || step == 9)) step = 5;
    switch (step) {
      case 0: {
        static const char* const kPrefixes[] = {"> ", ">", ">> ", "> > ", "| ", "    ", "\t"};
        text = t::Prefixed(text, kPrefixes[choices.Next(7)]);
        break;
      }
      case 1:
        text = t::Wrapped(text, 20 + choices.Next(60), choices.Next(2) == 1);
        break;
      case 2:
        text = t::Flowed(text, 20 + choices.Next(60));
        break;
      case 3: {
        static const char* const kBreaks[] = {"\r\n", "\r", " ", "", "\u00A0", "\n\n", "  \n"};
        const unsigned which = choices.Next(7);
        const std::string_view to = kBreaks[which];
        text = t::Replace(text, "\n", to);
        // Not wrapped after this: text whose lines the helpers no longer cut at "\n" (CR LF and
        // CR line ends, and the CRs of CR LF lines left alone where their LFs went: a line end
        // to every mail program, one long line to the helpers), and line breaks turned into
        // no-break spaces, an HTML mail shown as spaces turned into them are. A wrap would take
        // what was joined across the line ends for one long word and cut the begin line inside it.
        const bool lone_crs =
            to.find('\n') == std::string_view::npos && text.find('\r') != std::string::npos;
        shown = shown || which < 2 || to == "\u00A0" || lone_crs;
        break;
      }
      case 4:
        text = t::Replace(text, " ", "\u00A0");
        shown = true;
        break;
      case 5:
        text = t::TrailingSpacesDropped(text);
        break;
      case 6:
        text = t::InAnEmail(text);
        break;
      case 7:
        text = "Quoted reply:\n" + t::Prefixed(text, "> ") + "\nMy answer.\n";
        break;
      case 8:
        text = t::Replace(text, "\n", "\u2003\n\u3000");
        // The line breaks now stand between spaces the wrapping helpers do not break at: a wrap
        // after this would cut the begin line's words, as no mail program does.
        shown = true;
        break;
      default:
        text = t::Wrapped(t::Replace(text, "\n", " "), 72);
        break;
    }
  }
  return text;
}

void WriteMangleRead(std::string_view data) {
  Choices choices(data);
  const std::size_t length = choices.Next(256);
  const std::string_view rest = choices.rest();
  const std::string bytes(rest.substr(0, std::min<std::size_t>(length * 4, rest.size())));
  Choices mangling(rest.substr(bytes.size()));
  const std::string text = Mangled(WriteMailSafe(bytes), mangling);
  const Outcome read = ReadWhole(text);
  FUZZ_CHECK(!read.damaged && read.bytes == bytes, "a block survives what mail programs do");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::TakeVectorPathFor(size);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ReadAnyText(input);
  WriteMangleRead(input);
  return 0;
}
