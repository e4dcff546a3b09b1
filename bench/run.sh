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
  export WINEPREFIX=${POKUNARI_WINEPREFIX:-$root/build-windows/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
  fi
  # A server left running (by the tests, say) might end in the middle.
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p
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
owner=ぽくなり
# hyperfine takes UTF-8 command lines only: the CP932 texts the peers search
# for go into awk files.
{
  printf 'BEGIN { kind = "'; sjis '東風戦：ランキング卓'; printf '" }\n'
  printf 'index($0, "===== ") { keep = index($0, kind) > 0 }\nkeep\n'
} >"$work/select.awk"
{ printf 'BEGIN { kaishi = "'; sjis '開始 '; printf '" }\n'; } >"$work/kaishi.awk"
{
  printf 'BEGIN { kind = "'; sjis '東風戦：ランキング卓'; printf '" }\n'
  printf 'index($0, "===== ") { keep = index($0, kind) > 0 && $(NF - 2) <= day }\nkeep\n'
} >"$work/period.awk"
{ printf 's/'; sjis "$owner"; printf ' /NEWNAME /\n'; } >"$work/owner.sed"
# The keywords: one in the first hand line of every game, one in a few
# games' yakuman hands. The awk peer keeps a game while reading it and prints
# it at the next marker line if a line held the word.
common=リーチ
rare=九蓮宝燈
for word in common rare; do
  {
    printf 'BEGIN { word = "'; sjis "${!word}"; printf '" }\n'
    printf 'index($0, "===== ") { if (hit) printf "%%s", game; game = ""; hit = 0 }\n'
    printf '{ game = game $0 "\\n"; if (index($0, word)) hit = 1 }\n'
    printf 'END { if (hit) printf "%%s", game }\n'
  } >"$work/$word.awk"
  sjis "${!word}" >"$work/$word.txt"
done

# median SECONDS...
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# seconds COMMAND: one hyperfine run of a shell command, its time in seconds.
# Outputs are removed first, for every command alike: no run pays for
# freeing a previous output, which on a VM whose fresh pages are slow to
# touch decides more than the work does (pokunari's save keeps the earlier
# file until the new one is complete, so it would need both at once).
seconds() {
  hyperfine --runs 1 --style none --output=pipe --prepare "rm -f $work/out-* $disk/out-*" --export-json "$work/t.json" "$1" \
    >/dev/null 2>&1 || { echo "failed: $1" >&2; exit 1; }
  grep -m1 '"mean"' "$work/t.json" | sed 's/.*"mean": *\([-0-9.e+]*\).*/\1/'
}
# peak COMMAND: maximum resident size in MiB
peak() { /usr/bin/time -f '%M' -o "$work/mem" bash -c "$1" >/dev/null 2>&1; awk '{ printf "%.1f", $1 / 1024 }' "$work/mem"; }
check() { if ! eval "$1"; then echo "check failed: $2" >&2; exit 1; fi; }
# want NAME: whether the job NAME is to run (ROWS unset, or NAME matches it)
want() { [[ -z ${ROWS:-} || $1 =~ $ROWS ]]; }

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

for size in "${sizes[@]}"; do
  bytes=$((size * 1000000))
  in=$work/log-$size.txt
  a=$work/a-$size.txt
  b=$work/b-$size.txt
  "$gen" --bytes "$bytes" --seed 1 --owner "$owner" >"$in"
  "$gen" --bytes $((bytes / 2)) --seed 2 --pair "$a" "$b"
  o=$work/out

  reads=("$in")
  # (Lines written by the Windows build end in CR LF.)
  check "[ \"\$($cli count $(at $in) | tr -d '\r')\" = \"\$(grep -c '^===== ' $in)\" ]" "count"
  job "count games" "$size" "$cli count $(at $in)" "grep -c" "grep -c '^===== ' $in" "grep -c" "grep -c '^===== ' $in" 0.5 0.8

  check "[ \"\$($cli check-order $(at $in) | tr -d '\r')\" = '正規順に並んでます。OKです。' ]" "order check"
  job "order check" "$size" "$cli check-order $(at $in)" "grep -c" "grep -c '^===== ' $in" "grep -c" "grep -c '^===== ' $in" 0.5 0.8

  awk_split="LC_ALL=C awk -f $work/select.awk $in > $o-awk.txt"
  pk_split="$cli split --no-trash $(at $in) $(at $o-pk.txt) --kind 3 --any-user --whole-period"
  eval "$awk_split"; eval "$pk_split" >/dev/null
  check "cmp -s $o-awk.txt $o-pk.txt" "conditional split, a tenth"
  job "split, 1 kind of 13" "$size" "$pk_split" "awk" "$awk_split" "awk" "$awk_split" 0.3

  pk_all="$cli split --no-trash $(at $in) $(at $o-pk.txt) $(printf -- '--kind %d ' $(seq 14)) --any-user --whole-period"
  eval "$pk_all" >/dev/null
  check "cmp -s $in $o-pk.txt" "conditional split, every game"
  job "split, every game" "$size" "$pk_all" "awk" "LC_ALL=C awk 'index(\$0, \"===== \") { keep = 1 } keep' $in > $o-awk.txt" \
    "cat" "cat $in > $o-cat.txt" 1.3

  # A period that ends a tenth of the way into the log: most of it is read
  # and passed over.
  day=$( { tail -c +$((bytes / 10)) "$in" || true; } | LC_ALL=C grep -a -m1 '^===== ' | LC_ALL=C awk '{ print $(NF - 2) }')
  pk_period="$cli split --no-trash $(at $in) $(at $o-pk.txt) --kind 3 --any-user --to $day"
  awk_period="LC_ALL=C awk -v day=$day -f $work/period.awk $in > $o-awk.txt"
  eval "$awk_period"; eval "$pk_period" >/dev/null
  check "[ -s $o-pk.txt ] && cmp -s $o-awk.txt $o-pk.txt" "conditional split, a period ending early"
  job "split, period to a tenth in" "$size" "$pk_period" "awk" "$awk_period" "cat" "cat $in > $o-cat.txt" 0.8

  # The keyword makes the split read every byte of every game it copies: a
  # word in every game (found early in each) copies the whole log; a word in
  # a few games is searched for through the whole log, as grep -c does.
  every=$(printf -- '--kind %d ' $(seq 14))
  if want "split, keyword in every game"; then
    pk_common="$cli split --no-trash $(at $in) $(at $o-pk.txt) $every --any-user --whole-period --contains $common"
    awk_common="LC_ALL=C awk -f $work/common.awk $in > $o-awk.txt"
    eval "$awk_common"; eval "$pk_common" >/dev/null
    check "cmp -s $in $o-pk.txt && cmp -s $o-awk.txt $o-pk.txt" "conditional split, a keyword in every game"
    job "split, keyword in every game" "$size" "$pk_common" "awk" "$awk_common" "cat" "cat $in > $o-cat.txt" 1.3
  fi

  if want "split, keyword in a few games"; then
    pk_rare="$cli split --no-trash $(at $in) $(at $o-pk.txt) $every --any-user --whole-period --contains $rare"
    awk_rare="LC_ALL=C awk -f $work/rare.awk $in > $o-awk.txt"
    grep_rare="LC_ALL=C grep -c -F -f $work/rare.txt $in"
    eval "$awk_rare"; eval "$pk_rare" >/dev/null
    check "[ $size -lt 500 ] || [ \$($grep_rare) -gt 0 ]" "a keyword in a few games: the log holds it"
    check "cmp -s $o-awk.txt $o-pk.txt" "conditional split, a keyword in a few games"
    job "split, keyword in a few games" "$size" "$pk_rare" "awk" "$awk_rare" "grep -c" "$grep_rare" 0.5
  fi

  pk_owner="$cli split --no-trash $(at $in) $(at $o-pk.txt) $(printf -- '--kind %d ' $(seq 14)) --name $owner --whole-period"
  eval "$pk_owner" >/dev/null
  check "cmp -s $in $o-pk.txt" "conditional split, the owner's games"
  job "split, the owner's games" "$size" "$pk_owner" "cat" "cat $in > $o-cat.txt" "cat" "cat $in > $o-cat.txt" 1.3

  awk_count="LC_ALL=C awk -v base=$o-awk '/^===== / { if (n++ % 1000 == 0) { if (f) close(f); f = base (++p) \".txt\" } } { print > f }' $in"
  pk_count="$cli split-count --no-trash $(at $in) $(at $o-pk.txt) --per 1000"
  rm -f "$o"*
  eval "$awk_count"; eval "$pk_count" >/dev/null
  check "[ \$(ls $o-pk*.txt | wc -l) = \$(ls $o-awk*.txt | wc -l) ] && for f in $o-awk*.txt; do cmp -s \$f \${f/-awk/-pk} || exit 1; done" "split by count"
  job "split by count, 1000" "$size" "$pk_count" "awk" "$awk_count" "cat" "cat $in > $o-cat.txt" 1.3
  rm -f "$o"-pk*.txt "$o"-awk*.txt

  # Many small pieces on a disk file system, against a copy made durable.
  pk_small="$cli split-count --no-trash $(at $in) $(at $disk/out-pk.txt) --per 100"
  rm -f "$disk"/out-*
  eval "$pk_small" >/dev/null
  check "cat \$(ls $disk/out-pk*.txt | sort -V) | cmp -s - $in" "split by count, 100, disk"
  job "split by count, 100, disk" "$size" "$pk_small" "cat; sync" "cat $in > $disk/out-cat.txt; sync $disk/out-cat.txt" \
    "cat; sync" "cat $in > $disk/out-cat.txt; sync $disk/out-cat.txt" 1.5
  rm -f "$disk"/out-*

  awk_merge="LC_ALL=C awk -v A=$a -v B=$b -f $work/kaishi.awk -f $root/bench/merge.awk > $o-awk.txt"
  pk_merge="$cli merge --no-trash $(at $a) $(at $b) $(at $o-pk.txt)"
  rm -f "$o"*
  eval "$awk_merge"; eval "$pk_merge" >/dev/null
  check "cmp -s $o-awk.txt $o-pk.txt" "merge"
  reads=("$a" "$b")
  job "merge, interleaving pair" "$size" "$pk_merge" "awk" "$awk_merge" "cat A B" "cat $a $b > $o-cat.txt" 1.5

  # A log with a tenth of its games out of place, put in order: an index
  # of the games, then each game copied from the log in its new place.
  if want "sort, a tenth out of place"; then
    shuffled=$work/shuffled-$size.txt
    "$gen" --bytes "$bytes" --seed 3 --out-of-place 0.1 >"$shuffled"
    pk_sort="$cli sort --no-trash $(at $shuffled) $(at $o-pk.txt)"
    rm -f "$o"*
    eval "$pk_sort" >/dev/null
    check "[ \"\$($linux_cli check-order $o-pk.txt | tr -d '\r')\" = '正規順に並んでます。OKです。' ] && [ \$(stat -c %s $o-pk.txt) = \$(stat -c %s $shuffled) ]" "sort"
    reads=("$shuffled")
    job "sort, a tenth out of place" "$size" "$pk_sort" "cat" "cat $shuffled > $o-cat.txt" "cat" "cat $shuffled > $o-cat.txt" 2.0
    rm -f "$shuffled"
  fi

  reads=("$in")
  old=$(LC_ALL=C grep -a -o -m1 '\][A-Za-z0-9_]\{3,12\} ' "$in" | head -1 | tr -d '] ')
  sed_rename="LC_ALL=C sed 's/$old /NEWNAME /' $in > $o-sed.txt"
  pk_rename="$cli replace-hn --no-trash $(at $in) $(at $o-pk.txt) --old $old --new NEWNAME"
  rm -f "$o"*
  eval "$sed_rename"; eval "$pk_rename" >/dev/null
  check "[ \$(LC_ALL=C grep -c \"]$old \" $o-pk.txt) = 0 ] && [ \$(wc -l < $o-pk.txt) = \$(wc -l < $in) ]" "handle-name replacement"
  job "rename $old" "$size" "$pk_rename" "sed" "$sed_rename" "cat" "cat $in > $o-cat.txt" 1.5

  pk_rename_owner="$cli replace-hn --no-trash $(at $in) $(at $o-pk.txt) --old $owner --new NEWNAME"
  eval "$pk_rename_owner" >/dev/null
  check "[ \$(LC_ALL=C grep -c \"]$(sjis $owner) \" $o-pk.txt) = 0 ] && [ \$(LC_ALL=C grep -c ']NEWNAME ' $o-pk.txt) = \$(grep -c '^===== ' $in) ]" \
    "handle-name replacement of the owner"
  job "rename the owner" "$size" "$pk_rename_owner" "sed" "LC_ALL=C sed -f $work/owner.sed $in > $o-sed.txt" \
    "cat" "cat $in > $o-cat.txt" 1.5
  rm -f "$in" "$a" "$b" "$o"*
done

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
