#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: once in a
# normal build and once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh" test

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# Every suite is run to its end whatever the one before gave; each test of CTest counts once, a
# suite that does not build or whose CTest run fails without naming a test counts as one failure,
# and the format check and each script of scripts/test.d count as one test each. The script exits
# non-zero when anything failed. Compiler warnings are errors here.
passed=0
failed=0
skipped=0
failures=()

echo "== format check"
# The layout is clang-format 14's (Debian 12's): another major version lays out some lines
# otherwise, so the check is made with version 14 only, as clang-format-14 or as clang-format.
format_major=14
formatter=
for candidate in clang-format-$format_major clang-format; do
  command -v "$candidate" >/dev/null || continue
  found=$("$candidate" --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
  if [[ $found == "$format_major" ]]; then
    formatter=$candidate
    break
  fi
done
if [[ -z $formatter ]]; then
  echo "format check SKIPPED: it needs clang-format $format_major, and this system has" \
    "$(clang-format --version 2>/dev/null || echo 'no clang-format')" >&2
  skipped=$((skipped + 1))
elif git ls-files -- '*.cpp' '*.h' | xargs "$formatter" --dry-run --Werror; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  failures+=("format check: run $formatter -i on the files named above")
fi

run_suite() {
  local name=$1 dir=$2
  shift 2
  if ! cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null ||
    ! cmake --build "$dir" -j "$jobs"; then
    failed=$((failed + 1))
    failures+=("$name: the build failed")
    return 0
  fi
  local status=0
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 | tee "$dir/ctest.log" ||
    status=$?
  local summary total bad
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$dir/ctest.log" |
    tail -n 1 || true)
  if [[ -z "$summary" ]]; then
    failed=$((failed + 1))
    failures+=("$name: CTest ran no test")
    return 0
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
  local skipped_here
  skipped_here=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$dir/ctest.log" || true)
  skipped=$((skipped + skipped_here))
  passed=$((passed + total - bad - skipped_here))
  failed=$((failed + bad))
  if [[ $bad -gt 0 ]]; then
    failures+=("$name: $bad of $total tests failed")
  elif [[ $status -ne 0 ]]; then
    failed=$((failed + 1))
    failures+=("$name: CTest exited with $status")
  fi
}

echo "== tests"
run_suite tests "$top/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The figures the reliability suite reports, for docs/reliability.md.
grep -h '^\[figures\]' "$top/build/test/Testing/Temporary/LastTest.log" | sort || true
echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "tests with sanitizers" "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQUILLNET_SANITIZE=ON

for extra in "$top"/scripts/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  echo "== $(basename "$extra" .sh)"
  if bash "$extra"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("scripts/test.d/$(basename "$extra") failed")
  fi
done

for failure in "${failures[@]}"; do echo "FAILED: $failure" >&2; done
echo "tests: $passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
