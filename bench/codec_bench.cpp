// The display codec streaming a large message piece by piece, as the companion does, against
// memcpy of the same output. The companion reads 256 KiB at a time and has each piece's result
// written into a buffer it reuses; here both the codec and memcpy do the same, piece by piece,
// from a 64 MiB input held in memory into one reused buffer, so neither pays for page faults.
// Four cases: the bytes of a mail-like text and of its scrambled form shown as display text
// (what decrypt and encrypt write), and those two display texts read back into bytes (what
// encrypt and decrypt read).

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/message/display_codec.h"
#include "core/message/transform.h"
#include "piece_stream.h"
#include "ratio_reporter.h"

namespace {

using quillnet::bench::CopyPieces;
using quillnet::bench::Stream;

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
  return quillnet::bench::MailLines(words);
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
