#!/usr/bin/env bash
# Builds the browser page and drives it, opened from disk, in Chromium and Firefox ESR, comparing
# it with the companion and with the core's answers (page_reference), both built by the first
# suite. The driver, puppeteer-core, comes from npm at the version package.json names; it
# downloads no browser and uses Debian's.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cli="$top/build/test/cli/quillnet-cli"
reference="$top/build/test/tests/web/page_reference"
for program in "$cli" "$reference"; do
  if [[ ! -x "$program" ]]; then
    echo "web: $program is missing (scripts/test.sh builds it first)" >&2
    exit 1
  fi
done

"$top/scripts/build-web.sh"

cd "$top"
wanted=$(node -p "require('./package.json').devDependencies['puppeteer-core']")
present=$(node -p "try { require('./node_modules/puppeteer-core/package.json').version } catch { '' }")
if [[ "$wanted" != "$present" ]]; then
  echo "web: installing puppeteer-core $wanted from npm" >&2
  PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-package-lock --no-audit --no-fund --loglevel=error >&2
fi

# The browsers' profiles and every temporary file stay in the build folder.
work="$top/build/web-test"
mkdir -p "$work"
TMPDIR="$work" node "$top/tests/web/page_test.mjs" "$top/build/web/quillnet.html" "$cli" "$reference" "$work"
