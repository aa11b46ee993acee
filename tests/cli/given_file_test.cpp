// The names of the program's own descriptors, read by one function for the message, the key file
// and -o alike, and the files they open.

#include "given_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

namespace quillnet::cli {
namespace {

TEST(GivenFileTest, NamesOfDescriptorsAreReadAsTheKernelReadsThem) {
  const struct {
    std::string name;
    std::optional<int> fd;
  } cases[] = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/0", 0},
      {"/dev/fd/3", 3},
      {"/dev/fd/63", 63},  // bash's <(...)
      {"/proc/self/fd/3", 3},
      {"/proc/self/fd/1023", 1023},
      {"/dev/fd/" + std::to_string(INT_MAX), INT_MAX},
      // The kernel finds no descriptor under these names: they are paths like any other.
      {"/dev/fd/", std::nullopt},
      {"/dev/fd/03", std::nullopt},
      {"/dev/fd/00", std::nullopt},
      {"/dev/fd/+3", std::nullopt},
      {"/dev/fd/-1", std::nullopt},
      {"/dev/fd/ 3", std::nullopt},
      {"/dev/fd/3 ", std::nullopt},
      {"/dev/fd/3/", std::nullopt},
      {"/dev/fd/3x", std::nullopt},
      {"/dev/fd/0x3", std::nullopt},
      {"/dev/fd/" + std::to_string(static_cast<long long>(INT_MAX) + 1), std::nullopt},
      {"/dev/fd/99999999999999999999", std::nullopt},
      {"/proc/self/fd/", std::nullopt},
      {"/proc/self/fd/07", std::nullopt},
      // Names that only look like them.
      {"/dev/stdin/", std::nullopt},
      {"/dev/stdinx", std::nullopt},
      {"dev/stdin", std::nullopt},
      {"/dev/fd", std::nullopt},
      {"/dev/fd3", std::nullopt},
      {"/dev//fd/3", std::nullopt},
      {"//dev/fd/3", std::nullopt},
      {"/proc/1/fd/3", std::nullopt},
      {"/proc/self/fdinfo/3", std::nullopt},
      {"/dev/tty", std::nullopt},
      {"-", std::nullopt},
      {"3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DescriptorNamedBy(c.name), c.fd) << c.name;
}

TEST(GivenFileTest, ADescriptorsNameOpensThatDescriptorItself) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string text = "through the pipe";
  ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  for (const std::string& name :
       {"/dev/fd/" + std::to_string(ends[0]), "/proc/self/fd/" + std::to_string(ends[0])}) {
    FileHandle file = OpenGivenFile(name);
    ASSERT_NE(file.get(), ends[0]) << name << " is a copy, closed on its own";
    char buffer[64];
    const std::size_t got = ReadSome(file.get(), buffer, sizeof buffer);
    // The copy shares the pipe: the first name reads the text, the second finds it read.
    EXPECT_EQ(std::string(buffer, got), name.starts_with("/dev/") ? text : "") << name;
  }
  ::close(ends[0]);
  EXPECT_THROW(OpenGivenFile("/dev/fd/" + std::to_string(ends[0])), IoError)
      << "a closed descriptor";
}

}  // namespace
}  // namespace quillnet::cli
