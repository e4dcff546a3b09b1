#!/usr/bin/env bash
# Installs what is missing, builds pokunari and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the window and the CLI: the test command builds the rest.
cmake --build build -j"$(nproc)" --target pokunari pokunari-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on. Built: build/shell/pokunari (window), build/cli/pokunari-cli." >&2
  echo "Pictures of the window without a display: cmake --build build --target pokunari-screenshots &&" >&2
  echo "  QT_QPA_PLATFORM=offscreen build/shell/pokunari-screenshots build/screenshots" >&2
  exit 2
fi
exec build/shell/pokunari
