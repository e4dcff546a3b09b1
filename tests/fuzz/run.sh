#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 20),
# starting from the seed corpus in tests/fuzz/corpus/TARGET. Prints each
# target's executions, executions a second and findings; exits 1 when any
# target found anything
# (the input that did is left in build-fuzz/findings/).
#
#   tests/fuzz/run.sh            20 s a target, as the test command does
#   tests/fuzz/run.sh 3600       a longer campaign, by hand
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DPOKUNARI_FUZZ=ON -DPOKUNARI_SANITIZE=ON -DPOKUNARI_WERROR=OFF \
  -DPOKUNARI_BUILD_TESTS=OFF -DPOKUNARI_BUILD_BENCH=OFF -DPOKUNARI_BUILD_WINDOW=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_lines fuzz_parse fuzz_operations >/dev/null

mkdir -p "$build/findings"
status=0
printf '%-18s %12s %10s %9s\n' target executions 'per second' findings
for target in lines parse operations; do
  work=$build/corpus/$target
  mkdir -p "$work"
  log=$build/fuzz_$target.log
  # Inputs of 16 KiB cross the windows (1 byte to 6 KiB) often enough and
  # keep each target at thousands of runs a second: the line splitter builds
  # a list of every line three times over, and each operation is run twice
  # (itself and its reference), its time growing with the log.
  max_len=16384
  # The targets keep their files in memory; a tmpfs for anything else.
  # A freed block waits in a quarantine of 32 MiB (not 256) before it is
  # used again: a use after a free within an input, which frees far less, is
  # still caught, and a short run no longer spends a quarter of its time
  # having the kernel hand out fresh pages while the quarantine fills.
  if TMPDIR=/dev/shm ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32 "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" \
      -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      -artifact_prefix="$build/findings/$target-" "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    findings=0
  else
    findings=1
    status=1
  fi
  runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{ print $2 }')
  rate=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{ print $2 }')
  printf '%-18s %12s %10s %9s\n' "fuzz_$target" "${runs:-?}" "${rate:-?}" "$findings"
  [ "$findings" = 0 ] || tail -n 30 "$log" >&2
done
exit $status
