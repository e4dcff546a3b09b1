# Sourced by the benchmark scripts after bench/prepare.sh, with `disk` set:
# the timing helpers.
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
