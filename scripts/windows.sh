#!/usr/bin/env bash
# Installs what is missing, cross-builds pokunari for 64-bit Windows (static,
# Release) into build-windows/, runs every Windows test under Wine, and
# writes build-windows/pokunari-VERSION-win64.zip (pokunari-cli.exe, a short
# README.txt in Japanese, the licence).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine wine64 googletest libcli11-dev zip cmake)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build-windows
mkdir -p "$build"
# A Wine prefix of the project's own, made once (about 10 seconds).
export POKUNARI_WINEPREFIX=$PWD/$build/wineprefix
if [ ! -f "$POKUNARI_WINEPREFIX/system.reg" ]; then
  WINEPREFIX=$POKUNARI_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DPOKUNARI_BUILD_WINDOW=OFF -DPOKUNARI_BUILD_BENCH=OFF -DPOKUNARI_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure) | tee "$build/ctest.log"

# The portable zip.
version=$(sed -n 's/^project(pokunari VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$build/pokunari-$version-win64
rm -rf "$stage" "$stage.zip"
mkdir -p "$stage"
cp "$build/cli/pokunari-cli.exe" "$stage/"
cp packaging/windows/README.txt "$stage/README.txt"
cp LICENSE "$stage/LICENSE.txt"
# Windows' Notepad reads CR LF best.
sed -i 's/$/\r/' "$stage/README.txt" "$stage/LICENSE.txt"
(cd "$build" && zip -qr "pokunari-$version-win64.zip" "pokunari-$version-win64")
echo "$build/pokunari-$version-win64.zip"
