# The jobs bench/run.sh and bench/compare.sh time, sourced from the
# repository root after the caller has set:
#
#   cli, linux_cli  the pokunari-cli command under test, and one on Linux
#   gen, work       the log generator, an empty tmpfs folder (bench/prepare.sh)
#   disk            an empty folder on a disk file system
#   sizes           the log sizes in MB
#   at PATH         a file's path as the pokunari under test names it
#   want NAME       whether the job NAME is to run
#   check CMD WHAT  stops with "check failed: WHAT" unless CMD succeeds
#   job NAME SIZE POKUNARI PEER_NAME PEER REF_NAME REF TARGET [WINE_TARGET]
#                   times one job (`reads` holds the files POKUNARI reads)
#
# For each size it generates the logs, checks each pokunari command's result
# against its peer's (with `cli`), then calls `job`. Every pokunari command
# starts with "$cli ".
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
