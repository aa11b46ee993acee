#!/usr/bin/env bash
# Checks the program under Wayland: starts Debian's weston without a screen (headless, drawing
# with pixman), starts Quillnet in it with Qt's Wayland platform, and takes screenshots of the
# compositor's output until the main window is drawn on it: a large area that differs from the
# empty desktop, with the white of the window's text boxes. The last screenshot is kept in
# build/test/wayland/ (or the folder QUILLNET_WAYLAND_OUT names).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=${QUILLNET_PROGRAM:-$top/build/test/app/quillnet}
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
# pixels that differ (more than a fade of the desktop would make them) and the number of pure white pixels in the second.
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
    return [row[x:x + 3] for row in rows for x in range(0, stride, size)]
before, after = pixels(sys.argv[1]), pixels(sys.argv[2])
differ = lambda p, q: max(abs(x - y) for x, y in zip(p, q)) > 24
print(sum(1 for p, q in zip(before, after) if differ(p, q)), sum(1 for q in after if q == b"\xff\xff\xff"))
'

# A picture of the empty desktop, once the shell has drawn it and it has faded in: two pictures
# in a row alike.
settled=false
shoot desktop || fail "weston-screenshooter took no picture: $(tail -3 "$out/weston.log")"
for _ in $(seq 20); do
  sleep 0.5
  shoot desktop-again || continue
  read -r changed _ < <(python3 -c "$compare" "$out/desktop.png" "$out/desktop-again.png")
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
  read -r changed white < <(python3 -c "$compare" "$out/desktop.png" "$out/window.png")
  if ((changed > 150000 && white > 20000)); then
    drawn=true
    break
  fi
done
$drawn || fail "the main window was not drawn (last: $changed pixels changed, $white white); see $out"
echo "wayland: the main window is drawn under weston ($changed pixels changed, $white white)"
