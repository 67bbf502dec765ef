#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it: control fields, contents, the
# desktop entry, and that apt can resolve its dependencies on this Debian release.
# Usage: scripts/package.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" dpkg-dev desktop-file-utils

build=${1:-build}
cmake --build "$build" --target kelvaro
(cd "$build" && cpack -G DEB > cpack.log)
deb=$(ls -t "$build"/kelvaro_*.deb | head -n1)
echo "Package: $deb"

dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/kelvaro ./usr/share/applications/kelvaro.desktop ./usr/share/icons/hicolor/scalable/apps/kelvaro.svg; do
  grep -q " $path\$" <<<"$contents" || { echo "missing from the package: $path"; exit 1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
for need in libqt6widgets6 fonts-wqy-microhei; do
  grep -q "$need" <<<"$depends" || { echo "Depends lacks $need: $depends"; exit 1; }
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/kelvaro.desktop"
# Every library the program needs is found on this system.
if ldd "$root/usr/bin/kelvaro" | grep -q "not found"; then
  ldd "$root/usr/bin/kelvaro"
  exit 1
fi
# apt can install it here with what Debian offers (simulated: nothing is changed).
apt-get install --simulate -q "$(realpath "$deb")" > "$build/apt-simulate.log"
echo "Package checks passed."
