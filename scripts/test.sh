#!/usr/bin/env bash
# Installs what is missing, builds pokunari (a plain build, a Release build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build) and runs every test
# in the plain and the sanitizer build, then the fuzzers, the Debian
# package's test and the Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOKUNARI_WERROR=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs") | tee build/ctest.log

# A Release build as a distribution makes it (-O3 finds warnings -O2 does
# not), warnings as errors.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPOKUNARI_WERROR=ON >/dev/null
cmake --build build-release -j"$jobs" >/dev/null

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPOKUNARI_SANITIZE=ON -DPOKUNARI_BUILD_BENCH=OFF -DPOKUNARI_WERROR=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs") | tee build-asan/ctest.log

# Fuzzing: every libFuzzer target for about 20 seconds.
tests/fuzz/run.sh 20

# The Debian package: built, inspected, run from its installed paths.
scripts/package.sh

# Windows: the cross-build, every Windows test under Wine, the zip.
scripts/windows.sh

# One closing line for the whole run: the three test builds (Linux, the
# sanitizers, Windows under Wine), the three fuzz targets and the package
# test (any failure has stopped the script above).
tests=$(cat build/ctest.log build-asan/ctest.log build-windows/ctest.log | sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' | awk '{ n += $1 } END { print n }')
echo "$((tests + 4)) passed, 0 failed"
