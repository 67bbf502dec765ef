#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a stripped Release build of its own (build-package: the program
# alone, no tests or benchmarks, with Debian's hardening flags) and checks it: control fields,
# contents, the desktop entry, the stripped program, the manual page, lintian (an error fails the
# script, warnings are printed), and that apt can resolve its dependencies on this Debian release.
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

build="build-package"
if [ $# -gt 0 ]; then
  # Kept for callers that still name their own build folder: that folder is not touched.
  echo "package.sh: the package is built in $build, a Release build of its own; '$1' is left as it is"
fi

# The same commit gives the same package: its time stamps are the last commit's, and Debian's
# flags map the source folder out of the program (reproducible=+fixfilepath).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

# Debian's build flags: stack protector, fortified functions, read-only relocations bound at
# start-up. Their -g and -O2 are left out: the package holds a stripped Release build.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARO_GUI=ON -DBUILD_TESTING=OFF \
  -DKELVARO_BENCH=OFF -DKELVARO_SANITIZE=OFF -DKELVARO_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > "$build/configure.log" \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target kelvaro kelvaro-docs
rm -f "$build"/kelvaro_*.deb
(cd "$build" && cpack -G DEB > cpack.log) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/kelvaro_*.deb)
echo "Package: $deb"

dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
paths=(./usr/bin/kelvaro ./usr/share/applications/kelvaro.desktop
  ./usr/share/icons/hicolor/scalable/apps/kelvaro.svg
  ./usr/share/doc/kelvaro/copyright ./usr/share/doc/kelvaro/changelog.gz
  ./usr/share/man/man1/kelvaro.1.gz)
for size in 16 22 24 32 48 64 128 256; do
  paths+=("./usr/share/icons/hicolor/${size}x${size}/apps/kelvaro.png")
done
for path in "${paths[@]}"; do
  grep -q " $path\$" <<<"$contents" || { echo "missing from the package: $path"; exit 1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
for need in libqt6widgets6 fonts-wqy-microhei; do
  grep -q "$need" <<<"$depends" || { echo "Depends lacks $need: $depends"; exit 1; }
done
# The exact Qt the program was built with: its held input reads Qt's private input records.
qt_version=$(dpkg-query -W -f='${Version}' libqt6gui6)
qt_version=${qt_version#*:}
qt_version=${qt_version%%[+~-]*}
grep -qF "qt6-base-abi (= $qt_version)" <<<"$depends" ||
  { echo "Depends does not pin qt6-base-abi (= $qt_version): $depends"; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/kelvaro.desktop"
desktop-file-validate "$desktop"
# The program's name in every locale; descriptions belong in GenericName and Comment.
if grep -E '^Name(\[[^]]*\])?=' "$desktop" | grep -v -x -E 'Name(\[[^]]*\])?=Kelvaro'; then
  echo "the desktop entry's Name above is not the program's name"
  exit 1
fi
# Each hicolor PNG is as large as its folder says.
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/kelvaro.png"
  file "$png" | grep -q ", $size x $size," || { file "$png"; exit 1; }
done
# Stripped: no symbol table, no debugging sections.
if readelf -S -W "$root/usr/bin/kelvaro" | grep -E '\.symtab|\.debug_'; then
  echo "usr/bin/kelvaro is not stripped"
  exit 1
fi
# The manual page reads without a warning from man.
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$root/usr/share/man/man1/kelvaro.1.gz" > /dev/null
# Every library the program needs is found on this system.
if ldd "$root/usr/bin/kelvaro" | grep -q "not found"; then
  ldd "$root/usr/bin/kelvaro"
  exit 1
fi

# Debian's own checks: an error fails the package; warnings and notes are printed.
echo "lintian:"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" | tee "$build/lintian.log"
echo "lintian: no errors"

# apt can install it here with what Debian offers (simulated: nothing is changed).
apt-get install --simulate -q "$(realpath "$deb")" > "$build/apt-simulate.log"
echo "Package checks passed."
