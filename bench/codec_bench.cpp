// The display codec streaming a large message piece by piece, as the companion does, against
// memcpy of the same output. The companion reads 256 KiB at a time and has each piece's result
// written into a buffer it reuses; here both the codec and memcpy do the same, piece by piece,
// from a 64 MiB input held in memory into one reused buffer, so neither pays for page faults.
// Four cases: the bytes of a mail-like text and of its scrambled form shown as display text
// (what decrypt and encrypt write), and those two display texts read back into bytes (what
// encrypt and decrypt read).

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/display_codec.h"
#include "core/transform.h"
#include "ratio_reporter.h"

namespace {

constexpr std::size_t kMessageSize = 64u << 20;  // 64 MiB of text
constexpr std::size_t kPiece = 256u << 10;       // the companion's read size

// A mail-like text in Windows-1252 bytes: lines of words, a few with letters or signs past
// ASCII, CR LF line breaks.
std::string MailBytes() {
  std::vector<std::string_view> words;
  std::string_view list =
      "the of and to a in is it you that he was for on are with as I his they be at one have "
      "this from or had by hot word but what some we can out other were all there when up use "
      "your how said an each she caf\xE9 na\xEFve r\xE9sum\xE9 gr\xFC\xDF \xE0 20\x80 "
      "\x93quoted\x94 \x96 \x97 \x85";
  while (!list.empty()) {
    const std::size_t space = std::min(list.find(' '), list.size());
    words.push_back(list.substr(0, space));
    list.remove_prefix(std::min(space + 1, list.size()));
  }
  std::mt19937 random(1);
  std::string text, line;
  text.reserve(kMessageSize);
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

struct Texts {
  std::string bytes, scrambled, shown, scrambled_shown;
};

const Texts& Inputs() {
  static const Texts texts = [] {
    Texts t;
    t.bytes = MailBytes();
    t.scrambled =
        quillnet::EncryptText(t.bytes, quillnet::KeyBits("10110011100011110000111111000000"));
    t.shown = quillnet::BytesToDisplay(t.bytes);
    t.scrambled_shown = quillnet::BytesToDisplay(t.scrambled);
    return t;
  }();
  return texts;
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

using quillnet::DisplayDecoder;
using quillnet::DisplayEncoder;

void BM_ShowMail(benchmark::State& state) { Stream<DisplayEncoder>(state, Inputs().bytes); }
void BM_MemcpyShownMail(benchmark::State& state) {
  CopyPieces<DisplayEncoder>(state, Inputs().bytes, Inputs().shown);
}
void BM_ShowScrambled(benchmark::State& state) {
  Stream<DisplayEncoder>(state, Inputs().scrambled);
}
void BM_MemcpyShownScrambled(benchmark::State& state) {
  CopyPieces<DisplayEncoder>(state, Inputs().scrambled, Inputs().scrambled_shown);
}
void BM_ReadMail(benchmark::State& state) { Stream<DisplayDecoder>(state, Inputs().shown); }
void BM_MemcpyReadMail(benchmark::State& state) {
  CopyPieces<DisplayDecoder>(state, Inputs().shown, Inputs().bytes);
}
void BM_ReadScrambled(benchmark::State& state) {
  Stream<DisplayDecoder>(state, Inputs().scrambled_shown);
}
void BM_MemcpyReadScrambled(benchmark::State& state) {
  CopyPieces<DisplayDecoder>(state, Inputs().scrambled_shown, Inputs().scrambled);
}

BENCHMARK(BM_ShowMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyShownMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyShownScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyReadMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyReadScrambled)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillnet::bench::RunWithRatios(argc, argv,
                                        {{"BM_ShowMail", "BM_MemcpyShownMail"},
                                         {"BM_ShowScrambled", "BM_MemcpyShownScrambled"},
                                         {"BM_ReadMail", "BM_MemcpyReadMail"},
                                         {"BM_ReadScrambled", "BM_MemcpyReadScrambled"}});
}
