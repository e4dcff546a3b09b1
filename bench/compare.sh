#!/usr/bin/env bash
# Times pokunari-cli at two commits through every job of bench/run.sh, on the
# same generated logs, and prints how much faster or slower the newer is:
# the check that a change kept the speed it had.
#
#   bench/compare.sh OLD NEW              50 MB and 500 MB logs
#   bench/compare.sh OLD NEW 500          sizes in MB, any list
#   RUNS=11 bench/compare.sh OLD NEW 500  more pairs (default 7)
#   bench/compare.sh --wine OLD NEW 500   the Windows builds under Wine
#   ROWS=rename bench/compare.sh OLD NEW 500   only the jobs whose names match
#
# OLD and NEW are any commits (a hash, a branch, HEAD~3). Each is exported
# to build-compare/COMMIT/src and built there once, as bench/run.sh builds
# (RelWithDebInfo on Linux in build/; with --wine the mingw Release build in
# build-windows/); later calls reuse the builds.
#
# Each job runs OLD and NEW in pairs, the order swapped from one pair to the
# next, each run timed by hyperfine on a fresh output. new/old is the median
# of the per-pair ratios (the machine's speed drifts from minute to minute;
# the two runs of a pair share it); "of medians" is the ratio of the plain
# medians, shown beside it. A row more than 5 % slower is marked SLOWER. The
# results of NEW are checked against the peers as bench/run.sh checks them.
# The load average is printed at the start and at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
wine_mode=false
if [ "${1:-}" = --wine ]; then
  wine_mode=true
  shift
fi
usage="usage: bench/compare.sh [--wine] OLD NEW [SIZES]"
old_rev=$(git rev-parse --verify "${1:?$usage}^{commit}")
new_rev=$(git rev-parse --verify "${2:?$usage}^{commit}")
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50 500)
runs=${RUNS:-7}
load_start=$(uptime)

# the log generator, and a pokunari on Linux for the checks: this tree's
. bench/prepare.sh pokunari-compare
linux_cli=$cli
$wine_mode && scripts/install-deps.sh windows
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# build COMMIT: builds pokunari-cli at COMMIT and prints the command that
# runs it.
build() {
  local dir=$root/build-compare/$1
  if [ ! -f "$dir/src/CMakeLists.txt" ]; then
    rm -rf "$dir/src" "$dir/src.part"
    mkdir -p "$dir/src.part"
    git archive "$1" | tar -x -C "$dir/src.part"
    mv "$dir/src.part" "$dir/src"
  fi
  if $wine_mode; then
    cmake -S "$dir/src" -B "$dir/build-windows" -DCMAKE_TOOLCHAIN_FILE="$dir/src/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DPOKUNARI_BUILD_TESTS=OFF -DPOKUNARI_BUILD_WINDOW=OFF -DPOKUNARI_BUILD_BENCH=OFF \
      "${launcher[@]}" >/dev/null
    cmake --build "$dir/build-windows" -j"$(nproc)" --target pokunari-cli >/dev/null
    # Wine passes UTF-8 arguments on only under a UTF-8 locale.
    printf 'LC_ALL=C.UTF-8 wine %s' "$dir/build-windows/cli/pokunari-cli.exe"
  else
    cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOKUNARI_BUILD_TESTS=OFF \
      -DPOKUNARI_BUILD_WINDOW=OFF "${launcher[@]}" >/dev/null
    cmake --build "$dir/build" -j"$(nproc)" --target pokunari-cli >/dev/null
    printf '%s' "$dir/build/cli/pokunari-cli"
  fi
}
old_cli=$(build "$old_rev")
new_cli=$(build "$new_rev")

at() { printf '%s' "$1"; }
if $wine_mode; then
  . bench/wine.sh
  at() { printf 'Z:%s' "$1"; }
fi
# Older builds know no --no-trash for split-count (they replaced no piece
# through the trash): it is left out for them. (The help goes to a file:
# the services Wine starts keep a pipe open.)
no_trash_count() { eval "$1 split-count --help" >"$work/help" 2>&1 || true; grep -q -- --no-trash "$work/help"; }
old_count=false new_count=false
no_trash_count "$old_cli" && old_count=true
no_trash_count "$new_cli" && new_count=true
cli=$new_cli

disk=/var/tmp/pokunari-compare-$$
rm -rf "$disk"
mkdir -p "$disk"
trap 'rm -rf "$work" "$disk"; if $wine_mode; then wineserver -k || true; fi' EXIT
. bench/timing.sh

# as SIDE COMMAND: a pokunari command of the job list as OLD or NEW runs it.
as() {
  local rest=${2#"$cli "} side_cli=${1}_cli side_count=${1}_count
  [ "$rest" != "$2" ] || { echo "not a pokunari command: $2" >&2; exit 1; }
  if ! ${!side_count} && [[ $rest == split-count\ * ]]; then rest=${rest/ --no-trash/}; fi
  printf '%s %s' "${!side_cli}" "$rest"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

rows=()
# job NAME SIZE POKUNARI ...: the rest of bench/run.sh's arguments (the
# peers) play no part here.
job() {
  local name=$1 size=$2 before now
  want "$name" || return 0
  before=$(as old "$3")
  now=$(as new "$3")
  local -a to tn r
  local o n
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      o=$(seconds "$before")
      n=$(seconds "$now")
    else
      n=$(seconds "$now")
      o=$(seconds "$before")
    fi
    to+=("$o") tn+=("$n") r+=("$(ratio "$n" "$o")")
  done
  local mo mn
  mo=$(peak "$before")
  mn=$(peak "$now")
  rows+=("$(awk -v n="$name" -v s="$size" -v o="$(median "${to[@]}")" -v p="$(median "${tn[@]}")" \
      -v r="$(median "${r[@]}")" -v mo="$mo" -v mn="$mn" 'BEGIN {
        printf "| %s | %s MB | %.3f | %.3f | %.3f%s | %.3f | %s | %s |", n, s, o, p, r, (r > 1.05 ? " SLOWER" : ""), p / o, mo, mn }')")
  echo "${rows[-1]}" >&2
}

. bench/jobs.sh

echo
echo "old: $(git log -1 --format='%h %s' "$old_rev" | cut -c1-100)"
echo "new: $(git log -1 --format='%h %s' "$new_rev" | cut -c1-100)"
echo "$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -r)"
if $wine_mode; then
  echo "the Windows builds (Release) under $(wine --version), one persistent wineserver"
else
  echo "the Linux builds (RelWithDebInfo)"
fi
echo "$runs pairs, order swapped each pair; new/old: median of the per-pair ratios; page cache warm; files in /dev/shm (but the disk row: /var/tmp)"
echo "load at the start:$(sed 's/.*load average://' <<<"$load_start")"
echo "load at the end:$(uptime | sed "s/.*load average://")"
echo
echo "| job | size | old s | new s | new/old | of medians | old peak MiB | new peak MiB |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
