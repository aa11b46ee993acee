#!/usr/bin/env bash
# The ratios of bench/text_form_throughput.sh (CPU time, user + system, of the text form's and the
# mail-safe form's encrypt and decrypt against `--raw`) for two builds of `quillnet-cli`, this
# build's and another one (an earlier commit's, say), side by side, on each vector path this
# processor runs (or those QUILLNET_SIMD_PATHS lists). Every command of both builds on every path
# runs in turn, in another order each round, so that all see the same load; the medians over the
# rounds are compared, and the two builds must write the same bytes. Each result goes to standard
# output redirected to a file, or, with OUTPUT=file, to a file named with -o. Needs a Release
# build with the benchmarks:
#   [OUTPUT=file] bench/compare_text_forms.sh build/bench OTHER-QUILLNET-CLI [SIZE-MiB] [ROUNDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/rounds.sh"
start_comparison compare_text_forms.sh 128 7 "$@"
key=10110011100011110000111111000000

make_mail_message "$work/message" "$size_mib"
"$cli" encrypt --raw "$key" <"$work/message" >"$work/scrambled-raw"
"$cli" encrypt "$key" <"$work/message" >"$work/scrambled-text"
"$cli" encrypt --armor "$key" <"$work/message" >"$work/scrambled-armor"

read -r -a paths <<<"${QUILLNET_SIMD_PATHS:-$(for p in avx512 avx2 sse4 ssse3 neon none; do
  QUILLNET_SIMD=$p "$cli" --version >/dev/null 2>&1 && echo -n "$p "; done)}"
steps=("encrypt --raw:message" "encrypt:message" "decrypt --raw:scrambled-raw"
  "decrypt:scrambled-text" "encrypt --armor:message" "decrypt:scrambled-armor")
programs=("$cli" "$other")
commands=()
inputs=()
for path in "${paths[@]}"; do
  for step in "${steps[@]}"; do
    command=${step%%:*}
    input=$work/${step#*:}
    for b in 0 1; do
      commands+=("env QUILLNET_SIMD=$path ${programs[b]} $command $key$output_option")
      inputs+=("$input")
      # Both builds write the same bytes.
      # shellcheck disable=SC2086  # the command's words are meant to be split
      QUILLNET_SIMD=$path "${programs[b]}" $command "$key" <"$input" >"$work/out-$b"
    done
    cmp -s "$work/out-0" "$work/out-1" || {
      echo "the two builds differ on $path $command" >&2
      exit 1
    }
  done
done
rm -f "$work"/out-*
run_in_turn "$timer" "$rounds" "$work"

printf 'message: %d MiB of text, %d rounds, to %s; this build: %s; other: %s\n' "$size_mib" \
  "$rounds" "$output_target" "$cli" "$other"
echo "path build: median CPU s of encrypt --raw, encrypt, decrypt --raw, decrypt, encrypt --armor," \
  "decrypt of the block; ratios against --raw; peak memory of each in KiB"
for ((p = 0; p < ${#paths[@]}; p++)); do
  for b in 0 1; do
    base=$((p * 12 + b))
    cpu() { echo "${median_cpu[base + 2 * $1]}"; }
    ratio() { echo "$(cpu "$1") / $(cpu "$2")" | bc -l; }
    printf '%-8s %-6s %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f  text/raw enc %5.2f dec %5.2f  mail-safe/raw enc %5.2f dec %5.2f  peak %s KiB\n' \
      "${paths[p]}" "$([[ $b == 0 ]] && echo this || echo other)" \
      "$(cpu 0)" "$(cpu 1)" "$(cpu 2)" "$(cpu 3)" "$(cpu 4)" "$(cpu 5)" \
      "$(ratio 1 0)" "$(ratio 3 2)" "$(ratio 4 0)" "$(ratio 5 2)" \
      "$(for k in 0 1 2 3 4 5; do echo -n "${peak_kib[base + 2 * k]} "; done)"
  done
done
