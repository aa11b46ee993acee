#!/usr/bin/env bash
# Runs the companion's examples of the README, in order, in one scratch folder: each line of
# each sh block is a command, and "# prints: TEXT" says what the command must print.
set -euo pipefail
readme=${1:?usage: readme_examples_test.sh README.md PATH-TO-quillnet-cli}
cli=${2:?usage: readme_examples_test.sh README.md PATH-TO-quillnet-cli}
readme=$(realpath "$readme")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$cli")" "$work/bin/quillnet-cli"
export PATH="$work/bin:$PATH"
cd "$work"
head -c 100000 /dev/urandom >report.pdf # the file the examples scramble

# The sh blocks of the section on the companion.
examples=$(awk '/^## The command-line companion/ { inside = 1; next }
               /^## / { inside = 0 }
               inside && /^```sh$/ { block = 1; next }
               inside && /^```$/ { block = 0; next }
               inside && block' "$readme")
[[ -n "$examples" ]] || {
  echo "no examples found in $readme" >&2
  exit 1
}

count=0
while IFS= read -r line; do
  [[ -n "$line" ]] || continue
  command=${line%%#*}
  expected=""
  [[ $line == *"# prints: "* ]] && expected=${line#*# prints: } && expected=${expected%% (*}
  output=$(eval "$command") || {
    echo "failed: $line" >&2
    exit 1
  }
  if [[ $line == *"# prints: "* && "$output" != "$expected" ]]; then
    echo "'$command' printed '$output', expected '$expected'" >&2
    exit 1
  fi
  count=$((count + 1))
done <<<"$examples"
echo "README examples: $count commands ran as documented"
