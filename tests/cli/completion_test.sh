#!/usr/bin/env bash
# Sources the bash completion of quillnet-cli and asks it for completions as bash would.
set -euo pipefail
completion=${1:?usage: completion_test.sh PATH-TO-COMPLETION-FILE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p letters/inner
touch message.txt mail.scr

# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p quillnet-cli) == *"-F _quillnet_cli"* ]] || {
  echo "quillnet-cli has no completion function" >&2
  exit 1
}

failures=0
# expect "WORDS OF THE LINE" "EXPECTED COMPLETIONS": the last word is the one being completed.
expect() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillnet_cli
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  if [[ $got != "$2" ]]; then
    echo "completing '$1': got '$got', expected '$2'" >&2
    failures=$((failures + 1))
  fi
}

expect "quillnet-cli " "add-entry create-account decrypt encrypt generate-key help show-account show-book"
expect "quillnet-cli en" "encrypt"
expect "quillnet-cli show-" "show-account show-book"
expect "quillnet-cli --v" "--version"
expect "quillnet-cli -C " "letters"
expect "quillnet-cli -C letters/" "letters/inner"
expect "quillnet-cli -C letters en" "encrypt"
expect "quillnet-cli encrypt --t" "--to"
expect "quillnet-cli decrypt --t" "--trim-final-newline"
expect "quillnet-cli decrypt --key-file m" "mail.scr message.txt"
expect "quillnet-cli encrypt --to bob m" "mail.scr message.txt"
expect "quillnet-cli encrypt -o ma" "mail.scr"
expect "quillnet-cli help sh" "show-account show-book"
expect "quillnet-cli show-book --" "--help"
expect "quillnet-cli decrypt --account " ""

if ((failures > 0)); then
  echo "$failures completions wrong" >&2
  exit 1
fi
echo "completion: all answers right"
