#!/usr/bin/env bash
# Huge and hostile logs through every pokunari-cli subcommand, by hand (it
# writes several GB to /dev/shm and takes minutes):
#
#   tests/hostile/run.sh
#
# For each log and subcommand it prints the exit status, the first line the
# command printed (its message or failure) and the peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/prepare.sh pokunari-hostile

make_log() {
  local name=$1 f=$work/$1.txt
  case $name in
    log-1GB) "$gen" --bytes 1000000000 --seed 9 >"$f" ;;
    line-200MB) head -c 200000000 /dev/zero | tr '\0' 'x' >"$f" ;;
    empty-lines-10M) head -c 10000000 /dev/zero | tr '\0' '\n' >"$f" ;;
    binary-noise) head -c 100000000 /dev/urandom >"$f" ;;
    nul-first) { printf '\0'; "$gen" --games 100; } >"$f" ;;
    all-marker-lines) seq 1 5000000 | sed 's/^/===== /' >"$f" ;;
    header-10000) { sjis '===== 東風戦：ランキング卓 '; head -c 10000 /dev/zero | tr '\0' 'h'; sjis ' 開始 2016/01/02 10:00 ====='; printf '\r\n  [1]%s R1\r\n' "$(head -c 200 /dev/zero | tr '\0' 'N')"; "$gen" --games 100; } >"$f" ;;
  esac
}

run() {
  local name=$1; shift
  local out
  out=$( { /usr/bin/time -f 'RSS %M' "$cli" "$@" 2>&1 || echo "exit $?"; } | tail -n 4 | tr '\n' ' ')
  local rss
  rss=$(printf '%s' "$out" | sed -n 's/.*RSS \([0-9]*\).*/\1/p')
  local status
  status=$(printf '%s' "$out" | sed -n 's/.*exit \([0-9]*\).*/\1/p')
  local said
  said=$(printf '%s' "$out" | sed 's/RSS [0-9]*//; s/exit [0-9]*//' | cut -c1-70)
  printf '| %s | %s | %s | %s | %s MiB |\n' "$name" "$1" "${status:-0}" "$said" "$(awk -v r="${rss:-0}" 'BEGIN { printf "%.1f", r / 1024 }')"
}

echo "| log | subcommand | exit | said | peak RSS |"
echo "|---|---|---|---|---|"
for name in log-1GB line-200MB empty-lines-10M binary-noise nul-first all-marker-lines header-10000; do
  make_log "$name"
  f=$work/$name.txt
  run "$name ($(du -h "$f" | cut -f1))" count "$f"
  run "$name" check-order "$f"
  run "$name" split "$f" "$work/out.txt" $(printf -- '--kind %d ' $(seq 14)) --any-user --whole-period
  run "$name" split-count "$f" "$work/piece.txt" --per 1000
  run "$name" merge "$f" "$f" "$work/out.txt"
  run "$name" replace-hn "$f" "$work/out.txt" --old NNNN --new MMMMMMMMMMMMMMMMMMMM
  rm -f "$work"/*
done
