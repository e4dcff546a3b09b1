# Sourced by the benchmark scripts for runs under Wine: the prefix
# scripts/windows.sh makes (POKUNARI_WINEPREFIX, made here when missing),
# with one wineserver kept running (wineserver -p) so that no run pays for
# starting it. Needs `root`, the repository root.
export WINEPREFIX=${POKUNARI_WINEPREFIX:-$root/build-windows/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
# A server left running (by the tests, say) might end in the middle.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
