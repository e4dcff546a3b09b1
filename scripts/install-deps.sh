#!/usr/bin/env bash
# Installs the Debian packages of a set when any is missing. Safe to run
# again; does nothing when all are there.
#
#   scripts/install-deps.sh           what pokunari needs to build, test and run
#   scripts/install-deps.sh windows   the Windows cross-build and Wine with a
#                                     virtual display (scripts/windows.sh)
#   scripts/install-deps.sh a11y      trying the Linux window by hand as a
#                                     screen reader sees it: a virtual display
#                                     with a window manager, the AT-SPI bus
#                                     and pyatspi, xdotool for keys
set -euo pipefail

case "${1:-}" in
  "")
    packages=(
      build-essential cmake pkg-config
      libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
      qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic
      clang libclang-rt-dev
      hyperfine time
      dpkg-dev file appstream desktop-file-utils man-db
    ) ;;
  windows)
    packages=(
      cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
      googletest libcli11-dev
      wine wine64 fonts-wine fonts-ipafont-gothic xvfb xauth imagemagick
    ) ;;
  a11y)
    packages=(
      xvfb xauth openbox xdotool dbus dbus-x11 at-spi2-core python3-pyatspi
    ) ;;
  *) echo "usage: scripts/install-deps.sh [windows|a11y]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
