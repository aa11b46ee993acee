#!/usr/bin/env bash
# Checks the program under Wayland: starts Debian's weston without a screen (headless, drawing
# with pixman), starts Quillnet in it with Qt's Wayland platform, and takes screenshots of the
# compositor's output until the main window is drawn on it: a large area that differs from the
# empty desktop, with the white of the window's text boxes. Then the window tour
# (tests/ui/window_tour.cpp) opens each other window from the main window in turn, and a message
# box: each must be drawn (a settled picture that differs from the main window alone, with text
# in it), and the message box must be drawn over part of its main window, in front of it. The
# screenshots are kept in build/test/wayland/ (or the folder QUILLNET_WAYLAND_OUT names).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=${QUILLNET_PROGRAM:-$top/build/test/app/quillnet}
tour=${QUILLNET_WINDOW_TOUR:-$top/build/test/tests/ui/quillnet_window_tour}
out=${QUILLNET_WAYLAND_OUT:-$top/build/test/wayland}

fail() {
  echo "wayland: $*" >&2
  exit 1
}

for command in weston weston-screenshooter python3; do
  command -v "$command" >/dev/null || fail "$command is missing (scripts/setup.sh installs it)"
done
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so" >/dev/null ||
  fail "Qt's Wayland platform is missing (qt6-wayland; scripts/setup.sh installs it)"
[[ -x "$program" ]] || fail "$program is not built"
[[ -x "$tour" ]] || fail "$tour is not built"

rm -rf "$out"
mkdir -p "$out"
runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid=
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$weston_pid" ]] && kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$runtime"
export WAYLAND_DISPLAY=quillnet-check
# --debug lets weston-screenshooter take pictures of the output.
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
  --use-pixman --debug --idle-time=0 >"$out/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [[ -S "$runtime/$WAYLAND_DISPLAY" ]] && break
  kill -0 "$weston_pid" 2>/dev/null || fail "weston ended at once: $(tail -3 "$out/weston.log")"
  sleep 0.1
done
[[ -S "$runtime/$WAYLAND_DISPLAY" ]] || fail "weston made no socket"

shoot() {
  (cd "$out" && rm -f wayland-screenshot-*.png && weston-screenshooter >/dev/null 2>&1) || return 1
  mv "$out"/wayland-screenshot-*.png "$out/$1.png"
}

# Compares two screenshots (8-bit RGB or RGBA PNG, as weston writes them): prints the number of
# pixels that differ (more than a fade of the desktop would make them), the number of pure white
# pixels in the second, the box around the pixels that differ (left top right bottom, or -1 -1 -1
# -1), how many of those are dark in the second (text drawn), and how many lie in the box given
# after the two pictures (left top right bottom), if one is. The panel at the top is left out.
compare='
import struct, sys, zlib
def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, "unexpected PNG form"
            size = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prior = zlib.decompress(idat), width * size, [], bytearray(width * size)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = prior[i]
            c = prior[i - size] if i >= size else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prior = line
    return width, [row[x:x + 3] for row in rows for x in range(0, stride, size)]
(width, before), (_, after) = pixels(sys.argv[1]), pixels(sys.argv[2])
differ = lambda p, q: max(abs(x - y) for x, y in zip(p, q)) > 24
# The panel at the top (its clock) is left out.
changed = [i for i, (p, q) in enumerate(zip(before, after)) if i >= 40 * width and differ(p, q)]
xs = [i % width for i in changed] or [-1]
ys = [i // width for i in changed] or [-1]
dark = sum(1 for i in changed if max(after[i]) < 96)
box = [int(v) for v in sys.argv[3:7]] or [0, 0, -1, -1]
inside = sum(1 for i in changed if box[0] <= i % width <= box[2] and box[1] <= i // width <= box[3])
print(len(changed), sum(1 for q in after if q == b"\xff\xff\xff"), min(xs), min(ys), max(xs), max(ys), dark, inside)
'

# A picture of the empty desktop, once the shell has drawn it and it has faded in: two pictures
# in a row alike.
settled=false
shoot desktop || fail "weston-screenshooter took no picture: $(tail -3 "$out/weston.log")"
for _ in $(seq 20); do
  sleep 0.5
  shoot desktop-again || continue
  read -r changed _ _ < <(python3 -c "$compare" "$out/desktop.png" "$out/desktop-again.png")
  mv "$out/desktop-again.png" "$out/desktop.png"
  if ((changed < 1000)); then
    settled=true
    break
  fi
done
$settled || fail "the desktop did not settle"

work=$(mktemp -d -p "$runtime")
(cd "$work" && QT_QPA_PLATFORM=wayland exec "$program") >"$out/quillnet.log" 2>&1 &
app_pid=$!

# The main window is 545 by 456 pixels; its text boxes are white.
drawn=false
for _ in $(seq 40); do
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "Quillnet ended: $(tail -5 "$out/quillnet.log")"
  shoot window || continue
  read -r changed white _ < <(python3 -c "$compare" "$out/desktop.png" "$out/window.png")
  if ((changed > 150000 && white > 20000)); then
    drawn=true
    break
  fi
done
$drawn || fail "the main window was not drawn (last: $changed pixels changed, $white white); see $out"
echo "wayland: the main window is drawn under weston ($changed pixels changed, $white white)"

kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=

# The window tour, stepped through a FIFO of its own in the private runtime folder.
mkfifo -m 600 "$runtime/tour-input"
exec 3<>"$runtime/tour-input"
(cd "$work" && QT_QPA_PLATFORM=wayland exec "$tour" <&3) >"$out/tour.log" 2>&1 &
app_pid=$!

# Waits until the tour says it shows $1, then takes pictures until two in a row are alike; the
# last is kept as $1.png.
settle() {
  local name=$1 same _
  for _ in $(seq 60); do
    grep -qx "showing $name" "$out/tour.log" && break
    kill -0 "$app_pid" 2>/dev/null || fail "the window tour ended: $(tail -5 "$out/tour.log")"
    sleep 0.25
  done
  grep -qx "showing $name" "$out/tour.log" || fail "the window tour did not show $name"
  shoot "$name" || fail "no picture of $name"
  for _ in $(seq 20); do
    sleep 0.3
    shoot "$name-again" || continue
    read -r same _ < <(python3 -c "$compare" "$out/$name.png" "$out/$name-again.png")
    mv "$out/$name-again.png" "$out/$name.png"
    ((same < 200)) && return 0
  done
  fail "the picture of $name did not settle"
}

# The names the tour shows, in its order: the main window, a message box over it, then the
# program's other windows as their list gives them.
mapfile -t shown < <("$tour" --list)
((${#shown[@]} > 2)) || fail "the window tour lists no windows to show"
main=${shown[0]}

settle "$main"
read -r changed white left top right bottom _ < <(python3 -c "$compare" "$out/desktop.png" "$out/$main.png")
((changed > 150000 && white > 20000)) || fail "the tour's main window was not drawn; see $out"
main_box=("$left" "$top" "$right" "$bottom")

for name in "${shown[@]:1}"; do
  echo next >&3
  settle "$name"
  read -r changed _ left top right bottom dark over_main < <(python3 -c "$compare" \
    "$out/$main.png" "$out/$name.png" "${main_box[@]}")
  ((changed > 5000)) || fail "$name was not drawn over the main window ($changed pixels changed); see $out"
  ((dark > 100)) || fail "$name was drawn blank ($dark dark pixels); see $out"
  echo "wayland: $name is drawn ($changed pixels changed, $dark dark, at $left,$top-$right,$bottom)"
  if [[ $name == message-box ]]; then
    # In front of its main window: drawn over part of it, not hidden behind it.
    ((over_main > 2000)) ||
      fail "the message box is not over its main window ($over_main pixels of it changed); see $out"
  fi
done
echo next >&3
for _ in $(seq 40); do
  grep -qx done "$out/tour.log" && break
  sleep 0.25
done
grep -qx done "$out/tour.log" || fail "the window tour did not end: $(tail -5 "$out/tour.log")"
echo "wayland: every window and a message box are drawn under weston, the message box over its main window"
