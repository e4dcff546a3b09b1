#!/usr/bin/env bash
# The quick loop, after each change: installs what is missing, builds the
# plain build (build/, warnings as errors) and runs its tests: the unit
# tests, the window's, and the fuzzers' saved corpora replayed. About a
# minute on a tree built before. The full gate, before pushing and in CI, is
# scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOKUNARI_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
