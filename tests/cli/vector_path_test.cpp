// The vector path: QUILLNET_SIMD forces each path the processor runs, --version names the one in
// use, and every path gives the same bytes.

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/message/display_codec.h"
#include "core/vector/vector_target.h"
#include "support/process.h"

namespace quillnet {
namespace {

using testing::CliPath;
using testing::ProcessResult;
using testing::RunProcess;

// Thirty-two binary digits, given as the key argument to each encrypt and decrypt run here, so
// that the output of one run can be compared with another's.
const std::string kKey = "10110011100011110000111110000011";

// The companion with QUILLNET_SIMD set to `path` (unset when null).
ProcessResult RunOnPath(const char* path, std::vector<std::string> args,
                        const std::string& input = {}) {
  // Taking the variable out keeps a value inherited from the test's own environment from choosing
  // the path in the default runs.
  std::vector<std::string> env_args = {"-u", "QUILLNET_SIMD"};
  // This replaces the -u pair. An empty `path` is not null, so it sets the variable to nothing,
  // which is a different case from unset.
  if (path != nullptr) env_args = {std::string("QUILLNET_SIMD=") + path};
  // env reads its options and NAME=value words first, then the program, then that program's
  // arguments, so this order must stay.
  env_args.push_back(CliPath());
  env_args.insert(env_args.end(), args.begin(), args.end());
  return RunProcess("/usr/bin/env", env_args, {.input = input});
}

// Drops one closing line break and returns what follows the break before it. For "a\nb\n", end is
// 3 and rfind gives 1, so the result is "b". With no earlier break rfind gives npos, and npos + 1
// wraps to 0, so the whole line is returned.
std::string LastLine(const std::string& text) {
  const std::size_t end = text.ends_with('\n') ? text.size() - 1 : text.size();
  return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
}

TEST(VectorPathTest, VersionNamesThePathInUse) {
  const std::vector<std::int64_t> paths = RunnableVectorPaths();
  ASSERT_FALSE(paths.empty());
  const ProcessResult best = RunOnPath(nullptr, {"--version"});
  EXPECT_EQ(best.exit_code, 0);
  // Expects the list to start with the path that is taken when nothing is forced.
  EXPECT_EQ(LastLine(best.out), "Vector path: " + std::string(VectorPathName(paths.front())));
  EXPECT_EQ(LastLine(RunOnPath("", {"--version"}).out), LastLine(best.out)) << "empty: the best";
  for (const std::int64_t path : paths) {
    const std::string name(VectorPathName(path));
    const ProcessResult forced = RunOnPath(name.c_str(), {"--version"});
    EXPECT_EQ(forced.exit_code, 0) << name;
    EXPECT_EQ(LastLine(forced.out), "Vector path: " + name);
    std::cout << "[paths] " << name << " runs here\n";
  }
}

TEST(VectorPathTest, PathsThatCannotBeTakenAreRefusedByName) {
  struct Case {
    const char* path;
    const char* named;
  };
  // Names are matched with their case, so "AVX2" is as unknown as "avx9". The last case is a known
  // name that belongs to another architecture, which gets a message of its own.
  const Case cases[] = {
    {"avx9", "\"avx9\", which is none of avx512, avx2, sse4, ssse3, neon, none"},
    {"AVX2", "\"AVX2\", which is none of"},
#if defined(__x86_64__)
    {"neon", "This processor cannot run the vector path \"neon\""},
#else
    {"avx2", "This processor cannot run the vector path \"avx2\""},
#endif
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunOnPath(c.path, {"encrypt", kKey}, "text");
    EXPECT_EQ(r.exit_code, 1) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

// Texts that take each vector kernel through its edges: long runs, line breaks of both kinds,
// every byte value, letters past ASCII, and many near-beginnings of a block.
std::vector<std::pair<const char*, std::string>> Inputs() {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(200'000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  std::string mail;
  while (mail.size() < 150'000) {
    mail +=
        "Dear Zo\u00EB, BEST wishes \u2013 the cr\u00E8me br\u00FBl\u00E9e \u20AC5 \u4F60\u597D.\n";
  }
  return {{"random bytes", bytes},
          {"random bytes as display text", BytesToDisplay(bytes)},
          {"mail in several languages", mail}};
}

TEST(VectorPathTest, EveryPathGivesTheSameBytes) {
  const std::vector<std::int64_t> paths = RunnableVectorPaths();
  for (const auto& [what, input] : Inputs()) {
    // The option, where there is one, must stay at index 1, because the checks below look for
    // "--raw" there. In the plain command that place holds the key.
    const std::vector<std::vector<std::string>> commands = {
        {"encrypt", "--raw", kKey}, {"encrypt", kKey}, {"encrypt", "--armor", kKey}};
    for (const auto& command : commands) {
      // Bytes that are not text go only through --raw.
      if (std::string_view(what) == "random bytes" && command[1] != "--raw") continue;
      const ProcessResult best = RunOnPath(nullptr, command, input);
      ASSERT_EQ(best.exit_code, 0) << what << ": " << best.err;
      // The result read back, on the default path, too.
      std::vector<std::string> back = {"decrypt", kKey};
      // Raw output has to be read back raw. The plain and the armored output both go through the
      // same plain decrypt.
      if (command[1] == "--raw") back = {"decrypt", "--raw", kKey};
      ASSERT_EQ(RunOnPath(nullptr, back, best.out).out, input) << what << ", " << command[1];
      for (const std::int64_t path : paths) {
        const std::string name(VectorPathName(path));
        const ProcessResult forced = RunOnPath(name.c_str(), command, input);
        EXPECT_EQ(forced.out, best.out) << what << ", " << command[1] << ", on " << name;
        // Decrypts best.out, not forced.out, so that reading on this path is judged even when its
        // encryption differs.
        EXPECT_EQ(RunOnPath(name.c_str(), back, best.out).out, input)
            << what << ", " << command[1] << " read back on " << name;
      }
    }
  }
}

}  // namespace
}  // namespace quillnet
