#!/usr/bin/env bash
# Installs what is missing, cross-builds pokunari for 64-bit Windows (static,
# Release) into build-windows/, runs every Windows test under Wine (the
# window's on a virtual X display), and writes
# build-windows/pokunari-VERSION-win64.zip (pokunari.exe, pokunari-cli.exe,
# a short README.txt in Japanese, the licence).
#
#   scripts/windows.sh [--no-tests] [--screenshots FOLDER]
#
# --no-tests builds (the test programs too) and zips without running the
# tests (a few minutes less).
# --screenshots also writes the window's four pages and the progress dialog
# as Wine shows them to FOLDER/windows-page1.png ... windows-progress.png.
set -euo pipefail
cd "$(dirname "$0")/.."

shots=""
tests=true
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshots) shots=$(realpath -m "${2:?--screenshots needs a folder}"); shift 2 ;;
    --no-tests) tests=false; shift ;;
    *) echo "usage: scripts/windows.sh [--no-tests] [--screenshots FOLDER]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh windows

build=build-windows
mkdir -p "$build"
# A Wine prefix of the project's own, made once (about 10 seconds).
export POKUNARI_WINEPREFIX=$PWD/$build/wineprefix
if [ ! -f "$POKUNARI_WINEPREFIX/system.reg" ]; then
  WINEPREFIX=$POKUNARI_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
fi
# The window's font, ＭＳ Ｐゴシック, is IPAPGothic here (the same metrics),
# and Wine's captions fall back on it for Japanese (through MS UI Gothic);
# Wine's Marlett (the caption buttons) goes where this Wine finds fonts. Windows are framed
# by Wine itself, with no window manager to wait for.
setup=$POKUNARI_WINEPREFIX/.pokunari-setup-2
if [ ! -f "$setup" ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$POKUNARI_WINEPREFIX/drive_c/windows/Fonts/"
  for font in "ＭＳ Ｐゴシック" "MS PGothic" "ＭＳ ゴシック" "MS Gothic" "MS UI Gothic"; do
    scripts/wine-run.sh reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d IPAPGothic /f >/dev/null 2>&1
  done
  scripts/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  WINEPREFIX=$POKUNARI_WINEPREFIX wineserver -w
  touch "$setup"
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DPOKUNARI_BUILD_WINDOW=ON -DPOKUNARI_BUILD_BENCH=OFF -DPOKUNARI_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# One X display for the whole run: Wine's desktop process, started with the
# first test, keeps the display it was started with.
WINEPREFIX=$POKUNARI_WINEPREFIX wineserver -k 2>/dev/null || true
if $tests; then
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    cd "$1" && ctest --output-on-failure; status=$?
    WINEPREFIX=$POKUNARI_WINEPREFIX wineserver -k 2>/dev/null
    exit $status' windows-tests "$build" | tee "$build/ctest.log"
fi

if [ -n "$shots" ]; then
  mkdir -p "$shots"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -e
    for page in 1 2 3 4 progress; do
      rect=$(mktemp -u "${TMPDIR:-/tmp}/pokunari-rect.XXXXXX")
      scripts/wine-run.sh "$1/winshell/screenshot/pokunari.exe" "$page" "Z:$rect" &
      for _ in $(seq 100); do [ -s "$rect" ] && break; sleep 0.2; done
      import -window root -crop "$(cat "$rect")" "$2/windows-page$page.png"
      rm -f "$rect"
      WINEPREFIX=$POKUNARI_WINEPREFIX wineserver -k 2>/dev/null || true
      wait || true
    done' windows-screenshots "$build" "$shots"
  mv -f "$shots/windows-pageprogress.png" "$shots/windows-progress.png"
  echo "screenshots in $shots"
fi

# The portable zip, by CPack from the install rules: the two programs and
# the two texts in one folder, nothing else.
(cd "$build" && rm -f pokunari-*-win64.zip && cpack >/dev/null)
zip=$(ls "$build"/pokunari-*-win64.zip)
folder=$(basename "$zip" .zip)
listed=$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
expected="$folder/LICENSE.txt $folder/README.txt $folder/pokunari-cli.exe $folder/pokunari.exe "
[ "$listed" = "$expected" ] || { echo "$zip holds: $listed" >&2; exit 1; }
echo "$zip"
