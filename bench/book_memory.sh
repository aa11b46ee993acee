#!/usr/bin/env bash
# Peak memory of `quillnet-cli show-book` and `add-entry` on a big address book (2 GiB unless
# given), to show that it does not grow with the book:
#   bench/book_memory.sh build/bench/cli/quillnet-cli [SIZE-MiB]
set -euo pipefail
cli=$(realpath "${1:?usage: book_memory.sh PATH-TO-quillnet-cli [SIZE-MiB]}")
size_mib=${2:-2048}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A block of about 1 MiB of whole entries, repeated.
entry=$'\r\nsomeone\r\n10110011100011110000111111000000\r\n'
printf -- "$entry%.0s" $(seq $(((1 << 20) / ${#entry}))) >block
for _ in $(seq "$size_mib"); do cat block; done >address.dat
rm block

measure() {
  /usr/bin/time -f '%e %M' -o time "$cli" "$@" >/dev/null
  read -r seconds kib <time
  printf '%-22s %8.2f s %8d KiB peak memory\n' "$*" "$seconds" "$kib"
}
echo "book of $size_mib MiB"
measure show-book
measure add-entry bob 1
