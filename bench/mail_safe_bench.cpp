// The mail-safe form streaming 64 MiB of scrambled bytes piece by piece, as the companion would,
// against memcpy of the same output in the same pieces: writing the bytes as the mail-safe text,
// and reading that text back into bytes. Both the form and memcpy write each piece's result into
// one reused buffer from an input held in memory, so neither pays for page faults. The checksum
// alone over the same scrambled bytes, piece by piece, against memcpy of the same pieces.
// Alongside, the scan that tells whether a message travels in the code page (FitsCodePage) over the
// display text of 64 MiB of mail, against memchr looking through the same text for a byte it does
// not hold.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"
#include "core/message/transform.h"
#include "piece_stream.h"
#include "ratio_reporter.h"

namespace {

using quillnet::bench::CopyPieces;
using quillnet::bench::kPiece;
using quillnet::bench::Stream;

// Lines of mail-like words with a few letters past ASCII, CR LF line breaks.
std::string MailBytes() {
  static constexpr std::string_view kWords[] = {
      "the",  "of",      "and",      "to",           "a",      "in",
      "is",   "it",      "you",      "that",         "he",     "was",
      "for",  "on",      "are",      "with",         "as",     "his",
      "they", "be",      "at",       "one",          "have",   "this",
      "from", "caf\xE9", "na\xEFve", "r\xE9sum\xE9", "20\x80", "\x93quoted\x94",
      "\x96"};
  return quillnet::bench::MailLines(kWords);
}

struct Texts {
  std::string scrambled, written, shown_mail;
};

const Texts& Inputs() {
  static const Texts texts = [] {
    Texts t;
    const std::string mail = MailBytes();
    t.scrambled =
        quillnet::EncryptText(mail, quillnet::KeyBits("10110011100011110000111111000000"));
    t.written = quillnet::WriteMailSafe(t.scrambled);
    t.shown_mail = quillnet::BytesToDisplay(mail);
    return t;
  }();
  return texts;
}

using quillnet::MailSafeReader;
using quillnet::MailSafeWriter;

void BM_WriteMailSafe(benchmark::State& state) {
  Stream<MailSafeWriter>(state, Inputs().scrambled);
}
void BM_MemcpyWritten(benchmark::State& state) {
  CopyPieces<MailSafeWriter>(state, Inputs().scrambled, Inputs().written);
}
void BM_ReadMailSafe(benchmark::State& state) { Stream<MailSafeReader>(state, Inputs().written); }
void BM_MemcpyRead(benchmark::State& state) {
  CopyPieces<MailSafeReader>(state, Inputs().written, Inputs().scrambled);
}

void BM_Crc24(benchmark::State& state) {
  const std::string& bytes = Inputs().scrambled;
  for (auto _ : state) {
    std::uint32_t crc = 0xB704CE;
    for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
      crc = quillnet::Crc24(std::string_view(bytes).substr(done, kPiece), crc);
    }
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
void BM_MemcpyScrambled(benchmark::State& state) {
  const std::string& bytes = Inputs().scrambled;
  std::vector<char> out(kPiece);
  for (auto _ : state) {
    for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
      std::memcpy(out.data(), bytes.data() + done, std::min(kPiece, bytes.size() - done));
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_FitsCodePage(benchmark::State& state) {
  const std::string& text = Inputs().shown_mail;
  for (auto _ : state) {
    quillnet::CodePageFit fit;
    for (std::size_t done = 0; done < text.size(); done += kPiece) {
      fit.Feed(std::string_view(text).substr(done, kPiece));
    }
    benchmark::DoNotOptimize(fit.Finish());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void BM_MemchrScan(benchmark::State& state) {
  const std::string& text = Inputs().shown_mail;
  for (auto _ : state) {
    for (std::size_t done = 0; done < text.size(); done += kPiece) {
      benchmark::DoNotOptimize(
          std::memchr(text.data() + done, '\x01', std::min(kPiece, text.size() - done)));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_WriteMailSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMailSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitsCodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillnet::bench::RunWithRatios(argc, argv,
                                        {{"BM_WriteMailSafe", "BM_MemcpyWritten"},
                                         {"BM_ReadMailSafe", "BM_MemcpyRead"},
                                         {"BM_Crc24", "BM_MemcpyScrambled"},
                                         {"BM_FitsCodePage", "BM_MemchrScan"}});
}
