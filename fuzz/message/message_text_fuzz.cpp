// Messages in any language, fuzzed both ways. The input is taken once as a message text and once
// as message bytes.
//
// Text to bytes: the text is accepted exactly when it is valid UTF-8; a text the code page
// carries gives the display-form bytes, unless those would begin with the mark, and any other
// the mark and its UTF-8 with CR LF line breaks. Read back, the bytes show the text with its line
// breaks as "\n" and its control characters as their pictures, and that shown text goes round
// again unchanged. Piece by piece, every step agrees with the whole.
//
// Bytes to text: any bytes show as valid UTF-8, piece by piece the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_error.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"
#include "fuzz_support.h"
#include "plain_utf8.h"

namespace {

using namespace quillnet;
using fuzzing::DecodeUtf8;
using fuzzing::PutUtf8;

const std::string kMark = "\xEF\xBB\xBF";

// The UTF-8 way of a valid text: its bytes and the text they show.
void Utf8Way(const std::vector<char32_t>& chars, std::string& bytes, std::string& shown) {
  bytes = kMark;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t ch = chars[i];
    if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
      bytes += "\r\n";
      shown += '\n';
      continue;
    }
    PutUtf8(ch, bytes);
    if (ch < 0x20 && ch != '\t') {
      PutUtf8(0x2400 + ch, shown);
    } else if (ch == 0x7F) {
      PutUtf8(0x2421, shown);
    } else {
      PutUtf8(ch, shown);
    }
  }
}

std::vector<std::string_view> Pieces(std::string_view whole, std::string_view lengths) {
  std::vector<std::string_view> pieces;
  for (std::size_t k = 0; !whole.empty(); ++k) {
    const std::size_t n =
        lengths.empty() ? 3 : static_cast<unsigned char>(lengths[k % lengths.size()]) % 11 + 1;
    const std::size_t take = std::min(n, whole.size());
    pieces.push_back(whole.substr(0, take));
    whole.remove_prefix(take);
  }
  return pieces;
}

template <typename Codec>
std::string InPieces(Codec codec, std::string_view whole, std::string_view lengths) {
  std::string out;
  for (std::string_view piece : Pieces(whole, lengths)) {
    const std::vector<char> own(piece.begin(), piece.end());  // a read past it is caught
    codec.Feed(std::string_view(own.data(), own.size()), out);
  }
  codec.Finish(out);
  return out;
}

void TextToBytesAndBack(std::string_view text) {
  const auto chars = DecodeUtf8(text);
  std::optional<std::string> bytes;
  try {
    bytes = MessageToBytes(text);
  } catch (const TextEncodingError& e) {
    FUZZ_CHECK(std::string_view(e.what()).find("byte ") != std::string_view::npos,
               "a refusal names the byte");
  }
  FUZZ_CHECK(bytes.has_value() == chars.has_value(), "text is accepted exactly when it is UTF-8");
  if (!bytes) return;

  // What the bytes and the shown text must be.
  std::optional<std::string> display_bytes;
  try {
    display_bytes = DisplayToBytes(text);
  } catch (const TextEncodingError&) {
  }
  // Bytes beginning with the mark always mean UTF-8 when this program writes them.
  const bool code_page = display_bytes && !display_bytes->starts_with(kMark);
  std::string expected_bytes, expected_shown;
  if (code_page) {
    expected_bytes = *display_bytes;
    expected_shown = BytesToDisplay(expected_bytes);
  } else {
    Utf8Way(*chars, expected_bytes, expected_shown);
  }
  FUZZ_CHECK(FitsCodePage(text) == code_page, "FitsCodePage tells the way");
  FUZZ_CHECK(*bytes == expected_bytes, "a message gives the bytes of its way");
  const std::string shown = BytesToMessage(*bytes);
  FUZZ_CHECK(shown == expected_shown, "the bytes show the text, line breaks and controls shown");
  FUZZ_CHECK(BytesToMessage(MessageToBytes(shown)) == shown, "shown text goes round unchanged");

  // Piece by piece.
  const std::string_view lengths = text.substr(text.size() / 2);
  CodePageFit fit;
  for (std::string_view piece : Pieces(text, lengths)) fit.Feed(piece);
  FUZZ_CHECK(fit.Finish() == code_page, "fitting piece by piece agrees");
  const MessageForm form = code_page ? MessageForm::kCodePage : MessageForm::kUtf8;
  FUZZ_CHECK(InPieces(MessageEncoder(form), text, lengths) == *bytes,
             "encoding piece by piece agrees");
  FUZZ_CHECK(InPieces(MessageDecoder(), *bytes, lengths) == shown,
             "decoding piece by piece, deciding on the first bytes, agrees");
}

void BytesToText(std::string_view bytes) {
  const std::string shown = BytesToMessage(bytes);
  FUZZ_CHECK(DecodeUtf8(shown).has_value(), "bytes show as valid UTF-8");
  const MessageForm form = FormOfBytes(bytes);
  const std::string_view lengths = bytes.substr(bytes.size() / 3);
  BytesFormCheck check;
  for (std::string_view piece : Pieces(bytes, lengths)) check.Feed(piece);
  FUZZ_CHECK(check.Finish() == form, "the form found piece by piece agrees");
  FUZZ_CHECK(InPieces(MessageDecoder(form), bytes, lengths) == shown,
             "decoding piece by piece in the known form agrees");
  const std::string guessed = InPieces(MessageDecoder(), bytes, lengths);
  FUZZ_CHECK(DecodeUtf8(guessed).has_value(), "deciding on the first bytes shows valid UTF-8");
  if (form == MessageForm::kUtf8 || !bytes.starts_with(kMark)) {
    FUZZ_CHECK(guessed == shown, "deciding on the first bytes agrees unless the UTF-8 is broken");
  }
  if (form == MessageForm::kCodePage) {
    FUZZ_CHECK(shown == BytesToDisplay(bytes), "other bytes show in the display form");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::TakeVectorPathFor(size);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TextToBytesAndBack(input);
  BytesToText(input);
  return 0;
}
