#!/usr/bin/env bash
# Sources the bash completion of quillnet-cli and asks it for completions as bash would; then
# types command lines with Tab and Enter into an interactive bash on a terminal, where names that
# hold spaces, quotes, globs or $(...) must reach the command whole and nothing may run.
set -euo pipefail
completion=${1:?usage: completion_test.sh PATH-TO-COMPLETION-FILE}
completion=$(realpath "$completion")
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

# Names that are hostile to a shell, in a folder of their own. Each command substitution in them
# would make a file "pwned" if a completion ever let the shell run it.
mkdir "$work/hostile" "$work/hostile/my dir" "$work/home"
touch "$work/home/notes.txt"
export HOME="$work/home"
cd "$work/hostile"
hostile=('sub.$(id>pwned)' 'run.$(touch pwned)' 'tick.`touch pwned`' 'my letter.txt' 'star*'
  'what?' "q'uote" 'dq"uote' 'back\slash' '-dash' $'nl\nname' 'semi;touch pwned')
touch -- "${hostile[@]}"

# The completion asks bash to quote what it offers as file names; outside a completion, as here,
# compopt would only fail, so it records the request instead.
compopt() {
  [[ " $* " == *" -o filenames "* ]] && quoted=yes
  return 0
}
# expect_names EXPECTED WORD...: completing the last WORD (as typed, quotes and all) offers
# exactly the names EXPECTED, each in brackets, sorted, and asks bash to quote them.
expect_names() {
  local expected=$1
  shift
  COMP_WORDS=(quillnet-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  quoted=no
  _quillnet_cli || true # a completion's status is not looked at; its answer is
  local got="" name
  while IFS= read -r -d '' name; do
    got+="[$name]"
  done < <(((${#COMPREPLY[@]})) && printf '%s\0' "${COMPREPLY[@]}" | LC_ALL=C sort -z)
  if [[ $got != "$expected" ]]; then
    echo "completing '${*: -1}' after '${*:1:$#-1}': got '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
  if [[ $quoted != yes ]]; then
    echo "completing '${*: -1}' after '${*:1:$#-1}': bash was not asked to quote the names" >&2
    failures=$((failures + 1))
  fi
}

expect_names '[sub.$(id>pwned)]' encrypt --key-file sub
expect_names '[run.$(touch pwned)]' decrypt ru
expect_names '[tick.`touch pwned`]' encrypt -o tick
expect_names '[my dir][my letter.txt]' decrypt my
expect_names '[my letter.txt]' decrypt 'my\ l'
expect_names '[my letter.txt]' decrypt '"my l'
expect_names '[my letter.txt]' decrypt "'my l"
expect_names '[star*]' encrypt 'star\*'
expect_names '' encrypt 'st\?'
expect_names '[what?]' encrypt wh
expect_names "[q'uote]" encrypt "q\\'"
expect_names '[dq"uote]' encrypt '"dq\"'
expect_names '[back\slash]' encrypt 'back\\'
expect_names '[back\slash]' encrypt '"back\s'
expect_names '[./-dash]' encrypt ./-
expect_names $'[nl\nname]' encrypt nl
expect_names '[semi;touch pwned]' decrypt --key-file 'semi\;'
expect_names '[my dir]' -C m
expect_names '[~/notes.txt]' encrypt '~/no'
expect_names "[$work/home/notes.txt]" encrypt "$work/home/"
# With globbing off or nullglob on in the user's shell, a name is still matched, and nothing
# that does not exist is offered; both settings are left as they were.
set -f
expect_names '[what?]' encrypt wh
[[ $- == *f* ]] || {
  echo "the completion switched globbing on for good" >&2
  failures=$((failures + 1))
}
set +f
expect_names '' encrypt nothing-here
shopt -q nullglob && {
  echo "the completion left nullglob on" >&2
  failures=$((failures + 1))
}
[[ ! -e pwned ]] || {
  echo "asking for completions ran a command substitution in a file name" >&2
  failures=$((failures + 1))
}

# The same names typed on a terminal: an interactive bash with the completion loaded, where a
# stand-in quillnet-cli records the words it is given, gets lines typed with Tab and Enter. Bash
# reads what is typed in order, so Tab completes the line before Enter runs it.
if ! command -v script >/dev/null; then
  echo "skipped the terminal session: there is no script command to give bash a terminal"
else
  cat >"$work/bashrc" <<EOF
PS1='\$ '
source '$completion'
quillnet-cli() { for word; do printf '[%s]' "\$word"; done >>'$work/words'; echo >>'$work/words'; }
EOF
  typed=(
    $'quillnet-cli encrypt --key-file sub\t'
    $'quillnet-cli decrypt ru\t'
    $'quillnet-cli encrypt -o tick\t'
    $'quillnet-cli decrypt my\\ l\t'
    $'quillnet-cli decrypt "my l\t'
    $'quillnet-cli -C my\t'
    $'quillnet-cli encrypt sta\t'
    $'quillnet-cli encrypt wh\t'
    $'quillnet-cli encrypt q\t'
    $'quillnet-cli encrypt dq\t'
    $'quillnet-cli encrypt back\t'
    $'quillnet-cli encrypt ./-\t'
    $'quillnet-cli encrypt nl\t'
    $'quillnet-cli encrypt se\t'
    $'quillnet-cli encrypt ~/no\t'
  )
  expected_words=$(
    cat <<EOF
[encrypt][--key-file][sub.\$(id>pwned)]
[decrypt][run.\$(touch pwned)]
[encrypt][-o][tick.\`touch pwned\`]
[decrypt][my letter.txt]
[decrypt][my letter.txt]
[-C][my dir/]
[encrypt][star*]
[encrypt][what?]
[encrypt][q'uote]
[encrypt][dq"uote]
[encrypt][back\\slash]
[encrypt][./-dash]
[encrypt][nl
name]
[encrypt][semi;touch pwned]
[encrypt][$work/home/notes.txt]
EOF
  )
  # The time limit only ends a session that went wrong; nothing is measured.
  printf '%s\n' "${typed[@]}" exit |
    INPUTRC=/dev/null HISTFILE=/dev/null TERM=dumb \
      timeout 60 script -qec "bash --rcfile '$work/bashrc' -i" /dev/null >"$work/terminal" 2>&1 ||
    true
  got_words=$(cat "$work/words" 2>/dev/null || true)
  if [[ $got_words != "$expected_words" ]]; then
    echo "on the terminal the commands got these words:" >&2
    echo "$got_words" >&2
    echo "instead of:" >&2
    echo "$expected_words" >&2
    echo "the terminal showed:" >&2
    cat -v "$work/terminal" >&2
    failures=$((failures + 1))
  fi
fi
if [[ -n $(find "$work" -name pwned) ]]; then
  echo "a command substitution in a file name was run" >&2
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures completions wrong" >&2
  exit 1
fi
echo "completion: all answers right"
