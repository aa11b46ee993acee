#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quillnet need, when missing.
# Quick when everything is already there.
set -euo pipefail

packages=(
  # building
  g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libcli11-dev libfontconfig-dev libhwy-dev
  # the start-up benchmark watches the X server for the first window
  libxcb1-dev
  # running: the desktop font and a font with the control-picture glyphs
  fonts-liberation2 fonts-freefont-ttf
  # testing, benchmarks, fuzzing, checks and packaging
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
  bash-completion desktop-file-utils appstream dpkg-dev file librsvg2-bin man-db xvfb xauth time bc openssl
  # checking the package: lintian, and hardening-check from devscripts
  lintian devscripts
  # checking what screen readers find: a private D-Bus session, the AT-SPI bus, pyatspi, and
  # xdotool for the keyboard
  dbus-daemon at-spi2-core python3-pyatspi xdotool
  # other processors: the companion under qemu as x86-64 processors without AVX-512 or AVX2, and
  # built for 64-bit ARM with the cross compiler and run under qemu-aarch64
  qemu-user g++-aarch64-linux-gnu
  # the check under Wayland: a compositor that runs without a screen, and Qt's Wayland platform
  weston qt6-wayland
  # the browser page: its compiler, the browsers its tests drive, and faketime, which gives the
  # companion the clock the page's key generation is tested under
  emscripten chromium firefox-esr faketime
)
# Node.js and npm run the page's tests; a Node.js installed outside Debian's packages conflicts
# with Debian's npm, so they come from Debian only where none is on the path.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
