// Scrambling a large message against copying it. Two comparisons, each on equal terms:
// EncryptText and DecryptText return a new text, so they are set against copying the message
// into newly allocated memory (the same allocation, page faults included); the in-place
// transform the companion runs on its read buffer is set against memcpy between two buffers
// that are already in memory.

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "transform.h"

namespace {

constexpr std::size_t kMessageSize = 64u << 20;  // 64 MiB
constexpr std::size_t kLargePage = 2u << 20;

const std::string& Message() {
  static const std::string message = [] {
    std::string text(kMessageSize, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31 + 7);
    return text;
  }();
  return message;
}

const quillnet::KeyBitArray kBits = quillnet::KeyBits("10110011100011110000111111000000");

void CountBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMessageSize);
}

void BM_MemcpyToNewBuffer(benchmark::State& state) {
  const std::string& message = Message();
  for (auto _ : state) {
    char* copy = static_cast<char*>(std::aligned_alloc(kLargePage, kMessageSize));
    ::madvise(copy, kMessageSize, MADV_HUGEPAGE);
    std::memcpy(copy, message.data(), message.size());
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
    std::free(copy);
  }
  CountBytes(state);
}

void BM_EncryptText(benchmark::State& state) {
  for (auto _ : state) {
    std::string result = quillnet::EncryptText(Message(), kBits);
    benchmark::DoNotOptimize(result.data());
  }
  CountBytes(state);
}

void BM_DecryptText(benchmark::State& state) {
  for (auto _ : state) {
    std::string result = quillnet::DecryptText(Message(), kBits);
    benchmark::DoNotOptimize(result.data());
  }
  CountBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& message = Message();
  std::vector<char> out(message.size());
  for (auto _ : state) {
    std::memcpy(out.data(), message.data(), message.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state);
}

void BM_EncryptInPlace(benchmark::State& state) {
  std::vector<char> buffer(Message().begin(), Message().end());
  for (auto _ : state) {
    quillnet::EncryptInPlace(buffer, kBits, 1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  CountBytes(state);
}

BENCHMARK(BM_MemcpyToNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptInPlace)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillnet::bench::RunWithRatios(argc, argv,
                                        {{"BM_EncryptText", "BM_MemcpyToNewBuffer"},
                                         {"BM_DecryptText", "BM_MemcpyToNewBuffer"},
                                         {"BM_EncryptInPlace", "BM_Memcpy"},
                                         {"BM_EncryptText", "BM_Memcpy"}});
}
