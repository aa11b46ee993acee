#!/usr/bin/env bash
# Start-up of the desktop program against a minimal Qt program that shows one empty widget, and
# against one that shows a line of text, each until its first window is mapped, on a private Xvfb
# server: the time elapsed, and the CPU time of each whole process (every thread, those that ended
# before the window was mapped too), measured alike for all three. Needs a Release build with the
# benchmarks:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLNET_BUILD_BENCH=ON \
#     -DQUILLNET_BUILD_TESTS=OFF
#   cmake --build build/bench --target quillnet startup_bench minimal_qt_window minimal_qt_label
#   bench/startup.sh build/bench [RUNS]
set -euo pipefail
build=$(realpath "${1:?usage: startup.sh BENCH-BUILD-DIR [RUNS]}")
runs=${2:-21}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

# The server picks a free display number and writes it to the given descriptor when ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
exec 3>&-
[[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

"$build/bench/startup_bench" "$runs" "$build/app/quillnet" \
  "$build/bench/minimal_qt_window" "$build/bench/minimal_qt_label"
