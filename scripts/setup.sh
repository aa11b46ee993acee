#!/usr/bin/env bash
# Installs the Debian packages Quillnet needs, when missing; quick when everything is there.
#
#   scripts/setup.sh run    what building and running the desktop program and the companion need
#                           (scripts/run.sh)
#   scripts/setup.sh test   that and everything the tests, checks, benchmarks, fuzzing, the
#                           Debian package and the browser page need (scripts/test.sh); the
#                           default
#
# On a system without apt-get it installs nothing: it says what to install by hand, under
# Debian's names, and leaves the build to say what is still missing.
set -euo pipefail

purpose=${1:-test}
case "$purpose" in
  run | test) ;;
  *)
    echo "usage: scripts/setup.sh [run|test]" >&2
    exit 2
    ;;
esac

# Building and running the desktop program and the companion.
run_packages=(
  # building
  g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libcli11-dev libfontconfig-dev libhwy-dev
  # the distribution's hardening flags for a Release build (dpkg-buildflags)
  dpkg-dev
  # running: the desktop font and a font with the control-picture glyphs
  fonts-liberation2 fonts-freefont-ttf
)
# Everything else, for the test command.
test_packages=(
  # tests and benchmarks; the start-up benchmark watches the X server for the first window
  libgtest-dev libgmock-dev libbenchmark-dev libxcb1-dev
  # fuzzing, with the distribution's default clang and its run-time libraries; the format check
  clang libclang-rt-dev clang-format
  # checks and packaging: the icon, the desktop entry, the metainfo, the manual pages
  bash-completion desktop-file-utils appstream file librsvg2-bin man-db xvfb xauth time bc
  openssl
  # checking the package: lintian, and hardening-check from devscripts
  lintian devscripts
  # checking what screen readers find: a private D-Bus session, the AT-SPI bus, pyatspi, and
  # xdotool for the keyboard
  dbus-daemon at-spi2-core python3-pyatspi xdotool
  # a window manager on the X server for the desktop tests that need one to hand the focus over
  openbox x11-utils
  # other processors: the companion under qemu as x86-64 processors without AVX-512 or AVX2, and
  # built for 64-bit ARM with the cross compiler and run under qemu-aarch64
  qemu-user g++-aarch64-linux-gnu
  # the check under Wayland: a compositor that runs without a screen, and Qt's Wayland platform
  weston qt6-wayland
  # the browser page: its compiler, the browsers its tests drive, and faketime, which gives the
  # companion the clock the page's key generation is tested under
  emscripten chromium firefox-esr faketime
)

packages=("${run_packages[@]}")
if [[ $purpose == test ]]; then
  packages+=("${test_packages[@]}")
  # Node.js and npm run the page's tests; a Node.js installed outside Debian's packages conflicts
  # with Debian's npm, so they come from Debian only where none is on the path.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  {
    echo "setup: this system has no apt-get, so nothing was installed."
    echo "setup: install by hand the equivalents of these Debian 12 packages (for '$purpose'):"
    printf '  %s\n' "${packages[@]}"
    echo "setup: going on; the build names anything still missing."
  } >&2
  exit 0
fi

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
