#!/usr/bin/env bash
# Checks the installation and the Debian package: validates the desktop entry and the AppStream
# metainfo, builds the package from a Release build in build/package, checks it with lintian and
# its programs with hardening-check, unpacks it into a scratch root and runs the installed
# programs and the menu's launcher from there.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$top/build/package"
app_id=org.example.quillnet

fail() {
  echo "packaging: $*" >&2
  exit 1
}

echo "-- desktop entry and metainfo in the source tree"
desktop-file-validate "$top/packaging/$app_id.desktop"

echo "-- Release build and package"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLNET_BUILD_TESTS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  >/dev/null
cmake --build "$build" -j 2
# The one version number, as the build set it (from project() in the top-level CMakeLists.txt):
# what the companion says it is.
read -r program version _ < <("$build/cli/quillnet-cli" --version)
[[ $program == quillnet-cli && $version =~ ^[0-9]+(\.[0-9]+)+$ ]] ||
  fail "quillnet-cli --version does not begin with its name and a version: $program $version"
rm -f "$build"/quillnet_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$build/quillnet_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "cpack made no $deb"

[[ $(dpkg-deb -f "$deb" Package) == quillnet ]] || fail "wrong package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins fonts-liberation2 \
  fonts-freefont-ttf; do
  # Each as a whole package name in the comma-separated list.
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Every dependency names a real package, installed here by the set-up, in a version that meets it.
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  read -r name op wanted <<<"${entry//[()]/ }"
  have=$(dpkg-query -W -f='${Version}\n' "$name" 2>/dev/null | head -n 1) ||
    fail "dependency $name is not an installed package"
  [[ -n "$have" ]] || fail "dependency $name is not an installed package"
  if [[ -n "${op:-}" ]]; then
    dpkg --compare-versions "$have" "$op" "$wanted" ||
      fail "installed $name $have does not meet $op $wanted"
  fi
done

echo "-- unpacked into a scratch root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for file in bin/quillnet-cli share/applications/$app_id.desktop \
  share/metainfo/$app_id.metainfo.xml share/icons/hicolor/scalable/apps/$app_id.svg \
  share/icons/hicolor/256x256/apps/$app_id.png share/man/man1/quillnet-cli.1.gz \
  share/man/man1/quillnet.1.gz share/doc/quillnet/copyright share/doc/quillnet/changelog.gz \
  share/doc/quillnet/README.md share/bash-completion/completions/quillnet-cli \
  libexec/quillnet/quillnet-launcher; do
  [[ -s "$usr/$file" ]] || fail "the package lacks /usr/$file"
done
programs=("$usr/bin/quillnet-cli")
if [[ -x "$build/app/quillnet" ]]; then
  [[ -x "$usr/bin/quillnet" ]] || fail "the package lacks /usr/bin/quillnet"
  programs+=("$usr/bin/quillnet")
else
  echo "note: the desktop program was not built, so it is not in the package" >&2
fi
[[ -x "$usr/libexec/quillnet/quillnet-launcher" ]] || fail "the launcher is not executable"
# The documents the README links to, and the pictures of each, are where the links lead, beside
# the installed README.
documents=$(grep -o '](docs/[^)#]*\.md' "$top/README.md" | sed 's/^](//' | sort -u)
[[ -n "$documents" ]] || fail "found no documents linked from the README"
while read -r document; do
  cmp -s "$top/$document" "$usr/share/doc/quillnet/$document" ||
    fail "the README's document $document is not installed as /usr/share/doc/quillnet/$document"
done <<<"$documents"
pictures=$(for document in README.md $documents; do
  grep -o '](\(docs/\)\?screenshots/[^)]*)' "$top/$document" | sed 's/^](//; s/)$//' |
    sed "s|^screenshots/|docs/screenshots/|"
done | sort -u)
[[ -n "$pictures" ]] || fail "found no pictures in the README and its documents"
while read -r picture; do
  file -b "$usr/share/doc/quillnet/$picture" | grep -q '^PNG image data' ||
    fail "the documents' picture $picture is not installed as /usr/share/doc/quillnet/$picture"
done <<<"$pictures"

desktop-file-validate "$usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml"
grep -Fq "<release version=\"$version\"" "$usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not name release $version"
file -b "$usr/share/icons/hicolor/256x256/apps/$app_id.png" | grep -q '^PNG image data, 256 x 256,' ||
  fail "the PNG icon is not 256 x 256"
file -b "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" | grep -q 'SVG' ||
  fail "the scalable icon is not an SVG picture"
for page in quillnet-cli quillnet; do
  man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z "$man_warnings" ]] || fail "the manual page $page.1 has warnings: $man_warnings"
  zcat "$usr/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1 .*\"Quillnet $version\"" ||
    fail "the manual page $page.1 does not carry version $version"
done

# The changelog: its latest entry is this version's, of the release day and by the maintainer.
release_date=$(sed -n 's/^set(QUILLNET_RELEASE_DATE \([0-9-]*\))$/\1/p' "$top/packaging/CMakeLists.txt")
[[ -n "$release_date" ]] || fail "no QUILLNET_RELEASE_DATE in packaging/CMakeLists.txt"
zcat "$usr/share/doc/quillnet/changelog.gz" >"$scratch/changelog"
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Version) == "$version" ]] ||
  fail "the changelog's latest entry is not version $version"
[[ $(date -u -d "$(dpkg-parsechangelog -l "$scratch/changelog" -S Date)" +%F) == "$release_date" ]] ||
  fail "the changelog's latest entry is not dated $release_date"
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Maintainer) == "$(dpkg-deb -f "$deb" Maintainer)" ]] ||
  fail "the changelog's latest entry is not by the package's maintainer"
grep -Eq '^Copyright: [0-9]{4}(-[0-9]{4})? ' "$usr/share/doc/quillnet/copyright" ||
  fail "the copyright file has no notice with its year"

# The identity of the program's windows, and the launch feedback.
entry="$usr/share/applications/$app_id.desktop"
for key in TryExec=quillnet StartupWMClass=quillnet StartupNotify=true; do
  grep -qx "$key" "$entry" || fail "the desktop entry lacks $key"
done

echo "-- lintian"
# Every tag lintian still gives, with why it is acceptable. An error fails the check, and so does
# any warning, info or pedantic tag not listed here. None remains: the package carries its
# changelog, copyright notice, manual pages and stripped, hardened programs. The maintainer's
# address and the Homepage field, both at quillnet.example.org, stay as the vendor's names;
# lintian does not object to them.
declare -A accepted=(
)
lintian --display-info --pedantic --tag-display-limit 0 --fail-on none "$deb" \
  >"$scratch/lintian.out" 2>"$scratch/lintian.err" ||
  fail "lintian did not run: $(cat "$scratch/lintian.err")"
cat "$scratch/lintian.out"
unlisted=0
while IFS= read -r line; do
  [[ "$line" =~ ^([A-Z]):\ quillnet(\ \[[^]]*\])?:\ ([a-z0-9][a-z0-9.+-]*) ]] ||
    fail "unexpected lintian output: $line"
  severity=${BASH_REMATCH[1]} tag=${BASH_REMATCH[3]}
  if [[ $severity == E ]]; then
    echo "packaging: lintian error $tag" >&2
    unlisted=1
  elif [[ -z "${accepted[$tag]:-}" ]]; then
    echo "packaging: lintian tag $tag is not among the accepted ones" >&2
    unlisted=1
  else
    echo "   accepted, ${accepted[$tag]}"
  fi
done <"$scratch/lintian.out"
[[ $unlisted -eq 0 ]] || fail "lintian found what is listed above"

echo "-- hardening-check"
# PIE, stack protector, _FORTIFY_SOURCE, RELRO and BIND_NOW are required of both programs.
# Control flow protection (x86 IBT and SHSTK) is required too where the C library's start files
# carry it; where they do not (Debian 12's do not), no program linked here can have it, and it is
# not asked for.
hardening_options=()
start_file=$(c++ -print-file-name=Scrt1.o)
if ! readelf -n "$start_file" 2>/dev/null | grep -q 'x86 feature: .*IBT.*SHSTK'; then
  echo "note: $start_file has no IBT and SHSTK marks, so control flow protection is not checked"
  hardening_options+=(--nocfprotection)
fi
hardening-check "${hardening_options[@]}" "${programs[@]}" ||
  fail "hardening-check found a program built without the hardening flags"

echo "-- the menu's launcher"
# The launcher is a POSIX shell script.
checkbashisms "$usr/libexec/quillnet/quillnet-launcher" || fail "the launcher is not POSIX sh"

# The desktop entry's command, run as a menu runs it (its arguments unquoted as the desktop entry
# format quotes them, which for this line is the shell's double quoting), from the scratch root,
# with a stand-in quillnet that prints the folder it was started in, then its arguments.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ "$exec_line" != *%* ]] || fail "unexpected field code in Exec: $exec_line"
launch=()
eval "launch=($exec_line)"
[[ "${launch[0]}" == /usr/libexec/quillnet/quillnet-launcher ]] ||
  fail "the desktop entry does not run the installed launcher: $exec_line"
launch[0]="$root${launch[0]}"
mkdir -p "$scratch/home" "$scratch/stand-in" "$scratch/elsewhere"
printf '#!/bin/sh\npwd\nfor a; do printf "[%%s]" "$a"; done\necho\n' >"$scratch/stand-in/quillnet"
chmod +x "$scratch/stand-in/quillnet"

# Starts the entry's command from elsewhere with XDG_DATA_HOME unset and the environment given
# as NAME=VALUE arguments; prints what the stand-in printed.
start_from_menu() {
  (cd "$scratch/elsewhere" &&
    timeout 10 env -u XDG_DATA_HOME PATH="$scratch/stand-in:$PATH" "$@" "${launch[@]}")
}
# Checks that a start printed FOLDER, that FOLDER is readable by its owner alone and that it holds
# an address.dat that is a regular file of SIZE bytes.
check_start() {
  local printed=$1 folder=$2 size=$3
  [[ "$(head -n 1 <<<"$printed")" == "$folder" ]] ||
    fail "the desktop entry starts quillnet in '$(head -n 1 <<<"$printed")', not in $folder"
  [[ $(stat -c %a "$folder") == 700 ]] ||
    fail "$folder has mode $(stat -c %a "$folder"), not 700"
  [[ -f "$folder/address.dat" && ! -L "$folder/address.dat" ]] ||
    fail "there is no address.dat file in $folder"
  [[ $(stat -c %s "$folder/address.dat") -eq $size ]] ||
    fail "address.dat in $folder is $(stat -c %s "$folder/address.dat") bytes, not $size"
}

# Under XDG_DATA_HOME, made with the folders above it.
data_home="$scratch/xdg/data"
printed=$(start_from_menu HOME="$scratch/home" XDG_DATA_HOME="$data_home") ||
  fail "the launcher failed"
check_start "$printed" "$data_home/quillnet" 0
[[ $(stat -c %a "$data_home/quillnet/address.dat") == 600 ]] ||
  fail "the new address.dat is not readable and writable by its owner alone"
[[ $(stat -c %a "$scratch/xdg") == 700 ]] || fail "the folder made above XDG_DATA_HOME is not 700"
[[ ! -e "$scratch/home/.local" ]] || fail "a start under XDG_DATA_HOME made ~/.local"

# Without XDG_DATA_HOME, or with an empty or relative one, which the XDG base directory rules
# say to ignore: under ~/.local/share.
menu_folder="$scratch/home/.local/share/quillnet"
printed=$(start_from_menu HOME="$scratch/home") ||
  fail "the launcher failed"
check_start "$printed" "$menu_folder" 0
for ignored in '' relative/data; do
  printed=$(start_from_menu HOME="$scratch/home" XDG_DATA_HOME="$ignored") ||
    fail "the launcher failed with XDG_DATA_HOME='$ignored'"
  check_start "$printed" "$menu_folder" 0
done
[[ ! -e "$scratch/elsewhere/relative" ]] || fail "a relative XDG_DATA_HOME was used"

# A second start keeps the address book byte for byte, and its permissions.
printf '\r\nbob\r\n01100110011001100110011001100110\r\n' >"$menu_folder/address.dat"
chmod 640 "$menu_folder/address.dat"
cp -p "$menu_folder/address.dat" "$scratch/book"
printed=$(start_from_menu HOME="$scratch/home") ||
  fail "the launcher failed"
check_start "$printed" "$menu_folder" "$(stat -c %s "$scratch/book")"
cmp -s "$scratch/book" "$menu_folder/address.dat" || fail "a second start changed address.dat"
[[ $(stat -c %a "$menu_folder/address.dat") == 640 ]] ||
  fail "a second start changed the permissions of address.dat"

# The arguments reach quillnet as they were given.
printed=$(cd "$scratch/elsewhere" && HOME="$scratch/home" PATH="$scratch/stand-in:$PATH" \
  "${launch[0]}" 'two words' '' '$HOME') || fail "the launcher failed with arguments"
[[ "$(sed -n 2p <<<"$printed")" == '[two words][][$HOME]' ]] ||
  fail "the launcher passed the arguments on as $(sed -n 2p <<<"$printed")"

# What stands under the name address.dat and is not a file is neither followed nor opened: a
# dangling link stays dangling, and a named pipe does not hold the start up.
for kind in link pipe; do
  folder="$scratch/$kind/quillnet"
  mkdir -p "$scratch/$kind"
  mkdir -m 0700 "$folder" # the user's own, which the launcher starts in whatever the umask
  if [[ $kind == link ]]; then
    ln -s "$scratch/link-target" "$folder/address.dat"
  else
    mkfifo "$folder/address.dat"
  fi
  printed=$(start_from_menu HOME="$scratch/home" XDG_DATA_HOME="$scratch/$kind" 2>/dev/null) ||
    fail "the launcher did not start quillnet with a $kind as address.dat"
  [[ "$(head -n 1 <<<"$printed")" == "$folder" ]] || fail "the start with a $kind went wrong"
done
[[ ! -e "$scratch/link-target" && -L "$scratch/link/quillnet/address.dat" ]] ||
  fail "the launcher followed a link named address.dat"
[[ -p "$scratch/pipe/quillnet/address.dat" ]] || fail "the launcher replaced a named pipe"

# With neither HOME nor XDG_DATA_HOME there is no folder: the launcher says so and stops.
if (cd "$scratch/elsewhere" && env -u HOME -u XDG_DATA_HOME PATH="$scratch/stand-in:$PATH" \
  "${launch[@]}" >"$scratch/no-home.out" 2>&1); then
  fail "the launcher started quillnet without HOME"
fi
! grep -qx "$scratch/elsewhere" "$scratch/no-home.out" || fail "quillnet started without HOME"

# Installed under another prefix, here one with a space, the entry names that prefix's launcher.
other="$scratch/other prefix"
cmake --install "$build" --prefix "$other" >/dev/null
desktop-file-validate "$other/share/applications/$app_id.desktop"
other_exec=$(sed -n 's/^Exec=//p' "$other/share/applications/$app_id.desktop")
other_launch=()
eval "other_launch=($other_exec)"
[[ ${#other_launch[@]} -eq 1 && "${other_launch[0]}" == "$other/libexec/quillnet/quillnet-launcher" ]] ||
  fail "installed under $other, the desktop entry runs $other_exec"
[[ -x "${other_launch[0]}" ]] || fail "installed under $other, the launcher is missing"

echo "-- the installed programs"
cli="$usr/bin/quillnet-cli"
[[ $("$cli" --version | head -n 1) == "quillnet-cli $version" ]] ||
  fail "installed quillnet-cli --version prints '$("$cli" --version | head -n 1)', not quillnet-cli $version"

work="$scratch/work"
mkdir "$work"
cd "$work"
[[ $("$cli" create-account alice) == ALICE ]] || fail "create-account did not name ALICE"
[[ $(stat -c %s ALICE) -eq 34 ]] || fail "the account file is not 34 bytes"
key=$("$cli" show-account alice)
[[ "$key" =~ ^[01]{32}$ ]] || fail "show-account printed '$key'"

message='Meet at noon
by the old mill, café ½ price'
printf '%s' "$message" | "$cli" encrypt "$key" >scrambled.txt
[[ -s scrambled.txt ]] || fail "encrypt wrote nothing"
[[ $(cat scrambled.txt) != "$message" ]] || fail "encrypt left the message as it was"
[[ $("$cli" decrypt --account alice <scrambled.txt) == "$message" ]] ||
  fail "decrypt --account did not restore the message"
[[ $("$cli" decrypt "$key" <scrambled.txt) == "$message" ]] ||
  fail "decrypt with the key did not restore the message"

head -c 65536 /dev/urandom >random.bin
"$cli" encrypt --raw "$key" <random.bin >random.scr
cmp -s random.bin random.scr && fail "encrypt --raw left the bytes as they were"
"$cli" decrypt --raw --account ALICE <random.scr | cmp -s - random.bin ||
  fail "the raw round trip did not give back every byte"

if [[ -x "$usr/bin/quillnet" ]]; then
  # The installed desktop program starts and keeps running (its libraries and platform plugin
  # load) until it is stopped.
  status=0
  QT_QPA_PLATFORM=offscreen timeout 3 "$usr/bin/quillnet" >/dev/null 2>&1 || status=$?
  [[ $status -eq 124 ]] || fail "the installed quillnet ended with status $status instead of running"
fi

echo "packaging: $(basename "$deb") installs and works"
