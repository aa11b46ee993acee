#pragma once

#include <cstddef>
#include <cstdint>

namespace quillnet::display_codec_kernels {

// The bulk of the display codec's work at vector speed, a whole vector (a block of 16, 32 or 64
// bytes) at a time, on whatever the processor offers. Both take whole blocks only and stop where
// the byte-by-byte code in core/message/display_codec.cpp must take over: at the last block, and
// for the decoder before anything it does not take. On a processor without vectors they take
// nothing.

// Shows the bytes of in[0, n) as display text (UTF-8) from `out`, block by block while more than
// a block remain, and returns how many bytes it took; `out` moves to the end of the text. The byte
// before in[0], if any, must not be a CR still waiting for its LF. Writes up to 64 bytes past the
// end of the text.
std::size_t ShowBlocks(const unsigned char* in, std::size_t n, char*& out);

// Reads display text from in[0, n), which starts with a whole character, block by block while a
// block remains, and returns how many bytes it took; `out` moves to the end of the bytes. Takes
// ASCII, line breaks and the two- and three-byte characters the code page carries, and stops before
// anything else and before a character cut by the end of a block. `chars` counts the characters
// taken; `after_cr` says whether the last character was a CR (whose LF then is no line break of
// its own). Writes past the end of the bytes, within two bytes for each byte of in[0, n).
std::size_t ReadBlocks(const unsigned char* in, std::size_t n, char*& out, std::uint64_t& chars,
                       bool& after_cr);

// As ReadBlocks, taking exactly what it would take, but only checking the text: what it may
// write goes to `scratch`, which must have the room ReadBlocks would need for in[0, n).
std::size_t CheckBlocks(const unsigned char* in, std::size_t n, char* scratch, std::uint64_t& chars,
                        bool& after_cr);

// For tests: whether the AVX-512 path may take its own code, which needs AVX-512's byte
// instructions, where the processor has them, or must take the AVX2 code, as on AVX-512
// processors without them.
void UseAvx512BytesForTest(bool allowed);

}  // namespace quillnet::display_codec_kernels
