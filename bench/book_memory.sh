#!/usr/bin/env bash
# Peak memory of `quillnet-cli show-book`, `add-entry` and `encrypt --to` on a big address book
# (2 GiB unless given), and of `encrypt --to` on a book of one line that big, to show that they
# do not grow with the book; with the bench program view_book, "View Book" on the same book too
# (the window shows at most its first 32 MiB):
#   bench/book_memory.sh build/bench/cli/quillnet-cli [SIZE-MiB [build/bench/bench/view_book]]
set -euo pipefail
cli=$(realpath "${1:?usage: book_memory.sh PATH-TO-quillnet-cli [SIZE-MiB [PATH-TO-view_book]]}")
size_mib=${2:-2048}
view_book=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A block of about 1 MiB of whole entries, repeated.
entry=$'\r\nsomeone\r\n10110011100011110000111111000000\r\n'
printf -- "$entry%.0s" $(seq $(((1 << 20) / ${#entry}))) >block
for _ in $(seq "$size_mib"); do cat block; done >address.dat
rm block

measure() {
  /usr/bin/time -f '%e %M' -o time "$cli" "$@" </dev/null >/dev/null
  read -r seconds kib <time
  printf '%-30s %8.2f s %8d KiB peak memory\n' "$*" "$seconds" "$kib"
}
echo "book of $size_mib MiB"
measure show-book
measure add-entry bob 1
measure encrypt --to SOMEONE
if [[ -n $view_book ]]; then QT_QPA_PLATFORM=offscreen "$view_book"; fi

# One name line of the whole size (zero bytes, a hole in the file), then an entry.
rm address.dat
printf '\r\n' >address.dat
truncate -s "$((size_mib << 20))" address.dat
printf '\r\n1\r\n%s' "$entry" >>address.dat
echo "book of one $size_mib MiB line and an entry"
measure encrypt --to someone
