#!/usr/bin/env bash
# Checks Quillnet as a screen reader finds it, over AT-SPI: starts Xvfb on a free display, a
# private D-Bus session and the AT-SPI bus, runs build/test/app/quillnet in a scratch folder
# with an empty address.dat and the user guide, and has accessibility_check.py (pyatspi, xdotool)
# check the names, roles and relations of every window and menu, listen for the layout tables'
# design names, and add an address book entry from the keyboard alone. The windows to walk and how
# each is opened come from the program's list of windows, as the window tour prints it
# (build/test/tests/ui/quillnet_window_tour --windows). Fails, saying why, where any of that
# cannot be set up.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program="$top/build/test/app/quillnet"
tour="$top/build/test/tests/ui/quillnet_window_tour"
python=/usr/bin/python3  # Debian's, which has pyatspi

fail() {
  echo "accessibility: $*" >&2
  exit 1
}

[[ -x "$program" ]] || fail "$program is not built"
[[ -x "$tour" ]] || fail "$tour is not built"
for command in Xvfb dbus-run-session dbus-daemon xdotool "$python"; do
  command -v "$command" >/dev/null || fail "$command is missing (scripts/setup.sh installs it)"
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [[ -x "$candidate" ]] && launcher=$candidate && break
done
[[ -n "$launcher" ]] || fail "at-spi-bus-launcher is missing (package at-spi2-core)"
"$python" -c 'import gi; gi.require_version("Atspi", "2.0"); import pyatspi' 2>/dev/null ||
  fail "$python cannot import pyatspi (package python3-pyatspi)"

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$scratch/runtime" "$scratch/home" "$scratch/bus"
mkdir "$scratch/run" "$scratch/logs"
: >"$scratch/run/address.dat"
# The guide that Online Help's button shows, found in the current folder as the user's own copy.
cp "$top/QUILLNET.DOC" "$scratch/run/QUILLNET.DOC"

# Xvfb picks a free display itself and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" \
  >"$scratch/logs/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$scratch/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$scratch/logs/xvfb.log")"
  sleep 0.1
done
display=$(tr -d '[:space:]' <"$scratch/display")
[[ "$display" =~ ^[0-9]+$ ]] ||
  fail "Xvfb gave no display within 10 s: $(cat "$scratch/logs/xvfb.log")"

# A session bus of its own, listening in the scratch folder, that starts no service by itself:
# the only accessibility bus is the one the check starts.
cat >"$scratch/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

# Everything the programs write stays in the scratch folder: the accessibility bus's socket goes
# under XDG_RUNTIME_DIR.
status=0
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS -u WAYLAND_DISPLAY \
  DISPLAY=":$display" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
  XDG_CACHE_HOME="$scratch/home/.cache" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" \
  dbus-run-session --config-file="$scratch/session.conf" -- \
  "$python" "$top/scripts/test.d/accessibility_check.py" --program "$program" \
  --folder "$scratch/run" --forms "$top/ui/forms" --tour "$tour" --launcher "$launcher" \
  --logs "$scratch/logs" 2>&1 | tee "$scratch/logs/check.out" || status=$?
# Without its closing line the check never ran: dbus-run-session could not start a bus.
if [[ $status -ne 0 ]] && ! grep -q '^accessibility: [0-9]* checks passed' "$scratch/logs/check.out"
then
  fail "the check did not run (status $status): no private D-Bus session could be started"
fi
exit "$status"
