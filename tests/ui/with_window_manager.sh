#!/bin/bash
# Runs a program on the X server of $DISPLAY with a window manager, given first, beside it:
#   with_window_manager.sh WINDOW_MANAGER PROGRAM [ARGUMENT...]
set -u
window_manager=$1
shift
"$window_manager" >/dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null' EXIT
# The program's first window must find the manager there: wait until it owns the screen's
# window-manager selection (or has died).
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$manager" 2>/dev/null || { echo "$window_manager did not start" >&2; exit 1; }
  sleep 0.05
done
"$@"
