#!/usr/bin/env bash
# Times `quillnet-cli encrypt --raw` on a 1 GiB file against `openssl enc -aes-128-ctr` on the
# same file, and reports the companion's peak memory. Needs the companion built in Release:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLNET_BUILD_BENCH=ON
#   cmake --build build/bench && bench/cli_throughput.sh build/bench/cli/quillnet-cli
set -euo pipefail
cli=${1:?usage: cli_throughput.sh PATH-TO-quillnet-cli [SIZE-MiB]}
size_mib=${2:-1024}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c "$((size_mib << 20))" /dev/urandom >"$work/message"
key=10110011100011110000111111000000

# Seconds and peak resident memory (KiB) of a command reading the message file.
measure() {
  local out=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" <"$work/message" >"$work/$out"
  cat "$work/time"
}

cat "$work/message" >/dev/null  # both runs start from the page cache
read -r cli_s cli_kib < <(measure scrambled "$cli" encrypt --raw "$key")
read -r ssl_s ssl_kib < <(measure ciphered openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f \
  -iv 000102030405060708090a0b0c0d0e0f)
"$cli" decrypt --raw "$key" <"$work/scrambled" | cmp -s - "$work/message" || {
  echo "round trip failed" >&2
  exit 1
}

printf 'message                        %d MiB\n' "$size_mib"
printf 'quillnet-cli encrypt --raw     %6.2f s, peak memory %6.1f MiB\n' "$cli_s" "$(echo "$cli_kib / 1024" | bc -l)"
printf 'openssl enc -aes-128-ctr       %6.2f s, peak memory %6.1f MiB\n' "$ssl_s" "$(echo "$ssl_kib / 1024" | bc -l)"
printf 'ratio quillnet-cli / openssl   %6.2f\n' "$(echo "$cli_s / $ssl_s" | bc -l)"
