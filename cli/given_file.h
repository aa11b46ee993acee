#pragma once

// The files the user names on the companion's command line, wherever they are: the message and
// key files to read, as regular files, pipes or the program's own descriptors, and the names that
// stand for those descriptors (/dev/stdin, /dev/fd/N, ...), read in this one place for input and
// output alike.

#include <cstddef>
#include <optional>
#include <string>

#include "core/files/file_system.h"

namespace quillnet::cli {

// The descriptor that /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N names;
// nullopt for other names. N is read as the kernel reads it: decimal digits alone, without a
// sign or a leading zero, and no larger than a descriptor can be. Any other name under those
// folders is left to the kernel as a path, so that the program never takes a name for a
// descriptor that opening the name would not give.
std::optional<int> DescriptorNamedBy(const std::string& path);

// Opens a file that the user named, wherever it is, to be read once from start to end: a regular
// file or a named pipe. A name for one of the program's own descriptors (DescriptorNamedBy, as a
// shell's <(...) gives) is that descriptor itself, whatever it is but a folder. A folder, device
// or socket is refused with an error naming it. Opening never blocks: a named pipe stays
// non-blocking, and ReadSome waits for its writer.
FileHandle OpenGivenFile(const std::string& path);

// The program's own descriptor, as a file of its own to read from, refused as a folder or when it
// is closed or not open for reading; errors call it `name`.
FileHandle OpenDescriptor(int fd, const std::string& name);

// Reads what there is, up to `size` bytes, waiting as long as it takes for the first of them;
// 0 only at the end of the input. A descriptor left non-blocking (a named pipe from
// OpenGivenFile) is waited on instead of failing, so a pipe whose writer has not come yet is
// not taken for an empty one.
std::size_t ReadSome(int fd, char* buffer, std::size_t size);

}  // namespace quillnet::cli
