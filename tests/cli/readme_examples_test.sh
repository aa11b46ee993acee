#!/usr/bin/env bash
# Runs the companion's examples of the documents given (docs/companion.md), in order, each
# document in a scratch folder of its own: each line of each sh block is a command, and
# "# prints: TEXT" says what the command must print.
set -euo pipefail
usage="usage: readme_examples_test.sh PATH-TO-quillnet-cli DOCUMENT..."
cli=$(realpath "${1:?$usage}")
shift
(($# > 0)) || {
  echo "$usage" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$cli" "$work/bin/quillnet-cli"
export PATH="$work/bin:$PATH"

# Every line of the sh blocks of a document.
examples_of() {
  awk '/^```sh$/ { block = 1; next }
       /^```$/ { block = 0; next }
       block' "$1"
}

# Runs the lines of one document's blocks in a fresh folder; the first fault ends the test.
run_examples() {
  local document examples line command expected output count=0
  document=$(realpath "$1")
  examples=$(examples_of "$document")
  [[ -n "$examples" ]] || {
    echo "no examples found in $document" >&2
    exit 1
  }
  cd "$(mktemp -d -p "$work")"
  head -c 100000 /dev/urandom >report.pdf # the file the examples scramble
  while IFS= read -r line; do
    [[ -n "$line" ]] || continue
    command=${line%%#*}
    expected=""
    [[ $line == *"# prints: "* ]] && expected=${line#*# prints: } && expected=${expected%% (*}
    output=$(eval "$command") || {
      echo "$document: failed: $line" >&2
      exit 1
    }
    if [[ $line == *"# prints: "* && "$output" != "$expected" ]]; then
      echo "$document: '$command' printed '$output', expected '$expected'" >&2
      exit 1
    fi
    count=$((count + 1))
  done <<<"$examples"
  echo "$document: $count commands ran as documented"
}

for document in "$@"; do
  run_examples "$document"
done
