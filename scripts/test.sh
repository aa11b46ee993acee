#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: once in a
# normal build and once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== format check"
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

passed=0
run_suite() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 | tee "$dir/ctest.log"
  local total
  total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")
  passed=$((passed + ${total:-0}))
}

echo "== tests"
run_suite "$top/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The figures the reliability suite reports, for the README.
grep -h '^\[figures\]' "$top/build/test/Testing/Temporary/LastTest.log" | sort || true
echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQUILLNET_SANITIZE=ON

for extra in "$top"/scripts/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  echo "== $(basename "$extra" .sh)"
  bash "$extra"
done

echo "tests: $passed passed, 0 failed"
