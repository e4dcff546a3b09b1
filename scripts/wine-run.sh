#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the project's own prefix
# (made by scripts/windows.sh): the emulator CTest uses for the Windows build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${POKUNARI_WINEPREFIX:-$here/build-windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine passes UTF-8 arguments on only under a UTF-8 locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
exec wine "$@"
