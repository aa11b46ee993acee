#include "stream_transform.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "display_codec.h"
#include "io_error.h"
#include "transform.h"

namespace quillnet::cli {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

// Reads up to a buffer's worth; 0 at the end of the input.
std::size_t ReadSome(int in, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(in, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw IoError::FromErrno(errno);
  }
}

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
  std::string bytes;
  std::string text;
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
    bytes.clear();
    decoder.Feed(std::string_view(piece.data(), piece.size()), bytes);
    transform(bytes, bits, position);
    position += bytes.size();
    text.clear();
    encoder.Feed(bytes, text);
    out.Write(text);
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
    bytes.clear();
    decoder.Finish(bytes);
    transform(bytes, bits, position);
    text.clear();
    encoder.Feed(bytes, text);
    encoder.Finish(text);
    out.Write(text);
  }
  out.Finish();
}

}  // namespace quillnet::cli
