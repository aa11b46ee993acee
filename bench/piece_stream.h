#pragma once

// What the benchmarks of the streaming codecs share (codec_bench, mail_safe_bench): a 64 MiB
// message of mail-like lines, and a codec fed 256 KiB at a time, as the companion reads, into one
// reused buffer, against memcpy of the same output in the same pieces. A codec here is a class
// with Feed(piece, out), which returns the end of what it wrote, and Room(size), the most it
// writes for a piece of that size.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillnet::bench {

inline constexpr std::size_t kMessageSize = 64u << 20;  // 64 MiB of text
inline constexpr std::size_t kPiece = 256u << 10;       // the companion's read size

// kMessageSize bytes of lines of the words, drawn at random (the same every run), each line under
// 72 characters, with CR LF line breaks.
inline std::string MailLines(std::span<const std::string_view> words) {
  std::mt19937 random(1);
  std::string text, line;
  text.reserve(kMessageSize + 80);
  while (text.size() < kMessageSize) {
    const std::string_view word = words[random() % words.size()];
    if (line.size() + word.size() >= 72) {
      text += line;
      text += "\r\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  text.resize(kMessageSize);
  return text;
}

// The output of each piece: where it starts in the whole output, and its length.
struct Piece {
  std::size_t at, length;
};

template <typename Codec>
std::vector<Piece> OutputPieces(const std::string& input) {
  Codec codec;
  std::vector<char> out(Codec::Room(kPiece));
  std::vector<Piece> pieces;
  std::size_t at = 0;
  for (std::size_t done = 0; done < input.size(); done += kPiece) {
    const char* end = codec.Feed(std::string_view(input).substr(done, kPiece), out.data());
    pieces.push_back({at, static_cast<std::size_t>(end - out.data())});
    at += pieces.back().length;
  }
  return pieces;
}

// The codec over the input, piece by piece.
template <typename Codec>
void Stream(benchmark::State& state, const std::string& input) {
  std::vector<char> out(Codec::Room(kPiece));
  for (auto _ : state) {
    Codec codec;
    for (std::size_t done = 0; done < input.size(); done += kPiece) {
      benchmark::DoNotOptimize(
          codec.Feed(std::string_view(input).substr(done, kPiece), out.data()));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// memcpy of each piece's output, from the whole output, into the reused buffer.
template <typename Codec>
void CopyPieces(benchmark::State& state, const std::string& input, const std::string& output) {
  const std::vector<Piece> pieces = OutputPieces<Codec>(input);
  std::vector<char> out(Codec::Room(kPiece));
  for (auto _ : state) {
    for (const Piece& piece : pieces) {
      std::memcpy(out.data(), output.data() + piece.at, piece.length);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

}  // namespace quillnet::bench
