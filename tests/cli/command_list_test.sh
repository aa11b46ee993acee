#!/usr/bin/env bash
# Holds the bash completion and the manual page to the companion's commands as the program itself
# defines them (quillnet-cli-commands prints them): a command or an option added to the program
# without its completion or its entry in the manual page, or one left behind there after it went,
# fails here.
set -euo pipefail
lister=${1:?usage: command_list_test.sh QUILLNET-CLI-COMMANDS COMPLETION-FILE MANUAL-PAGE}
completion=${2:?usage: command_list_test.sh QUILLNET-CLI-COMMANDS COMPLETION-FILE MANUAL-PAGE}
manual=${3:?usage: command_list_test.sh QUILLNET-CLI-COMMANDS COMPLETION-FILE MANUAL-PAGE}

listing=$("$lister")
read -r -a main_options <<<"$(head -n 1 <<<"$listing" | cut -d ' ' -f 2-)"
declare -A options_of=()
commands=()
while read -r command options; do
  commands+=("$command")
  options_of[$command]=$options
done < <(tail -n +2 <<<"$listing")
((${#commands[@]} > 0)) || {
  echo "$lister listed no commands" >&2
  exit 1
}

failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}
# The words given, sorted, one line: two lists compare equal whatever their order.
sorted() { printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort -u | paste -sd ' '; }
# The same for the words of one text.
sorted_words() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | LC_ALL=C sort -u | paste -sd ' '; }

# --- The completion, asked as bash would ask it.
# shellcheck source=/dev/null
source "$completion"
# What completing the last of the words offers.
complete_words() {
  COMP_WORDS=(quillnet-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillnet_cli || true
  sorted "${COMPREPLY[@]}"
}
want=$(sorted "${commands[@]}")
got=$(complete_words "")
[[ $got == "$want" ]] || fail "the completion offers the commands '$got'; the program has '$want'"
# help takes a command's name.
got=$(complete_words help "")
[[ $got == "$want" ]] || fail "the completion offers after help '$got'; the program has '$want'"
want=$(sorted "${main_options[@]}")
got=$(complete_words -)
[[ $got == "$want" ]] || fail "the completion offers the main options '$got'; the program has '$want'"
for command in "${commands[@]}"; do
  [[ $command == help ]] && continue # its word is a command's name, offered above
  read -r -a options <<<"${options_of[$command]}"
  want=$(sorted "${options[@]}")
  got=$(complete_words "$command" -)
  [[ $got == "$want" ]] ||
    fail "the completion offers the options '$got' for $command; the program has '$want'"
done

# --- The manual page: its synopsis, its COMMANDS and its OPTIONS.
# The lines of the section `$1` of the manual page, with roff's \- made -.
section() {
  sed -e 's/\\-/-/g' "$manual" | awk -v name="$1" '
    /^\.SH / { inside = ($0 == ".SH " name) ; next }
    inside'
}
# The first argument of each line after a .TP in the text given: the names an entry is for.
entry_heads() { awk 'after_tp { print; after_tp = 0 } /^\.TP/ { after_tp = 1 }'; }

synopsis=" $(section SYNOPSIS | tr -d '"()[]|' | tr '\n' ' ') "
for command in "${commands[@]}"; do
  [[ $synopsis == *" $command "* ]] || fail "the manual page's SYNOPSIS does not show $command"
done

described=$(section COMMANDS | entry_heads | awk '{ gsub(/"/, "", $2); print $2 }')
want=$(sorted "${commands[@]}")
got=$(sorted_words "$described")
[[ $got == "$want" ]] || fail "the manual page describes the commands '$got'; the program has '$want'"

# Each entry of OPTIONS: its option names, and the commands named on its next line, if any, as
# ".RB ( encrypt ", " decrypt )"; an entry that names none is for the program or every command.
declare -A manual_commands_of=()
while IFS=$'\t' read -r names for_commands; do
  for name in $names; do manual_commands_of[$name]=$for_commands; done
done < <(section OPTIONS | awk '
  after_tp == 2 {
    line = ""
    if ($0 ~ /^\.RB \(/) { line = $0; gsub(/^\.RB \(|\)$|"|,/, "", line); gsub(/^ +| +$/, "", line) }
    print names "\t" line
    after_tp = 0
  }
  after_tp == 1 {
    names = ""
    for (i = 1; i <= split($0, word, /[ ",]+/); i++) if (word[i] ~ /^--?[A-Za-z]/) names = names " " word[i]
    after_tp = 2
  }
  /^\.TP/ { after_tp = 1 }')

declare -A program_commands_of=()
for command in "${commands[@]}"; do
  for option in ${options_of[$command]}; do
    program_commands_of[$option]="${program_commands_of[$option]:-} $command"
  done
done
every=$(sorted "${commands[@]}")
for option in "${main_options[@]}" "${!program_commands_of[@]}"; do
  [[ -v manual_commands_of[$option] ]] || fail "the manual page's OPTIONS do not describe $option"
done
for option in "${!manual_commands_of[@]}"; do
  said=$(sorted_words "${manual_commands_of[$option]}")
  has=$(sorted_words "${program_commands_of[$option]:-}")
  if [[ -z $said ]]; then
    # For the program itself, or for every command alike.
    [[ " ${main_options[*]} " == *" $option "* || $has == "$every" ]] ||
      fail "the manual page's $option names no command, but only '$has' have it"
  elif [[ $said != "$has" ]]; then
    fail "the manual page gives $option to '$said'; the program gives it to '$has'"
  fi
done

if ((failures > 0)); then
  echo "$failures differences between the program's commands and its completion or manual page" >&2
  exit 1
fi
echo "command list: the completion and the manual page show the program's ${#commands[@]} commands"
