#!/usr/bin/env bash
# Runs the companion's round-trip table on other processors and checks that every one gives the
# same bytes as this machine. The runs: the companion of the first suite (build/test) natively,
# natively with the vector code turned off (QUILLNET_SIMD=none), and under qemu-x86_64 as
# processors without AVX-512 (Haswell), without AVX2 (Westmere) and without the AES and
# carry-less multiplication instructions (Nehalem); and a companion-only build for 64-bit ARM,
# made in build/processors-aarch64 with Debian's cross compiler, under qemu-aarch64. Each run
# prints the vector path that the companion's --version names on that processor. The table
# scrambles and restores texts in several languages and a big random one, in the text form, as
# bytes (--raw) and as mail-safe blocks (--armor), and random bytes that the text form refuses:
# what each run writes, what it says on standard error and its exit status must all be the
# native run's, and a restored --raw input must be the input.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
native="$top/build/test/cli/quillnet-cli"
cross="$top/build/processors-aarch64"
arm_root=/usr/aarch64-linux-gnu

fail() {
  echo "processors: $*" >&2
  exit 1
}

[[ -x "$native" ]] || fail "$native is missing (scripts/test.sh builds it first)"
for command in qemu-x86_64 qemu-aarch64 aarch64-linux-gnu-g++; do
  command -v "$command" >/dev/null || fail "$command is missing (scripts/setup.sh installs it)"
done
# Each run takes the path its processor offers, whatever the caller's environment says.
unset QUILLNET_SIMD

echo "-- companion-only build for aarch64"
# Highway and CLI11 are headers only, the same for every processor: a folder of links to just
# their folders keeps the rest of this machine's /usr/include out of the cross build.
mkdir -p "$cross/headers"
ln -sfn /usr/include/hwy "$cross/headers/hwy"
ln -sfn /usr/include/CLI "$cross/headers/CLI"
cmake -S "$top" -B "$cross" -G Ninja --toolchain "$top/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUILLNET_BUILD_GUI=OFF -DQUILLNET_BUILD_TESTS=OFF \
  -DHWY_INCLUDE_DIR="$cross/headers" -DCLI11_INCLUDE_DIR="$cross/headers" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$cross" -j 2 >"$cross/build.log" || {
  tail -n 40 "$cross/build.log" >&2
  fail "the aarch64 build failed"
}
# No header of this machine's own comes in but through the folder of links (the compiler names
# the linked headers by their real paths, in /usr/include/hwy and /usr/include/CLI).
if ninja -C "$cross" -t deps | grep -E '^[[:space:]]+/usr/include/' |
  grep -Ev '^[[:space:]]+/usr/include/(hwy|CLI)/'; then
  fail "the aarch64 build took the headers above from this machine's /usr/include"
fi
# A companion-only build looks for neither Qt nor the packaging tools.
for looked_for in Qt6_DIR QUILLNET_RSVG_CONVERT GTest_DIR; do
  ! grep -q "^$looked_for:" "$cross/CMakeCache.txt" ||
    fail "the companion-only build looked for $looked_for"
done
arm="$cross/cli/quillnet-cli"
file -b "$arm" | grep -q 'ARM aarch64' || fail "$arm is not an aarch64 program: $(file -b "$arm")"

# The runs: a name, then the command that starts the companion.
runs=(
  "native|$native"
  "native, vector code off|env QUILLNET_SIMD=none $native"
  "qemu-x86_64 -cpu Haswell|qemu-x86_64 -cpu Haswell $native"
  "qemu-x86_64 -cpu Westmere|qemu-x86_64 -cpu Westmere $native"
  "qemu-x86_64 -cpu Nehalem|qemu-x86_64 -cpu Nehalem $native"
  "qemu-aarch64|qemu-aarch64 -L $arm_root $arm"
)

if [[ -w /dev/shm ]]; then scratch=$(mktemp -d -p /dev/shm); else scratch=$(mktemp -d); fi
trap 'rm -rf "$scratch"' EXIT
inputs="$scratch/inputs"
mkdir "$inputs"

# The inputs, one file each.
printf 'From the desk of the editor\r\n\r\nDear all,\r\nthe meeting moves to Thursday at 10:00.\r\n%s\r\n-- \r\nRegards\r\n' \
  "$(printf 'A long line of the minutes, repeated. %.0s' {1..60})" >"$inputs/mail-crlf"
{
  printf 'Grüße aus Köln: die Straße, Äpfel, Öl und Übermut kosten 3 € (½ Preis).\n'
  printf 'Καλημέρα σας· η συνάντηση είναι την Πέμπτη.\nΕυχαριστώ!\n'
  printf 'Добрый день! Встреча переносится на четверг.\nС уважением\n'
} >"$inputs/german-greek-russian"
{
  printf 'こんにちは。会議は木曜日に変更になりました。\nよろしくお願いします。\n'
  printf '会议改到星期四 🙂🚀 — see you there\n'
  printf 'مرحبا، تم نقل الاجتماع إلى يوم الخميس.\nشكرا\n'
} >"$inputs/japanese-chinese-arabic"
: >"$inputs/empty"
# A big random text: letters of many scripts, 1 to 4 bytes each, spaces and line breaks of both
# kinds; and big random bytes, which are not UTF-8.
python3 - "$inputs/random-text" <<'PYTHON'
import random, sys
rng = random.Random()
pools = ["abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,;:!?'\"()-",
         "äöüßéèêçñøåÆŒ½€", "αβγδεζηθικλμνξοπρστυφχψω", "абвгдежзийклмнопрстуфхцчшщыэюя",
         "日本語の文章と漢字かなカナ会议星期", "مرحباشكرا", "🙂🚀🎉👍"]
out = []
size = 0
while size < 1 << 20:
    pool = rng.choice(pools)
    word = "".join(rng.choice(pool) for _ in range(rng.randint(1, 12)))
    word += rng.choice([" ", " ", " ", "\n", "\r\n"])
    out.append(word)
    size += len(word.encode())
with open(sys.argv[1], "w", encoding="utf-8", newline="") as f:
    f.write("".join(out))
PYTHON
head -c $((4 << 20)) /dev/urandom >"$inputs/random-bytes"

key=$("$native" generate-key)
[[ "$key" =~ ^[01]{32}$ ]] || fail "generate-key printed '$key'"
echo "key $key"

# The table: a mode's name, the options that scramble, the options that restore, and whether the
# restored bytes are the input's (the text form writes line breaks as the desktop program's boxes
# show them, so only the bytes forms are compared with the input; every form is compared with the
# native run). A mail-safe block is restored from within an e-mail around it.
modes=(
  "text|||no"
  "armor|--armor||no"
  "raw|--raw|--raw|yes"
  "raw-armor|--raw --armor|--raw|yes"
)

# Runs the command of run RUN (a string of words) with ARGS, standard input from IN, into files
# named OUT.out, OUT.err (the companion's own messages: qemu's notes on processor features it does
# not emulate are dropped) and OUT.status.
run_companion() {
  local command=$1 in=$2 out=$3
  shift 3
  local status=0
  # shellcheck disable=SC2086  # the command's words are meant to be split
  $command "$@" <"$in" >"$out.out" 2>"$out.err.all" || status=$?
  grep -v "^qemu-[a-z0-9_]*: warning: TCG doesn't support requested feature" "$out.err.all" \
    >"$out.err" || true
  echo "$status" >"$out.status"
}

paths=()
failures=0
for run in "${runs[@]}"; do
  name=${run%%|*}
  command=${run#*|}
  results="$scratch/run-${#paths[@]}"
  mkdir "$results"
  run_companion "$command" /dev/null "$results/version" --version
  path=$(tail -n 1 "$results/version.out")
  [[ $(cat "$results/version.status") == 0 && "$path" == "Vector path: "* ]] ||
    fail "$name: --version ended with '$path' (status $(cat "$results/version.status"))"
  paths+=("${path#Vector path: }")
  checked=0
  for mode in "${modes[@]}"; do
    IFS='|' read -r mode_name scramble restore same <<<"$mode"
    for input in "$inputs"/*; do
      case_name="$mode_name $(basename "$input")"
      out="$results/$mode_name.$(basename "$input")"
      # shellcheck disable=SC2086  # the options are words
      run_companion "$command" /dev/null "$out.scrambled" encrypt $scramble "$key" "$input"
      if [[ $(cat "$out.scrambled.status") == 0 ]]; then
        if [[ $scramble == *--armor* ]]; then
          {
            printf 'From: someone\nSubject: the minutes\n\n> quoted above\n'
            cat "$out.scrambled.out"
            printf '\n-- \nsignature\n'
          } >"$out.mail"
        else
          cp "$out.scrambled.out" "$out.mail"
        fi
        # shellcheck disable=SC2086
        run_companion "$command" "$out.mail" "$out.restored" decrypt $restore "$key"
        [[ $(cat "$out.restored.status") == 0 ]] || {
          echo "$name, $case_name: the restore failed: $(cat "$out.restored.err")" >&2
          failures=$((failures + 1))
        }
        if [[ $same == yes ]] && ! cmp -s "$out.restored.out" "$input"; then
          echo "$name, $case_name: the restored bytes are not the input" >&2
          failures=$((failures + 1))
        fi
      fi
      if [[ ${#paths[@]} -gt 1 ]]; then
        reference="$scratch/run-0/$mode_name.$(basename "$input")"
        for part in scrambled.out scrambled.err scrambled.status restored.out restored.err \
          restored.status; do
          if [[ -e "$reference.$part" || -e "$out.$part" ]] &&
            ! cmp -s "$reference.$part" "$out.$part"; then
            echo "$name, $case_name: $part differs from the native run's" >&2
            failures=$((failures + 1))
          fi
        done
      fi
      checked=$((checked + 1))
    done
  done
  printf '%-28s Vector path: %-7s %d cases\n' "$name" "${paths[-1]}" "$checked"
done

# The table is worth something only if the runs took different paths and the text form both
# scrambled and refused something.
[[ $(printf '%s\n' "${paths[@]}" | sort -u | wc -l) -ge 3 ]] ||
  fail "the runs took only the vector paths ${paths[*]}"
[[ $(cat "$scratch/run-0/text.random-bytes.scrambled.status") != 0 ]] ||
  fail "the text form took random bytes, which are not UTF-8"
[[ $(cat "$scratch/run-0/text.random-text.scrambled.status") == 0 ]] ||
  fail "the text form refused the random text: $(cat "$scratch/run-0/text.random-text.scrambled.err")"

[[ $failures -eq 0 ]] || fail "$failures differences, listed above"
echo "processors: every run gave the native bytes; vector paths run: $(printf '%s\n' "${paths[@]}" | sort -u | tr '\n' ' ')"
