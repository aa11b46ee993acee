#!/usr/bin/env bash
# CPU time (user + system) of `quillnet-cli encrypt --raw` on a 1 GiB file against
# `openssl enc -aes-128-ctr` on the same file, each result written to a file. The two run in
# turn, in another order each round, and the medians over the rounds are compared, with the peak
# memory of each. Needs a Release build with the benchmarks:
#   cmake --build build/bench && bench/cli_throughput.sh build/bench [SIZE-MiB] [ROUNDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/rounds.sh"
start_throughput cli_throughput.sh 1024 5 "$@"

head -c "$((size_mib << 20))" /dev/urandom >"$work/message"
key=10110011100011110000111111000000
"$cli" encrypt --raw "$key" <"$work/message" >"$work/scrambled"
"$cli" decrypt --raw "$key" <"$work/scrambled" | cmp -s - "$work/message" || {
  echo "round trip failed" >&2
  exit 1
}
cat "$work/message" >/dev/null  # every run starts from the page cache

commands=(
  "$cli encrypt --raw $key"
  "openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 000102030405060708090a0b0c0d0e0f"
)
inputs=("$work/message" "$work/message")
run_in_turn "$timer" "$rounds" "$work"

names=("quillnet-cli encrypt --raw" "openssl enc -aes-128-ctr")
printf 'message: %d MiB of random bytes, %d rounds\n' "$size_mib" "$rounds"
printf '%-30s %14s %14s\n' command "median CPU s" "peak memory"
for i in 0 1; do
  printf '%-30s %14.3f %10.1f MiB\n' "${names[i]}" "${median_cpu[i]}" \
    "$(echo "${peak_kib[i]} / 1024" | bc -l)"
done
printf 'ratio quillnet-cli / openssl  %14.2f\n' "$(echo "${median_cpu[0]} / ${median_cpu[1]}" | bc -l)"
