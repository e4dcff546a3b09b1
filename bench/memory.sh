#!/usr/bin/env bash
# Peak memory and time of every pokunari-cli job on one generated log of the
# given size, without the peer tools (whose outputs would need as much room
# again): the check that memory does not grow with the log.
#
#   bench/memory.sh 5000      a 5 GB log (and two 2.5 GB halves for the merge)
#   ROWS=sort bench/memory.sh 5000   only the jobs whose names match (a regex)
#
# Needs about three times the size free in /dev/shm.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-5000}

. bench/prepare.sh pokunari-memory
in=$work/log.txt
owner=ぽくなり
"$gen" --bytes $((size * 1000000)) --seed 1 --owner "$owner" >"$in"
# want NAME: whether the job NAME is to run (ROWS unset, or NAME matches it)
want() { [[ -z ${ROWS:-} || $1 =~ $ROWS ]]; }
if want merge; then "$gen" --bytes $((size * 500000)) --seed 2 --pair "$work/a.txt" "$work/b.txt"; fi
day=$( { tail -c +$((size * 100000)) "$in" || true; } | LC_ALL=C grep -a -m1 '^===== ' | LC_ALL=C awk '{ print $(NF - 2) }')
old=$(LC_ALL=C grep -a -o -m1 '\][A-Za-z0-9_]\{3,12\} ' "$in" | head -1 | tr -d '] ')

# On a virtual machine, memory the guest has not used for a while can be
# slow to touch again (the host hands it out anew): one copy first, so that
# the first job to write a whole log does not pay for it alone.
cat "$in" >"$work/out.txt"
rm -f "$work/out.txt"

echo "| job | size | seconds | peak RSS |"
echo "|---|---|---|---|"
# run NAME COMMAND: one timed run, its outputs removed afterwards
run() {
  want "$1" || return 0
  /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$2" >/dev/null
  read -r seconds kib <"$work/time"
  awk -v n="$1" -v s="$size" -v t="$seconds" -v k="$kib" 'BEGIN { printf "| %s | %s MB | %s | %.1f MiB |\n", n, s, t, k / 1024 }'
  rm -f "$work"/out*
}
run "count games" "$cli count $in"
run "order check" "$cli check-order $in"
run "split, 1 kind of 13" "$cli split --no-trash $in $work/out.txt --kind 3 --any-user --whole-period"
run "split, every game" "$cli split --no-trash $in $work/out.txt $(printf -- '--kind %d ' $(seq 14)) --any-user --whole-period"
run "split, period to a tenth in" "$cli split --no-trash $in $work/out.txt --kind 3 --any-user --to $day"
run "split, the owner's games" "$cli split --no-trash $in $work/out.txt $(printf -- '--kind %d ' $(seq 14)) --name $owner --whole-period"
run "split, keyword in every game" "$cli split --no-trash $in $work/out.txt $(printf -- '--kind %d ' $(seq 14)) --any-user --whole-period --contains リーチ"
run "split, keyword in a few games" "$cli split --no-trash $in $work/out.txt $(printf -- '--kind %d ' $(seq 14)) --any-user --whole-period --contains 九蓮宝燈"
run "split by count, 1000" "$cli split-count --no-trash $in $work/out.txt --per 1000"
run "split by count, 100" "$cli split-count --no-trash $in $work/out.txt --per 100"
run "merge, interleaving pair" "$cli merge --no-trash $work/a.txt $work/b.txt $work/out.txt"
run "rename $old" "$cli replace-hn --no-trash $in $work/out.txt --old $old --new NEWNAME"
run "rename the owner" "$cli replace-hn --no-trash $in $work/out.txt --old $owner --new NEWNAME"
# The sort, on a log of the same size with a tenth of its games out of
# place, made in the room the other logs leave.
rm -f "$in" "$work/a.txt" "$work/b.txt"
if want sort; then "$gen" --bytes $((size * 1000000)) --seed 3 --out-of-place 0.1 >"$work/shuffled.txt"; fi
run "sort, a tenth out of place" "$cli sort --no-trash $work/shuffled.txt $work/out.txt"
