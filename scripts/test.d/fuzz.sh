#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz, and runs each for a bounded time on a copy of its seed corpus. Any finding fails
# the run; its input is kept under build/fuzz/findings. FUZZ_SECONDS sets the time per target.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$top/build/fuzz"
seconds=${FUZZ_SECONDS:-20}
targets=(display_codec transform account_loader address_book_reader mail_safe_reader message_text
  mail_view pipeline)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLNET_BUILD_FUZZ=ON -DQUILLNET_BUILD_GUI=OFF -DQUILLNET_BUILD_TESTS=OFF \
  -DQUILLNET_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quillnet_fuzzers

# Scratch space in memory when there is some; the targets that work on files make their
# directories there too, and everything goes at the end.
if [[ -w /dev/shm ]]; then scratch=$(mktemp -d -p /dev/shm); else scratch=$(mktemp -d); fi
trap 'rm -rf "$scratch"' EXIT
export QUILLNET_FUZZ_SCRATCH="$scratch"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
total=0
for target in "${targets[@]}"; do
  # The seeds are copied: what the fuzzer adds stays out of the repository.
  mkdir -p "$scratch/$target/corpus" "$scratch/$target/artifacts"
  cp "$top/fuzz/corpus/$target"/* "$scratch/$target/corpus/"
  log="$scratch/$target/log"
  status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/$target/artifacts/" "$scratch/$target/corpus" >"$log" 2>&1 ||
    status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=${runs:-0}
  if [[ $status -ne 0 ]]; then
    failed+=("$target")
    mkdir -p "$build/findings/$target"
    cp "$scratch/$target/artifacts"/* "$build/findings/$target/" 2>/dev/null || true
    grep -E "property broken|ERROR|SUMMARY" "$log" | head -n 20 >&2 || true
    tail -n 20 "$log" >&2
    echo "fuzz_$target: FINDING after $runs executions; inputs kept in $build/findings/$target" >&2
  else
    echo "fuzz_$target: $runs executions in ${seconds}s, no finding"
  fi
  total=$((total + runs))
done
echo "fuzzing: $total executions in all"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
