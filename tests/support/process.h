#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillnet::testing {

struct ProcessResult {
  int exit_code = -1;      // -1 when the process did not exit normally
  int signal = 0;          // the signal that ended it, if any
  bool timed_out = false;  // killed for outliving ProcessOptions::timeout_seconds
  long max_rss_kib = 0;    // its peak resident memory
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string input = {};         // written to the child's standard input
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, -1 for none
  long address_space_limit = -1;  // RLIMIT_AS in bytes, -1 for none
  int timeout_seconds = 60;       // the child is killed after this long (0: never)
  std::string input_from = {};    // a file standard input comes from instead of `input`
  bool close_input = false;       // the child starts with standard input closed
  bool close_output = false;      // the child starts with standard output closed
  std::string output_to = {};     // a file standard output goes to instead of `out` (/dev/null)
  long run_as_uid = -1;           // the child runs as this user and group (needs root), -1: as we
  long run_as_gid = -1;
};

// Runs a program with arguments in the current directory and collects its output.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// Runs `body` in a forked child whose files may grow to at most `bytes` (a write past that fails
// with "File too large" instead of ending the process) and returns the child's exit code, or
// -1 when it did not exit normally. An exception that escapes `body` ends the child with
// kChildThrew.
inline constexpr int kChildThrew = 125;
int RunInChildWithFileSizeLimit(long bytes, const std::function<int()>& body);

// The command-line companion built with the tests.
std::string CliPath();

inline ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
  return RunProcess(CliPath(), args, {.input = input});
}

}  // namespace quillnet::testing
