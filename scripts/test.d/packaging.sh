#!/usr/bin/env bash
# Checks the installation and the Debian package: validates the desktop entry and the AppStream
# metainfo, builds the package from a Release build in build/package, unpacks it into a scratch
# root and runs the installed programs from there.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$top/build/package"
app_id=org.example.quillnet

fail() {
  echo "packaging: $*" >&2
  exit 1
}

# The one version number, as the build sets it.
version=$(sed -n 's/^project(Quillnet VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[[ -n "$version" ]] || fail "no version in the top-level CMakeLists.txt"

echo "-- desktop entry and metainfo in the source tree"
desktop-file-validate "$top/packaging/$app_id.desktop"

echo "-- Release build and package"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLNET_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j 2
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
  share/doc/quillnet/copyright share/bash-completion/completions/quillnet-cli; do
  [[ -s "$usr/$file" ]] || fail "the package lacks /usr/$file"
done
if [[ -x "$build/app/quillnet" ]]; then
  [[ -x "$usr/bin/quillnet" ]] || fail "the package lacks /usr/bin/quillnet"
else
  echo "note: the desktop program was not built, so it is not in the package" >&2
fi

desktop-file-validate "$usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml"
grep -Fq "<release version=\"$version\"" "$usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not name release $version"
file -b "$usr/share/icons/hicolor/256x256/apps/$app_id.png" | grep -q '^PNG image data, 256 x 256,' ||
  fail "the PNG icon is not 256 x 256"
file -b "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" | grep -q 'SVG' ||
  fail "the scalable icon is not an SVG picture"
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$usr/share/man/man1/quillnet-cli.1.gz" 2>&1 >/dev/null)
[[ -z "$man_warnings" ]] || fail "the manual page has warnings: $man_warnings"
zcat "$usr/share/man/man1/quillnet-cli.1.gz" | grep -q "^\.TH QUILLNET-CLI 1 .*\"Quillnet $version\"" ||
  fail "the manual page does not carry version $version"

# The desktop entry's command, run as a launcher runs it (its arguments unquoted as the
# desktop entry format quotes them, which for this line is the shell's double quoting), with a
# stand-in quillnet that prints where it was started: it must start in the home folder.
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/$app_id.desktop")
[[ "$exec_line" != *%* ]] || fail "unexpected field code in Exec: $exec_line"
mkdir -p "$scratch/home" "$scratch/stand-in" "$scratch/elsewhere"
printf '#!/bin/sh\npwd\n' >"$scratch/stand-in/quillnet"
chmod +x "$scratch/stand-in/quillnet"
launch=()
eval "launch=($exec_line)"
started_in=$(cd "$scratch/elsewhere" &&
  HOME="$scratch/home" PATH="$scratch/stand-in:$PATH" "${launch[@]}")
[[ "$started_in" == "$scratch/home" ]] ||
  fail "the desktop entry starts quillnet in '$started_in', not in the home folder"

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
