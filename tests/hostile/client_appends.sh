#!/usr/bin/env bash
# The mahjong client appends a game to its log while pokunari rewrites that
# log in place, by hand:
#
#   tests/hostile/client_appends.sh [ROUNDS] [FOLDER] [SECONDS]
#
# (POKUNARI_CLI names another pokunari-cli to try, e.g. an older build.)
#
# Another process appends a numbered game every SECONDS (default 0.2; the
# client itself writes one a game) to a 20 MB log in FOLDER (default
# /var/tmp, a disk folder) while `replace-hn LOG LOG` and
# `merge LOG OTHER LOG` run ROUNDS times each (default 20). A run that finds
# the log changed fails and is simply run again, as a user would. At the end
# every appended game must be in the log exactly once, and so must every
# game it started with.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-20}
folder=$(mktemp -d "${2:-/var/tmp}/pokunari-client.XXXXXX")
every=${3:-0.2}
trap 'kill "$appender" 2>/dev/null || true; rm -rf "$folder"' EXIT
cli=${POKUNARI_CLI:-build/cli/pokunari-cli}
gen=build/bench/pokunari-loggen
log=$folder/mjscore.txt
"$gen" --bytes 20000000 --seed 3 >"$log"
: >"$folder/other.txt"  # merged in: adds nothing, rewrites the log
start_games=$(grep -c '^===== ' "$log")

( n=0; while :; do n=$((n + 1)); printf '===== appended %d\r\n' "$n" >>"$log"; echo "$n" >"$folder/count"; sleep "$every"; done ) &
appender=$!

changed=0
for round in $(seq "$rounds"); do
  for job in "replace-hn $log $log --old 甲 --new 乙" "replace-hn $log $log --old 乙 --new 甲" "merge $log $folder/other.txt $log"; do
    # shellcheck disable=SC2086
    until out=$("$cli" $job 2>&1); do
      case $out in *書き換えられました*|*開いています*) changed=$((changed + 1)) ;; *) echo "failed: $out" >&2; exit 1 ;; esac
    done
  done
done
kill "$appender"; wait "$appender" 2>/dev/null || true
appended=$(cat "$folder/count")
games=$(grep -c '^===== ' "$log")
missing=$(for n in $(seq "$appended"); do grep -qx "===== appended $n"$'\r' "$log" || echo "$n"; done | wc -l)
echo "rounds: $rounds x 3 jobs; runs that found the log changed and ran again: $changed"
echo "games at the start: $start_games; appended: $appended; in the log now: $games; appended games missing: $missing"
[ "$games" -eq $((start_games + appended)) ] && [ "$missing" -eq 0 ]
