#!/usr/bin/env bash
# Builds the browser page, build/web/quillnet.html: one file holding the page, its script and the
# core compiled to WebAssembly, which works opened from disk with no network. The WebAssembly
# module is written into the page as base64 text, which the page's script decodes and hands to
# the module's loader, so that the loader never tries to fetch it (the page's policy allows no
# connection, not even to a data: URL, and a refused fetch is an error in the console).
# Needs Debian's emscripten package (scripts/setup.sh installs it).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$top/build/web"
mkdir -p "$out"

# Debian's em++ runs its JavaScript optimiser under node, which must find Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Only the core's pure sources: its file code needs system calls a browser does not have.
sources=(
  core/account_format.cpp
  core/address_entries.cpp
  core/display_codec.cpp
  core/display_codec_kernels.cpp
  core/display_codec_avx512.cpp
  core/io_error.cpp
  core/key_generator.cpp
  core/mail_safe.cpp
  core/mail_safe_kernels.cpp
  core/message_text.cpp
  core/transform.cpp
  core/vector_target.cpp
  web/binding.cpp
)
# Highway's headers alone, without the rest of the system's; the page is built for one instruction
# set only.
mkdir -p "$out/include"
ln -sfn /usr/include/hwy "$out/include/hwy"

cd "$top"
em++ -std=c++20 -O2 -Wall -Wextra -Werror -fexceptions -I. -isystem "$out/include" \
  -DHWY_COMPILE_ONLY_STATIC "${sources[@]}" \
  --bind -fexceptions \
  -sMODULARIZE=1 -sEXPORT_NAME=QuillnetCore -sENVIRONMENT=web \
  -sDYNAMIC_EXECUTION=0 -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB \
  -o "$out/quillnet-core.js"

# The version the desktop program shows in its About window.
version=$(sed -n 's/^project(Quillnet VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
python3 "$top/web/assemble.py" "$top/web/page.html" "$top/web/page.css" \
  "$out/quillnet-core.js" "$out/quillnet-core.wasm" "$top/web/page.js" "$version" \
  "$out/quillnet.html"
size=$(stat -c %s "$out/quillnet.html")
echo "build/web/quillnet.html: $((size / 1024)) KiB"
if ((size >= 400 * 1024)); then
  echo "build-web: the page is larger than 400 KiB" >&2
  exit 1
fi
# The user guide the page's help names, beside the page.
install -m 644 "$top/QUILLNET.DOC" "$out/QUILLNET.DOC"
