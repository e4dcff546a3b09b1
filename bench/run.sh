#!/usr/bin/env bash
# Times every pokunari-cli job beside the ordinary tool a user would script
# instead, on generated logs in a tmpfs folder, and prints one table.
#
#   bench/run.sh              50 MB and 500 MB logs
#   bench/run.sh 5000         sizes in MB, any list (5 GB: 5000)
#   RUNS=9 bench/run.sh       more alternating runs (default 7)
#   bench/run.sh --wine [SIZES]   the Windows build under Wine (below)
#   ROWS=keyword bench/run.sh 500   only the jobs whose names match (a regex)
#
# Each job's commands run in alternating rounds (pokunari, peer, reference,
# pokunari, ...), each timed by hyperfine on a fresh output. The ratios are
# medians of the per-round ratios (each pokunari run against the peer run
# right after it): this machine's speed drifts from minute to minute, and a
# ratio of two separate medians does not cancel that. The times shown are
# plain medians. Both results are checked; peak memory is /usr/bin/time's
# maximum resident size.
#
# The jobs are the requests users make: a period that ends long before the
# log does, the log owner's name (in every game), a keyword nearly every game
# holds and one only a few games hold, two logs whose games interleave all
# along, many small pieces on a disk file system.
#
# --wine: every job is run by pokunari-cli.exe (a Release cross-build in
# build-bench-windows/) under Wine, in the prefix scripts/windows.sh makes
# (POKUNARI_WINEPREFIX, made here when missing), with one wineserver kept
# running for the whole table (wineserver -p), so that no run pays for
# starting it. The limit is Wine's own copy of what the job reads,
# `cmd /c copy /b` (merge: of both logs, A+B), cmd's start-up included as
# pokunari's is; the peer is the same job by pokunari on Linux, which tells
# what Wine costs. Targets: count and order check 0.8, every other job 1.3.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
wine_mode=false
if [ "${1:-}" = --wine ]; then
  wine_mode=true
  shift
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50 500)
runs=${RUNS:-7}
# Every writing job replaces the output of its last run: with --no-trash,
# so that the trash does not fill with gigabytes of earlier outputs.

. bench/prepare.sh pokunari-bench
# at PATH: a file's path as the pokunari under test names it.
at() { printf '%s' "$1"; }
linux_cli=$cli
if $wine_mode; then
  scripts/install-deps.sh windows
  cmake -S . -B build-bench-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DPOKUNARI_BUILD_TESTS=OFF -DPOKUNARI_BUILD_WINDOW=OFF -DPOKUNARI_BUILD_BENCH=OFF >/dev/null
  cmake --build build-bench-windows -j"$(nproc)" --target pokunari-cli >/dev/null
  . bench/wine.sh
  # Wine passes UTF-8 arguments on only under a UTF-8 locale.
  cli="LC_ALL=C.UTF-8 wine $root/build-bench-windows/cli/pokunari-cli.exe"
  at() { printf 'Z:%s' "$1"; }
fi
# native COMMAND: a pokunari command of the table as pokunari on Linux runs it.
native() { printf '%s' "$1" | sed -e "s#^$cli #$linux_cli #" -e 's# Z:/# /#g'; }
# copy FILE... OUT: Wine's own copy (cmd's) of the files, one after the
# other, to OUT.
copy() {
  local out=${*: -1} from="" f
  for f in "${@:1:$#-1}"; do from+="${from:++}Z:${f//\//\\}"; done
  printf "wine cmd /c copy /b '%s' '%s' >/dev/null" "$from" "Z:${out//\//\\}"
}
# Split by count into many pieces is also timed on a disk file system, where
# every piece must reach the disk.
disk=/var/tmp/pokunari-bench-$$
rm -rf "$disk"
mkdir -p "$disk"
trap 'rm -rf "$work" "$disk"; if $wine_mode; then wineserver -k || true; fi' EXIT

. bench/timing.sh

rows=()
# job NAME SIZE POKUNARI PEER_NAME PEER REF_NAME REF TARGET [WINE_TARGET]:
# TARGET bounds the median of the per-round ratios pokunari/REF. Under Wine
# the peer is POKUNARI on Linux, the reference Wine's copy of `reads` (the
# files the job reads; to the disk and synced when POKUNARI writes there),
# the target WINE_TARGET (1.3 when not given).
job() {
  local name=$1 size=$2 pk=$3 peer_name=$4 peer=$5 ref_name=$6 ref=$7 target=$8
  want "$name" || return 0
  if $wine_mode; then
    peer_name="pokunari on Linux"
    peer=$(native "$pk")
    if [[ $pk == *" Z:$disk/"* ]]; then
      ref="$(copy "${reads[@]}" "$disk/out-copy.txt"); sync $disk/out-copy.txt"
      ref_name="Wine copy; sync"
    else
      ref=$(copy "${reads[@]}" "$work/out-copy.txt")
      ref_name="Wine copy"
    fi
    [ ${#reads[@]} = 1 ] || ref_name+=" A+B"
    target=${9:-1.3}
  fi
  local -a tp tq tr qp rp
  local p q r
  for ((i = 0; i < runs; i++)); do
    p=$(seconds "$pk")
    q=$(seconds "$peer")
    if [ "$ref" = "$peer" ]; then r=$q; else r=$(seconds "$ref"); fi
    tp+=("$p") tq+=("$q") tr+=("$r")
    qp+=("$(awk -v a="$p" -v b="$q" 'BEGIN { print a / b }')")
    rp+=("$(awk -v a="$p" -v b="$r" 'BEGIN { print a / b }')")
  done
  local mem
  mem=$(peak "$pk")
  rows+=("$(awk -v n="$name" -v s="$size" -v p="$(median "${tp[@]}")" -v pn="$peer_name" -v q="$(median "${tq[@]}")" \
      -v qr="$(median "${qp[@]}")" -v rn="$ref_name" -v r="$(median "${tr[@]}")" -v rr="$(median "${rp[@]}")" \
      -v t="$target" -v m="$mem" 'BEGIN {
        # The targets are set for logs of 500 MB and more; below that the
        # start of a process weighs as much as the work.
        ok = s < 500 ? "(set for 500 MB)" : (rr <= t) ? "met" : "MISSED"
        printf "| %s | %s MB | %.3f | %s | %.3f | %.2f | %s | %.3f | %.2f | <= %s: %s | %s MiB |", n, s, p, pn, q, qr, rn, r, rr, t, ok, m }')")
  echo "${rows[-1]}" >&2
}

. bench/jobs.sh

echo
echo "$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -r)"
echo "$runs alternating rounds; ratios: median of the per-round ratios; page cache warm; files in /dev/shm (but the disk row: /var/tmp)"
if $wine_mode; then
  echo "pokunari: the Windows build (Release) under $(wine --version), one persistent wineserver; limit: Wine's cmd /c copy /b"
fi
echo
echo "| job | size | pokunari s | peer | peer s | pokunari/peer | limit | limit s | pokunari/limit | target | peak RSS |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
