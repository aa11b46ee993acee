#pragma once

#include <cstddef>
#include <cstdint>

namespace quillnet::display_codec_avx512 {

// Whether this processor has the AVX-512 byte instructions the code below needs (never off
// x86-64).
bool Runs();

// As display_codec_kernels::ShowBlocks and ReadBlocks, in blocks of 64 bytes while 64 remain;
// they write up to 64 (showing) and 128 (reading) bytes past the end of what they write. Only
// where Runs().
std::size_t ShowBlocks(const unsigned char* in, std::size_t n, char*& out);
std::size_t ReadBlocks(const unsigned char* in, std::size_t n, char*& out, std::uint64_t& chars,
                       bool& after_cr);

}  // namespace quillnet::display_codec_avx512
