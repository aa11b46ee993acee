// Start-up time of the desktop program against yardstick programs: each run starts one program
// and waits until the X server maps its first top-level window. The programs are started in
// turn, so that all see the same load on a busy machine, and the report gives the medians of the
// CPU time each took until then (the whole process: every thread, those that have ended too) and
// of the time that passed, and the ratios of the first program's medians to each yardstick's.
//   startup_bench RUNS PROGRAM YARDSTICK...
// It needs an X server (DISPLAY); bench/startup.sh starts a private Xvfb for it. The programs
// run in a fresh empty folder each time.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Sample {
  double cpu_ms;
  double wall_ms;
};

// The CPU time a process has taken so far, user and system, of all its threads: those still
// running and those that have ended (a process's CPU-time clock keeps the time of its ended
// threads). Counting only the live threads would drop what a thread that ended early took, such
// as one that loaded the font configuration.
double CpuMilliseconds(pid_t pid) {
  clockid_t clock{};
  if (const int error = ::clock_getcpuclockid(pid, &clock); error != 0) {
    std::fprintf(stderr, "clock_getcpuclockid: %s\n", std::strerror(error));
    std::exit(2);
  }
  timespec used{};
  if (::clock_gettime(clock, &used) != 0) {
    std::perror("clock_gettime");
    std::exit(2);
  }
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// Waits for a top-level window to be mapped by anyone: the only client starting windows on this
// display is the program under test.
bool WaitForMap(xcb_connection_t* connection) {
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                        !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
    std::free(event);
    if (mapped) return true;
  }
  return false;
}

Sample RunOnce(xcb_connection_t* connection, const char* program) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quillnet-startup-" + std::to_string(::getpid()));
  std::filesystem::create_directory(folder);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(126);
    ::execl(program, program, static_cast<char*>(nullptr));
    std::perror(program);
    _exit(127);
  }
  if (!WaitForMap(connection)) {
    std::fprintf(stderr, "the X connection closed while waiting for %s\n", program);
    std::exit(2);
  }
  const auto shown = std::chrono::steady_clock::now();
  const double cpu = CpuMilliseconds(child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::filesystem::remove_all(folder);
  // The window's unmapping and destruction come after the kill: drain them before the next run.
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
  return {cpu, std::chrono::duration<double, std::milli>(shown - start).count()};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup_bench RUNS PROGRAM YARDSTICK...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::vector<const char*> programs(argv + 2, argv + argc);
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "cannot connect to the X server (DISPLAY)\n");
    return 2;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  for (const char* program : programs) RunOnce(connection, program);  // fills the file cache
  std::vector<std::vector<double>> cpu(programs.size()), wall(programs.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const Sample sample = RunOnce(connection, programs[i]);
      cpu[i].push_back(sample.cpu_ms);
      wall[i].push_back(sample.wall_ms);
    }
  }
  xcb_disconnect(connection);
  std::printf(
      "first window mapped, medians of %d interleaved runs (CPU time of the whole process):\n",
      runs);
  const double program_cpu = Median(cpu[0]), program_wall = Median(wall[0]);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::string name = std::filesystem::path(programs[i]).filename();
    std::printf("  %-20s %7.1f ms CPU %7.1f ms elapsed", name.c_str(), Median(cpu[i]),
                Median(wall[i]));
    if (i > 0) {
      std::printf("   %s against it: %.2f CPU, %.2f elapsed",
                  std::filesystem::path(programs[0]).filename().c_str(),
                  program_cpu / Median(cpu[i]), program_wall / Median(wall[i]));
    }
    std::printf("\n");
  }
  return 0;
}
