#pragma once

#include <cstddef>
#include <cstdint>

namespace quillnet::mail_safe_kernels {

// The bulk of the mail-safe form's work at vector speed, on whatever the processor offers:
// finding where a block may begin, base64 (RFC 4648 alphabet) and the checksum. The callers in
// core/mail_safe/mail_safe.cpp do the edges: partial lines, padding, other characters, the
// checksum's last bytes.

// The first position in in[0, n) that holds "B" followed by "E", or "B" as the last byte (the
// "E" may begin the next piece); n when there is none.
std::size_t FindBeginning(const unsigned char* in, std::size_t n);

// The first position in in[0, n) that holds "Q" followed by "U", by what may stand between two
// letters of a sign of a block (white space and control characters, ">", "|", "+", "\\", "=",
// "&", "<", the first bytes of the Unicode spaces), or "Q" as the last byte; n when there is none.
std::size_t FindSignStart(const unsigned char* in, std::size_t n);

// Writes up to `lines` full lines (mail_safe_format::kLineBytes bytes each, core/mail_safe/
// mail_safe_format.h) as their characters and a line break ("\n"), kLineWithBreak characters a
// line from out, and returns how many it wrote: all, or none on a processor without vectors (the
// caller then writes them its own way). Reads nothing past the last line.
std::size_t EncodeLines(const unsigned char* in, std::size_t lines, char* out);

// Reads the longest beginning of in[0, n) made of runs of 16 alphabet characters, each run
// optionally followed by a line break (LF or CR LF), and writes 12 bytes for each run from out.
// Sets `read` to the number of characters read and returns the end of the bytes; it may write
// up to 4 bytes past that end. On a processor without vectors it reads nothing.
char* DecodeRuns(const unsigned char* in, std::size_t n, std::size_t& read, char* out);

// The checksum (CRC-24, most significant bit first, polynomial 0x1864CFB) of all whole blocks of
// 16 bytes of in[0, n), n >= 32, by carry-less multiplication: `r` is the register before them,
// its 24 bits in the top three bytes of the 32. Writes 16 bytes to `folded` whose checksum from a
// register of 0 is the register after the blocks, and returns the number of bytes taken (n less
// n % 16). Takes nothing and writes nothing (returns 0) when n < 32, and on a processor without
// carry-less multiplication; the caller then runs its tables over all the bytes.
std::size_t FoldCrc24(const unsigned char* in, std::size_t n, std::uint32_t r,
                      unsigned char* folded);

// The instruction set (a Highway target bit) whose code the kernels run on the vector path.
std::int64_t KernelTarget();

}  // namespace quillnet::mail_safe_kernels
