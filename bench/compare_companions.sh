#!/usr/bin/env bash
# CPU time (user + system) of two builds of `quillnet-cli`, this build's and another one (an
# earlier commit's, say), on the text form's encrypt and decrypt of a mail-like message of 64 MiB
# unless given, on each vector path this processor runs (or those QUILLNET_SIMD_PATHS lists), each
# result written to a file (standard output redirected, or with OUTPUT=file a file named with -o).
# Every command of both builds runs in turn, in another order each round, so that both see the
# same load; the medians over the rounds are compared, and the two builds must write the same
# bytes. Needs a Release build with the benchmarks:
#   [OUTPUT=file] bench/compare_companions.sh build/bench OTHER-QUILLNET-CLI [SIZE-MiB] [ROUNDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/rounds.sh"
start_comparison compare_companions.sh 64 7 "$@"
key=10110011100011110000111111000000

make_mail_message "$work/message" "$size_mib"
"$cli" encrypt "$key" <"$work/message" >"$work/scrambled-text"

read -r -a paths <<<"${QUILLNET_SIMD_PATHS:-$(for p in avx512 avx2 sse4 ssse3 neon none; do
  QUILLNET_SIMD=$p "$cli" --version >/dev/null 2>&1 && echo -n "$p "; done)}"
commands=()
inputs=()
labels=()
for path in "${paths[@]}"; do
  for step in "encrypt message" "decrypt scrambled-text"; do
    for program in "$cli" "$other"; do
      read -r command input <<<"$step"
      commands+=("env QUILLNET_SIMD=$path $program $command $key$output_option")
      inputs+=("$work/$input")
      labels+=("$path $command")
      # Both builds write the same bytes.
      QUILLNET_SIMD=$path "$program" "$command" "$key" <"$work/$input" >"$work/out-${#commands[@]}"
    done
    cmp -s "$work/out-$((${#commands[@]} - 1))" "$work/out-${#commands[@]}" || {
      echo "the two builds differ on $path $step" >&2
      exit 1
    }
    rm "$work"/out-*
  done
done
run_in_turn "$timer" "$rounds" "$work"

printf 'message: %d MiB of text, %d rounds, to %s; this build: %s; other: %s\n' "$size_mib" \
  "$rounds" "$output_target" "$cli" "$other"
printf '%-18s %12s %12s %8s\n' "path, command" "this CPU s" "other CPU s" "ratio"
for ((i = 0; i < ${#commands[@]}; i += 2)); do
  printf '%-18s %12.3f %12.3f %8.2f\n' "${labels[i]}" "${median_cpu[i]}" "${median_cpu[i + 1]}" \
    "$(echo "${median_cpu[i]} / ${median_cpu[i + 1]}" | bc -l)"
done
