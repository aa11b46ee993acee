#!/usr/bin/env bash
# Builds Quillnet and starts it in the current directory, where its files live.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Only what building and running need: no tests, and no desktop integration or package (whose icon
# needs rsvg-convert).
"$top/scripts/setup.sh" run
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLNET_BUILD_TESTS=OFF -DQUILLNET_BUILD_PACKAGE=OFF >/dev/null
cmake --build "$top/build/release"
if [[ -x "$top/build/release/app/quillnet" ]]; then
  exec "$top/build/release/app/quillnet" "$@"
fi
exec "$top/build/release/cli/quillnet-cli" --help
