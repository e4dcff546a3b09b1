# Sourced from the repository root by the scripts that run pokunari-cli on
# generated logs:
#
#   . bench/prepare.sh NAME
#
# installs what is missing, builds pokunari-cli and the log generator, and
# sets `cli` and `gen` to them and `work` to an empty folder
# /dev/shm/NAME-PID (tmpfs, so that the disk does not blur the figures; the
# process id keeps two runs at once apart), removed when the script ends.
# `sjis TEXT` prints a UTF-8 text as CP932 bytes.
scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOKUNARI_BUILD_TESTS=OFF -DPOKUNARI_BUILD_WINDOW=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target pokunari-cli pokunari-loggen >/dev/null
cli=$PWD/build-bench/cli/pokunari-cli
gen=$PWD/build-bench/bench/pokunari-loggen
work=/dev/shm/$1-$$
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
