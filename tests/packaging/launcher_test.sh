#!/usr/bin/env bash
# Starts the menu's launcher against its folder, $XDG_DATA_HOME/quillnet, in every state that
# folder can be found in, with a stand-in quillnet that prints the folder it was started in. The
# user's own folder, private or readable by others, is started in; one that others can write to,
# that belongs to another user, that is a link or that is not a folder is refused: the launcher
# ends with status 1 and a message on standard error naming the folder, notifies the desktop
# through notify-send where that is installed, starts nothing and leaves the folder as it was.
set -euo pipefail
launcher=$(realpath "${1:?usage: launcher_test.sh PATH-TO-quillnet-launcher}")
scratch=$(realpath "$(mktemp -d)")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

# The commands the launcher may run, and nothing else: two PATHs, one with a notify-send that
# records the notification and then fails as it does without a desktop, one without notify-send.
mkdir "$scratch/tools" "$scratch/notify" "$scratch/elsewhere"
for tool in mkdir stat id; do
  ln -s "$(command -v "$tool")" "$scratch/tools/$tool"
done
printf '#!/bin/sh\npwd -P\n' >"$scratch/tools/quillnet"
printf '#!/bin/sh\nprintf "[%%s]" "$@" >>"%s"\nexit 1\n' "$scratch/notified" \
  >"$scratch/notify/notify-send"
chmod +x "$scratch/tools/quillnet" "$scratch/notify/notify-send"

nobody_uid=$(id -u nobody 2>/dev/null || true)
no_nobody=""
if [[ -z $nobody_uid ]]; then
  no_nobody="there is no user nobody"
elif [[ $(id -u) -ne 0 ]]; then
  no_nobody="only root can give a folder to another user"
fi

# How each case lays out the data folder $1: what stands at $1/quillnet.
make_private() { mkdir -m 0700 "$1/quillnet"; }
make_readable() { mkdir -m 0755 "$1/quillnet"; }
make_world_writable() { mkdir -m 0777 "$1/quillnet"; }
make_group_writable() { mkdir -m 0770 "$1/quillnet"; }
make_others_writable() { mkdir -m 0702 "$1/quillnet"; }
make_sticky_shared() { mkdir -m 1777 "$1/quillnet"; }
make_nobodys() { mkdir -m 0700 "$1/quillnet" && chown nobody "$1/quillnet"; }
make_link_to_own() { mkdir -m 0700 "$1/own" && ln -s own "$1/quillnet"; }
make_link_outside() {
  mkdir -m 0700 "$scratch/outside-$2" && ln -s "$scratch/outside-$2" "$1/quillnet"
}
make_dangling_link() { ln -s "$scratch/nowhere" "$1/quillnet"; }
make_file() { : >"$1/quillnet"; }
make_nothing() { :; }

# name | how the folder is made | start or refuse | what the message names
cases=(
  "own folder, 0700|make_private|start"
  "own folder, 0755|make_readable|start"
  "no folder yet|make_nothing|start"
  "own folder, 0777|make_world_writable|refuse|can be written to by other users"
  "own folder, 0770|make_group_writable|refuse|can be written to by other users"
  "own folder, 0702|make_others_writable|refuse|can be written to by other users"
  "own folder, 1777|make_sticky_shared|refuse|can be written to by other users"
  "nobody's folder, 0700|make_nobodys|refuse|belongs to another user"
  "link to an own folder beside it|make_link_to_own|refuse|is a symbolic link"
  "link to an own folder elsewhere|make_link_outside|refuse|is a symbolic link"
  "link that leads nowhere|make_dangling_link|refuse|is a symbolic link"
  "file|make_file|refuse|is not a folder"
)

failures=0
fail() {
  echo "$what, $with: $*" >&2
  failures=$((failures + 1))
}
# The owner, mode and kind of what stands at a path, not followed.
state() { stat -c '%U %a %F' "$1" 2>/dev/null || echo none; }

number=0
for entry in "${cases[@]}"; do
  IFS='|' read -r what make outcome named <<<"$entry"
  if [[ $make == make_nobodys && -n $no_nobody ]]; then
    echo "skipped \"$what\": $no_nobody"
    continue
  fi
  number=$((number + 1))
  for path_kind in notify plain; do
    with="notify-send installed"
    [[ $path_kind == notify ]] || with="no notify-send"
    data="$scratch/$number-$path_kind"
    mkdir "$data"
    "$make" "$data" "$number-$path_kind"
    before=$(state "$data/quillnet")
    path="$scratch/tools"
    [[ $path_kind == notify ]] && path="$scratch/notify:$path"
    rm -f "$scratch/notified"
    status=0
    (cd "$scratch/elsewhere" &&
      env -i HOME="$scratch/home" XDG_DATA_HOME="$data" PATH="$path" "$launcher" \
        >"$scratch/out" 2>"$scratch/err") || status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
    notified=$(cat "$scratch/notified" 2>/dev/null || true)
    if [[ $outcome == start ]]; then
      [[ $status -eq 0 ]] || fail "ended with status $status: $err"
      [[ $out == "$data/quillnet" ]] || fail "started quillnet in '$out', not in $data/quillnet"
      [[ -z $err ]] || fail "said '$err' on a start"
      [[ -z $notified ]] || fail "notified the desktop on a start: $notified"
      [[ $(state "$data/quillnet") == "$(id -un) "[0-9]*" directory" ]] ||
        fail "the folder is $(state "$data/quillnet")"
      if [[ $before != none ]]; then
        [[ $(state "$data/quillnet") == "$before" ]] ||
          fail "the folder was $before and is now $(state "$data/quillnet")"
      else
        [[ $(state "$data/quillnet") == "$(id -un) 700 directory" ]] ||
          fail "the new folder is $(state "$data/quillnet"), not the user's own 0700 folder"
      fi
    else
      [[ $status -eq 1 ]] || fail "ended with status $status instead of 1"
      [[ -z $out ]] || fail "started quillnet in $out"
      [[ $err == "quillnet-launcher: $data/quillnet $named"* ]] ||
        fail "said '$err', not that $data/quillnet $named"
      if [[ $path_kind == notify ]]; then
        notice="[--app-name=Quillnet][--icon=dialog-error][Quillnet was not started]"
        [[ $notified == "${notice}[$data/quillnet $named"* ]] ||
          fail "notified the desktop with '$notified'"
      fi
      [[ $(state "$data/quillnet") == "$before" ]] ||
        fail "the folder was $before and is now $(state "$data/quillnet")"
      [[ ! -e "$data/quillnet/address.dat" && ! -e "$scratch/nowhere" ]] ||
        fail "something was made in or through the refused folder"
      if [[ -d "$scratch/outside-$number-$path_kind" ]] &&
        [[ -n $(ls -A "$scratch/outside-$number-$path_kind") ]]; then
        fail "something was made in the folder the link leads to"
      fi
    fi
  done
done
[[ ! -e "$scratch/home" ]] || {
  what="every case" with="either way"
  fail "the launcher made a folder under HOME although XDG_DATA_HOME was set"
}

if ((failures > 0)); then
  echo "$failures checks of the launcher failed" >&2
  exit 1
fi
echo "launcher: $number folder states, each with and without notify-send, as they should be"
