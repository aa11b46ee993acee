// Scrambling a message against copying it, each comparison on equal terms.
//
// EncryptText and DecryptText return a new 64 MiB text. They are set against memcpy into a new
// std::string of the same size made the same way as their result (reserved, given the same
// large-page advice, then sized), so that both sides take the same page faults; each of the three
// counts its page faults per call with getrusage and reports them.
//
// The in-place transform the companion runs on its read buffer is set against memcpy between two
// buffers already in memory: on 64 MiB, and on one 256 KiB piece (the companion's read size),
// which stays in the cache. On the piece, the transform's loop is also set against the two loops
// it replaced or could have been: eight bytes in a word, and a plain byte loop.

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/message/transform.h"
#include "ratio_reporter.h"

namespace {

constexpr std::size_t kMessageSize = 64u << 20;  // 64 MiB
constexpr std::size_t kPieceSize = 256u << 10;   // the companion's read size

const std::string& Message() {
  static const std::string message = [] {
    std::string text(kMessageSize, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31 + 7);
    return text;
  }();
  return message;
}

const quillnet::KeyBitArray kBits = quillnet::KeyBits("10110011100011110000111111000000");

void CountBytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

long PageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Page faults per iteration of the benchmark loop.
class FaultCounter {
 public:
  explicit FaultCounter(benchmark::State& state) : state_(state), start_(PageFaults()) {}
  ~FaultCounter() {
    state_.counters["page_faults"] = benchmark::Counter(static_cast<double>(PageFaults() - start_),
                                                        benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long start_;
};

// A new string of `size` bytes made as EncryptText makes its result (see transform.cpp): memory
// reserved, large pages asked for where whole ones fit in it, then sized.
std::string NewLikeEncryptText(std::size_t size) {
  std::string text;
  text.reserve(size);
  constexpr std::uintptr_t kLargePage = 2u << 20;
  if (text.capacity() >= 4 * kLargePage) {
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + text.capacity()) & ~(kLargePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  text.resize(size);
  return text;
}

void BM_MemcpyToNewString(benchmark::State& state) {
  const std::string& message = Message();
  FaultCounter faults(state);
  for (auto _ : state) {
    std::string copy = NewLikeEncryptText(message.size());
    std::memcpy(copy.data(), message.data(), message.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kMessageSize);
}

void BM_EncryptText(benchmark::State& state) {
  const std::string& message = Message();
  FaultCounter faults(state);
  for (auto _ : state) {
    std::string result = quillnet::EncryptText(message, kBits);
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kMessageSize);
}

void BM_DecryptText(benchmark::State& state) {
  const std::string& message = Message();
  FaultCounter faults(state);
  for (auto _ : state) {
    std::string result = quillnet::DecryptText(message, kBits);
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kMessageSize);
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& message = Message();
  std::vector<char> out(message.size());
  for (auto _ : state) {
    std::memcpy(out.data(), message.data(), message.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kMessageSize);
}

void BM_EncryptInPlace(benchmark::State& state) {
  std::vector<char> buffer(Message().begin(), Message().end());
  for (auto _ : state) {
    quillnet::EncryptInPlace(buffer, kBits, 1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kMessageSize);
}

// One piece, in the cache.

void BM_MemcpyPiece(benchmark::State& state) {
  std::vector<char> in(Message().begin(), Message().begin() + kPieceSize), out(kPieceSize);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kPieceSize);
}

void BM_EncryptInPlacePiece(benchmark::State& state) {
  std::vector<char> buffer(Message().begin(), Message().begin() + kPieceSize);
  for (auto _ : state) {
    quillnet::EncryptInPlace(buffer, kBits, 1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kPieceSize);
}

// The loop the transform had: eight bytes in a word, without carries between the bytes.
void AddInWords(char* data, std::size_t n, std::uint8_t first, std::uint8_t second) {
  const std::uint8_t bytes[8] = {first, second, first, second, first, second, first, second};
  std::uint64_t pattern;
  std::memcpy(&pattern, bytes, 8);
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    word = ((word & kLow7) + (pattern & kLow7)) ^ ((word ^ pattern) & kHigh);
    std::memcpy(data + i, &word, 8);
  }
  for (; i < n; ++i) {
    data[i] = static_cast<char>(static_cast<std::uint8_t>(data[i]) + (i % 2 == 0 ? first : second));
  }
}

// A plain byte loop, left to the compiler to vectorise.
void AddByteByByte(char* data, std::size_t n, std::uint8_t first, std::uint8_t second) {
  for (std::size_t i = 0; i < n; ++i) {
    data[i] = static_cast<char>(static_cast<std::uint8_t>(data[i]) + (i % 2 == 0 ? first : second));
  }
}

template <void (*Add)(char*, std::size_t, std::uint8_t, std::uint8_t)>
void BM_OtherLoopPiece(benchmark::State& state) {
  std::vector<char> buffer(Message().begin(), Message().begin() + kPieceSize);
  const std::uint8_t first = quillnet::KeyShift(kBits, 1), second = quillnet::KeyShift(kBits, 2);
  for (auto _ : state) {
    Add(buffer.data(), buffer.size(), first, second);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state, kPieceSize);
}

void BM_AddInWordsPiece(benchmark::State& state) { BM_OtherLoopPiece<AddInWords>(state); }
void BM_AddByteByBytePiece(benchmark::State& state) { BM_OtherLoopPiece<AddByteByByte>(state); }

BENCHMARK(BM_MemcpyToNewString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPiece)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncryptInPlacePiece)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddInWordsPiece)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddByteByBytePiece)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return quillnet::bench::RunWithRatios(argc, argv,
                                        {{"BM_EncryptText", "BM_MemcpyToNewString"},
                                         {"BM_DecryptText", "BM_MemcpyToNewString"},
                                         {"BM_EncryptInPlace", "BM_Memcpy"},
                                         {"BM_EncryptInPlacePiece", "BM_MemcpyPiece"},
                                         {"BM_AddInWordsPiece", "BM_EncryptInPlacePiece"},
                                         {"BM_AddByteByBytePiece", "BM_EncryptInPlacePiece"}});
}
