#!/usr/bin/env bash
# Builds the Debian package (build-package/pokunari_VERSION_ARCH.deb) and
# tests it: its file list, its dependencies, the desktop entry and the
# AppStream metainfo as shipped, and the programs run from the installed
# paths, first from the package unpacked into a throwaway root, then, when
# run as root with apt (as in CI), installed on the machine itself and
# removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DPOKUNARI_BUILD_TESTS=OFF -DPOKUNARI_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && rm -f ./*.deb && cpack >/dev/null)
deb=$(ls "$build"/pokunari_*.deb)
echo "package: $deb"

fail() { echo "package test failed: $*" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/pokunari ./usr/bin/pokunari-cli \
    ./usr/share/applications/jp.pokunari.Pokunari.desktop \
    ./usr/share/metainfo/jp.pokunari.Pokunari.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/jp.pokunari.Pokunari.svg \
    ./usr/share/icons/hicolor/48x48/apps/jp.pokunari.Pokunari.png \
    ./usr/share/icons/hicolor/256x256/apps/jp.pokunari.Pokunari.png \
    ./usr/share/man/man1/pokunari.1.gz \
    ./usr/share/man/man1/pokunari-cli.1.gz \
    ./usr/share/bash-completion/completions/pokunari-cli \
    ./usr/share/doc/pokunari/copyright; do
  grep -q " $path\$" <<<"$contents" || fail "missing $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for lib in libqt6widgets6 libc6 libstdc++6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/jp.pokunari.Pokunari.desktop" || fail "desktop entry"
grep -q "^License: MIT" "$root/usr/share/doc/pokunari/copyright" || fail "copyright"
appstreamcli validate --no-net "$root/usr/share/metainfo/jp.pokunari.Pokunari.metainfo.xml" >/dev/null || fail "metainfo"
version=$(sed -n 's/^project(pokunari VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$("$root/usr/bin/pokunari-cli" --version)" = "$version" ] || fail "--version"
"$root/usr/bin/pokunari-cli" --help >/dev/null || fail "--help"
# The window's --help and --version need no display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/pokunari" --version)" = "$version" ] ||
  fail "pokunari --version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/pokunari" --help | grep -q "^Usage: pokunari" ||
  fail "pokunari --help"

# The window starts and keeps running (timeout ends it: status 124).
window_runs() {
  local status=0
  HOME=$root/home QT_QPA_PLATFORM=offscreen timeout 5 "$1" >/dev/null 2>&1 || status=$?
  [ "$status" = 124 ]
}
window_runs "$root/usr/bin/pokunari" || fail "the window did not start from the unpacked package"
echo "unpacked package: pokunari-cli and the window run"

# On an X display the window's class is the desktop entry's StartupWMClass,
# so docks group the window with its launcher, and it carries its icon.
if command -v xvfb-run >/dev/null && command -v xprop >/dev/null && command -v xwininfo >/dev/null; then
  wanted=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/jp.pokunari.Pokunari.desktop")
  seen=$(HOME=$root/home timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" -platform xcb >/dev/null 2>&1 & pid=$!
    for _ in $(seq 80); do
      sleep 0.25
      id=$(xwininfo -root -tree | grep "もりのおと" | awk "{print \$1}" | head -1)
      [ -n "$id" ] && break
    done
    [ -n "$id" ] && sleep 0.5 && xprop -id "$id" WM_CLASS _NET_WM_ICON | grep -a -e WM_CLASS -e "Icon ("
    kill "$pid"' window-class "$root/usr/bin/pokunari" 2>/dev/null || true)
  grep -q "^WM_CLASS(STRING) = \"[^\"]*\", \"$wanted\"\$" <<<"$seen" ||
    fail "the window's class is not StartupWMClass=$wanted: $seen"
  grep -q "Icon (48 x 48)" <<<"$seen" || fail "the window has no icon"
  echo "window class: $wanted, as the desktop entry says; icon shown"
fi

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null && ! dpkg -s pokunari >/dev/null 2>&1; then
  apt-get install -y -qq "./$deb" >/dev/null 2>&1 || fail "apt-get install"
  status=0
  {
    [ "$(/usr/bin/pokunari-cli --version)" = "$version" ] &&
      /usr/bin/pokunari-cli --help >/dev/null &&
      man -w pokunari-cli >/dev/null &&
      man -w pokunari >/dev/null &&
      window_runs /usr/bin/pokunari
  } || status=1
  apt-get remove -y -qq pokunari >/dev/null 2>&1 || true
  [ "$status" = 0 ] || fail "the installed package"
  echo "installed package: pokunari-cli, its manual and the window work; removed again"
fi
echo "package test passed"
