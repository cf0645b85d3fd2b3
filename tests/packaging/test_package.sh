#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch root and checks what
# it installs and declares.
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$build"
cpack -G DEB -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/*.deb | head -n 1)
dpkg -x "$deb" "$scratch/root"
fail=0
for f in usr/bin/tavrel usr/share/applications/tavrel.desktop \
         usr/share/icons/hicolor/scalable/apps/tavrel.svg \
         usr/share/icons/hicolor/64x64/apps/tavrel.png \
         usr/share/icons/hicolor/256x256/apps/tavrel.png; do
  if [ ! -e "$scratch/root/$f" ]; then echo "missing: $f"; fail=1; fi
done
grep -q '^Name=Tavrel$' "$scratch/root/usr/share/applications/tavrel.desktop" || { echo "desktop entry name"; fail=1; }
grep -q '^Categories=Utility;$' "$scratch/root/usr/share/applications/tavrel.desktop" || { echo "desktop category"; fail=1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libsodium libzip libicu libx11 libxtst; do
  echo "$depends" | grep -q "$lib" || { echo "dependency not declared: $lib"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = "tavrel" ] || { echo "package name"; fail=1; }
exit $fail
