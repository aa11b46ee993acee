#include "stream_transform.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/display_codec.h"
#include "core/file_system.h"
#include "core/io_error.h"
#include "core/transform.h"

namespace quillnet::cli {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

// The length of the line break that ends `text`, if any.
std::size_t FinalLineBreak(std::string_view text) {
  if (text.ends_with("\r\n")) return 2;
  if (text.ends_with('\n') || text.ends_with('\r')) return 1;
  return 0;
}

}  // namespace

void TransformStream(int in, Output& out, std::string_view key_text, const TransformOptions& how) {
  const KeyBitArray bits = KeyBits(key_text);
  auto transform = how.direction == Direction::kEncrypt ? EncryptInPlace : DecryptInPlace;
  // Two bytes are held back from each piece while a final line break may still be trimmed.
  const std::size_t held_back = how.trim_final_newline ? 2 : 0;
  std::vector<char> buffer(kChunk + held_back);
  std::size_t pending = 0;  // bytes held back from the previous piece, at the buffer's start
  // In display form, the bytes of a piece and their text, in buffers made once (and not filled
  // beforehand: what is never written is never touched).
  std::unique_ptr<char[]> bytes, text;
  if (how.form == TextForm::kDisplay) {
    bytes = std::make_unique_for_overwrite<char[]>(DisplayDecoder::Room(buffer.size()));
    text = std::make_unique_for_overwrite<char[]>(
        DisplayEncoder::Room(DisplayDecoder::Room(buffer.size())));
  }
  DisplayDecoder decoder;
  DisplayEncoder encoder;
  std::uint64_t position = 1;

  auto put = [&](std::span<char> piece) {
    if (how.form == TextForm::kRaw) {
      transform(piece, bits, position);
      position += piece.size();
      out.Write(std::string_view(piece.data(), piece.size()));
      return;
    }
    const std::span<char> piece_bytes(
        bytes.get(), decoder.Feed(std::string_view(piece.data(), piece.size()), bytes.get()));
    transform(piece_bytes, bits, position);
    position += piece_bytes.size();
    const char* text_end =
        encoder.Feed(std::string_view(piece_bytes.data(), piece_bytes.size()), text.get());
    out.Write(std::string_view(text.get(), static_cast<std::size_t>(text_end - text.get())));
  };

  for (;;) {
    const std::size_t got = ReadSome(in, buffer.data() + pending, kChunk);
    if (got == 0) break;
    const std::size_t have = pending + got;
    const std::size_t keep = std::min(held_back, have);
    put(std::span<char>(buffer.data(), have - keep));
    std::copy(buffer.data() + have - keep, buffer.data() + have, buffer.data());
    pending = keep;
  }
  const std::string_view rest(buffer.data(), pending);
  put(std::span<char>(buffer.data(), pending - FinalLineBreak(rest)));
  if (how.form == TextForm::kDisplay) {
    std::string last_bytes, last_text;
    decoder.Finish(last_bytes);
    transform(last_bytes, bits, position);
    encoder.Feed(last_bytes, last_text);
    encoder.Finish(last_text);
    out.Write(last_text);
  }
  out.Finish();
}

}  // namespace quillnet::cli
