/*
 * Runs a program in a forked child and serves its three standard streams from one poll loop, so a
 * full pipe in one direction does not stall the others. ExecChild applies the options between fork
 * and exec; RunProcess keeps the parent's pipe ends, enforces the deadline, and reaps the child
 * once both outputs have ended and the input is closed. RunInChildWithFileSizeLimit forks without
 * exec, to run a function of the calling program under a limit.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace quillnet::testing {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// Runs in the child and reports a failed open, change of user or exec as exit code 127, which the
// parent sees in ProcessResult::exit_code.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& args,
                            const ProcessOptions& options, int in, int out, int err) {
  if (!options.input_from.empty()) {
    const int file = ::open(options.input_from.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) ::_exit(127);
    ::dup2(file, 0);
  } else {
    ::dup2(in, 0);
  }
  if (!options.output_to.empty()) {
    const int file = ::open(options.output_to.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) ::_exit(127);
    ::dup2(file, 1);
  } else {
    ::dup2(out, 1);
  }
  ::dup2(err, 2);
  if (options.close_input) ::close(0);
  if (options.close_output) ::close(1);
  // The groups go first: once setuid has given up root, the process may no longer change them. The
  // redirected files above are opened before this, with the caller's own rights.
  if (options.run_as_gid >= 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.run_as_gid)) != 0)) {
    ::_exit(127);
  }
  if (options.run_as_uid >= 0 && ::setuid(static_cast<uid_t>(options.run_as_uid)) != 0) {
    ::_exit(127);
  }
  if (options.file_size_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                 static_cast<rlim_t>(options.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.address_space_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                 static_cast<rlim_t>(options.address_space_limit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the spare pipe ends out of the program: holding a write end of its own
  // input, it would never see end of file. The copies dup2 makes on 0, 1 and 2 lack the flag and
  // survive the exec.
  Check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0,
        "pipe");
  const pid_t child = ::fork();
  Check(child >= 0, "fork");
  if (child == 0) ExecChild(program, args, options, in[0], out[1], err[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  ProcessResult result;
  std::size_t written = 0;
  int to_child = in[1];
  if (options.input.empty()) {
    ::close(to_child);
    to_child = -1;
  } else {
    ::fcntl(to_child, F_SETFL, O_NONBLOCK);
  }
  // A child that ends without reading its input then makes write fail with EPIPE instead of
  // killing this process. The setting outlasts the call.
  std::signal(SIGPIPE, SIG_IGN);
  int open_outputs = 2;
  char buffer[65536];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  while (open_outputs > 0 || to_child >= 0) {
    // poll skips negative descriptors, so setting a closed end to -1 takes it out of the loop.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
    int wait_ms = -1;
    if (options.timeout_seconds > 0 && !result.timed_out) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Clamped at 0 because a deadline already past would give a negative wait, which poll takes
      // as no limit.
      wait_ms = static_cast<int>(std::max<long long>(0, left.count()));
    }
    const int ready = ::poll(fds, 3, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Check(false, "poll");
    }
    if (ready == 0 && !result.timed_out) {  // the child outlived its time: end it, then drain
      result.timed_out = true;
      ::kill(child, SIGKILL);
      if (to_child >= 0) ::close(to_child);
      to_child = -1;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_outputs;
      }
    }
    if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put =
          ::write(to_child, options.input.data() + written, options.input.size() - written);
      // A write may take only part of the input, so the next one goes on from `written`. An error
      // drops the rest, and closing the pipe gives the child its end of file.
      if (put > 0) written += static_cast<std::size_t>(put);
      if (put < 0 || written == options.input.size()) {
        ::close(to_child);
        to_child = -1;
      }
    }
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the usage of this child alone, and a signal that interrupts the wait only
  // repeats it.
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

int RunInChildWithFileSizeLimit(long bytes, const std::function<int()>& body) {
  const pid_t child = ::fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Stays the exit code when `body` throws, as the assignment below is then never reached.
    int code = kChildThrew;
    try {
      code = body();
    } catch (...) {
      // Unwinding further would run the rest of the test suite a second time in this child.
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CliPath() { return QUILLNET_CLI_PATH; }

}  // namespace quillnet::testing
