#!/usr/bin/env bash
# CPU time (user + system) of `quillnet-cli encrypt` and `decrypt` in text form and in the
# mail-safe form (`encrypt --armor`, and `decrypt` of its block) against `--raw`, on a text message
# of 128 MiB unless given, each result written to a file. The six commands run
# in turn, in another order each round, and the medians over the rounds are compared, with the
# peak memory of each command. Each result goes to standard output redirected to a file, or, with
# OUTPUT=file, to a file named with -o, which the companion replaces once it is whole (and so
# may begin again: it then reads a file given as input once). Needs a Release build with the
# benchmarks:
#   cmake --build build/bench && [OUTPUT=file] bench/text_form_throughput.sh build/bench [SIZE-MiB] [ROUNDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/rounds.sh"
start_throughput text_form_throughput.sh 128 7 "$@"
key=10110011100011110000111111000000

make_mail_message "$work/message" "$size_mib"

"$cli" encrypt --raw "$key" <"$work/message" >"$work/scrambled-raw"
"$cli" encrypt "$key" <"$work/message" >"$work/scrambled-text"
"$cli" encrypt --armor "$key" <"$work/message" >"$work/scrambled-armor"
"$cli" decrypt --raw "$key" <"$work/scrambled-raw" | cmp -s - "$work/message" &&
  "$cli" decrypt "$key" <"$work/scrambled-text" | cmp -s - "$work/message" &&
  "$cli" decrypt "$key" <"$work/scrambled-armor" | cmp -s - "$work/message" || {
  echo "round trip failed" >&2
  exit 1
}
cat "$work/message" "$work/scrambled-raw" "$work/scrambled-text" "$work/scrambled-armor" >/dev/null

names=("encrypt --raw" "encrypt" "decrypt --raw" "decrypt" "encrypt --armor" "decrypt")
inputs=(message message scrambled-raw scrambled-text message scrambled-armor)
commands=()
for i in 0 1 2 3 4 5; do
  commands[i]="$cli ${names[i]} $key$output_option"
  inputs[i]="$work/${inputs[i]}"
done
run_in_turn "$timer" "$rounds" "$work"

mib() { echo "scale=1; $(stat -c %s "$1") / 1048576" | bc; }
printf 'message: %d MiB of text (%s MiB scrambled raw, %s MiB as text, %s MiB mail-safe), %d rounds, to %s\n' \
  "$size_mib" "$(mib "$work/scrambled-raw")" "$(mib "$work/scrambled-text")" \
  "$(mib "$work/scrambled-armor")" "$rounds" "$output_target"
printf '%-26s %14s %14s\n' command "median CPU s" "peak memory"
labels=("${names[@]:0:5}" "decrypt (of the block)")
for i in 0 1 2 3 4 5; do
  printf '%-32s %14.3f %10.1f MiB\n' "quillnet-cli ${labels[i]}" "${median_cpu[i]}" \
    "$(echo "${peak_kib[i]} / 1024" | bc -l)"
done
ratio() { echo "${median_cpu[$1]} / ${median_cpu[$2]}" | bc -l; }
printf 'text form / raw, encrypt  %14.2f\n' "$(ratio 1 0)"
printf 'text form / raw, decrypt  %14.2f\n' "$(ratio 3 2)"
printf 'mail-safe / raw, encrypt  %14.2f\n' "$(ratio 4 0)"
printf 'mail-safe / raw, decrypt  %14.2f\n' "$(ratio 5 2)"
