#!/usr/bin/env bash
# Runs two builds of pokunari-cli through the same table of requests on the
# same logs and reports every difference in what they print, their exit codes
# and the files they leave: the check that a change to the core changed no
# behaviour.
#
#   scripts/compare-cli.sh OLD_CLI NEW_CLI [MB]
#
# The logs: generated ones (MB megabytes, default 20; broken-off games, a
# preamble, the owner in every game, a pair that interleaves) and small
# hostile ones (CR or LF line breaks only, no marker line, a marker line
# that is the last line, a NUL inside, a game of a megabyte, no final line
# break). Needs pokunari-loggen built in build/ (scripts/check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
old=$(realpath "${1:?usage: scripts/compare-cli.sh OLD_CLI NEW_CLI [MB]}")
new=$(realpath "${2:?usage: scripts/compare-cli.sh OLD_CLI NEW_CLI [MB]}")
mb=${3:-20}
gen=$PWD/build/bench/pokunari-loggen
work=$(mktemp -d /dev/shm/pokunari-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

logs=$work/logs
mkdir -p "$logs"
"$gen" --bytes $((mb << 20)) --seed 1 --broken 0.1 --preamble --owner ぽくなり >"$logs/big.txt"
"$gen" --pair "$logs/a.txt" "$logs/b.txt" --bytes $((mb << 19)) --seed 2
"$gen" --games 40 --seed 3 >"$logs/small.txt"
tr -d '\n' <"$logs/small.txt" >"$logs/cr.txt"
tr -d '\r' <"$logs/small.txt" >"$logs/lf.txt"
head -c -2 "$logs/small.txt" >"$logs/nobreak.txt"
grep -av '=====' "$logs/small.txt" >"$logs/nomarker.txt" || true
{ cat "$logs/small.txt"; sjis "===== 東風荘 最後の行 ====="; } >"$logs/markerlast.txt"
{ head -c 3000 "$logs/small.txt"; printf '\0'; tail -c +3001 "$logs/small.txt"; } >"$logs/nul.txt"
{ head -c 5000 "$logs/small.txt"; for _ in $(seq 20000); do printf '    * 1G1s 1d9m 2G5m 2d\r\n'; done; tail -c +5001 "$logs/small.txt"; } >"$logs/longgame.txt"
: >"$logs/empty.txt"

owner=ぽくなり
requests=()
for log in big a small cr lf nobreak nomarker markerlast nul longgame empty; do
  requests+=(
    "count $log.txt"
    "check-order $log.txt"
    "split --kind 1 --kind 3 --kind 13 --any-user --whole-period $log.txt out.txt"
    "split --kind 1 --kind 2 --kind 3 --kind 4 --kind 5 --kind 6 --kind 7 --kind 8 --kind 9 --kind 10 --kind 11 --kind 12 --kind 13 --kind 14 --name $owner --from 2001/06/14 --to 2030/01/01 --complete-only $log.txt out.txt"
    "split --kind 3 --kind 8 --any-user --from 2016/01/01 --to 2016/03/01 $log.txt out.txt"
    "split --kind 3 --kind 8 --kind 13 --any-user --whole-period --contains ロン $log.txt out.txt"
    "split --kind 3 --kind 8 --kind 13 --any-user --whole-period --lacks ツモ $log.txt out.txt"
    "split-count --per 10 $log.txt p.txt"
    "split-count --per 1000 $log.txt p.txt"
    "replace-hn --old $owner --new 新しい名前ですよ $log.txt out.txt"
    "replace-hn --old $owner --new 短 $log.txt $log.txt"
    "merge $log.txt b.txt out.txt"
    "merge a.txt $log.txt out.txt"
    "merge $log.txt $log.txt $log.txt"
  )
done

differences=0
for request in "${requests[@]}"; do
  for side in old new; do
    rm -rf "$work/$side"
    cp -rl "$logs" "$work/$side"  # pokunari never writes into a file it replaces
    cli=${!side}
    # A file replaced is removed, not put in the user's trash.
    case $request in split\ * | merge\ * | replace-hn\ *) extra=--no-trash ;; *) extra="" ;; esac
    # shellcheck disable=SC2086  # the request is a list of words
    (cd "$work/$side" && set +e && LC_ALL=C.UTF-8 "$cli" $request $extra >stdout 2>stderr </dev/null; echo $? >rc)
  done
  if ! diff -r "$work/old" "$work/new" >/dev/null; then
    differences=$((differences + 1))
    echo "DIFFERENT: $request"
    diff -r "$work/old" "$work/new" | head -5
  fi
done
echo "${#requests[@]} requests, $differences different"
[ "$differences" -eq 0 ]
