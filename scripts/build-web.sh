#!/usr/bin/env bash
# Builds the browser page, build/web/quillnet.html (web/CMakeLists.txt says how), with Debian's
# emscripten package (scripts/setup.sh installs it), and checks its size.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build/web"

emcmake cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build"

size=$(stat -c %s "$build/quillnet.html")
echo "build/web/quillnet.html: $((size / 1024)) KiB"
if ((size >= 400 * 1024)); then
  echo "build-web: the page is larger than 400 KiB" >&2
  exit 1
fi
# The user guide the page's help names, beside the page.
install -m 644 "$top/QUILLNET.DOC" "$build/QUILLNET.DOC"
