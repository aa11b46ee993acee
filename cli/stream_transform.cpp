#include "stream_transform.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "display_codec.h"
#include "io_error.h"
#include "transform.h"

namespace quillnet::cli {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

void Write(std::FILE* out, std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    throw IoError::FromErrno(errno);
  }
}

}  // namespace

void TransformStream(std::FILE* in, std::FILE* out, std::string_view key_text, Direction direction,
                     TextForm form) {
  const KeyBitArray bits = KeyBits(key_text);
  auto transform = direction == Direction::kEncrypt ? EncryptInPlace : DecryptInPlace;
  std::vector<char> buffer(kChunk);
  std::string bytes;
  std::string text;
  DisplayDecoder decoder;
  DisplayEncoder encoder;
  std::uint64_t position = 1;

  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    if (got == 0) {
      if (std::ferror(in)) throw IoError::FromErrno(errno);
      break;
    }
    std::string_view piece(buffer.data(), got);
    if (form == TextForm::kRaw) {
      transform(std::span<char>(buffer.data(), got), bits, position);
      position += got;
      Write(out, piece);
      continue;
    }
    bytes.clear();
    decoder.Feed(piece, bytes);
    transform(bytes, bits, position);
    position += bytes.size();
    text.clear();
    encoder.Feed(bytes, text);
    Write(out, text);
  }
  if (form == TextForm::kDisplay) {
    bytes.clear();
    decoder.Finish(bytes);
    text.clear();
    encoder.Finish(text);
    Write(out, text);
  }
  if (std::fflush(out) != 0) throw IoError::FromErrno(errno);
}

}  // namespace quillnet::cli
