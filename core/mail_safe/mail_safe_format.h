#pragma once

#include <cstddef>
#include <string_view>

// The facts of the mail-safe form that more than one piece of code relies on: its first and last
// lines and the length of its base64 lines. The writer (core/mail_safe/mail_safe.cpp), its vector
// kernel (core/vector/mail_safe_kernels.cpp), the reader's wrap marks and the tests all take them
// from here.
//
// The line length is 48 bytes (64 characters). A build may choose another with the compile
// definition QUILLNET_MAIL_SAFE_LINE_BYTES (tests/core/CMakeLists.txt builds the form once more
// that way, so that nothing comes to depend on 48): any multiple of 3 (the examples in mail_safe.h
// and its tests, written on one line, need 9 at least). The encoders take a line in chunks, six
// bytes at a time in the plain code and twelve in the vector kernel (24 or 48 at once, a whole
// vector, on AVX2 and AVX-512), and the rest of a line that is not a multiple of the chunk in
// groups of three. The reader takes lines of any length whatever the
// build, so blocks written with one length read with all of them; only its reading of a pager's
// wrap marks (WithoutWrapMarks) expects full lines of this one.
namespace quillnet::mail_safe_format {

inline constexpr std::string_view kBeginLine = "-----BEGIN QUILLNET MESSAGE-----\n";
inline constexpr std::string_view kEndLine = "-----END QUILLNET MESSAGE-----\n";

// Bytes a full base64 line holds.
#ifdef QUILLNET_MAIL_SAFE_LINE_BYTES
inline constexpr std::size_t kLineBytes = QUILLNET_MAIL_SAFE_LINE_BYTES;
#else
inline constexpr std::size_t kLineBytes = 48;
#endif

// Whole groups of three bytes: only the last line of a block is padded.
static_assert(kLineBytes % 3 == 0 && kLineBytes >= 3, "a line holds whole groups of three bytes");

// The characters of a full line, without its line break, and with it.
inline constexpr std::size_t kLineCharacters = kLineBytes / 3 * 4;
inline constexpr std::size_t kLineWithBreak = kLineCharacters + 1;

}  // namespace quillnet::mail_safe_format
