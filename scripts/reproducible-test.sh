#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the downloads are reproducible: the last commit, cloned into two folders of
# different names and built there by two "users" with different home and cache folders, gives
# the same .deb, kelvaro.exe, zip and installer, byte for byte, and none of them holds a path
# of either build. The Windows Qt comes from this user's cache (scripts/windows-qt.sh), copied
# into each cache, so its folder differs too.
# Usage: scripts/reproducible-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages git binutils-mingw-w64-x86-64 dpkg-dev
qt=$(bash scripts/windows-qt.sh | tail -n 1)

work=$(mktemp -d /tmp/kelvaro-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "reproducible-test: $*" >&2; exit 1; }

build_in() {  # build_in <name>: clone, then build as a user whose home and cache are <name>'s
  local root=$work/$1
  mkdir -p "$root/home" "$root/cache/kelvaro"
  git clone -q --no-local "$PWD" "$root/src-$1"
  cp -a "$qt" "$root/cache/kelvaro/"
  (
    cd "$root/src-$1"
    export HOME=$root/home XDG_CACHE_HOME=$root/cache KELVARO_JOBS=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
    bash scripts/package.sh > "$root/package.log" 2>&1 || { tail -n 40 "$root/package.log"; exit 1; }
    KELVARO_WINDOWS_TESTS=OFF bash scripts/windows-package.sh > "$root/windows.log" 2>&1 ||
      { tail -n 40 "$root/windows.log"; exit 1; }
  )
}
build_in one & one=$!
build_in another & another=$!
wait "$one" || fail "the first build failed"
wait "$another" || fail "the second build failed"

version=$(sed -n 's/^project(kelvaro VERSION \([0-9]\+\.[0-9]\+\.[0-9]\+\).*/\1/p' CMakeLists.txt)
downloads=("build-package/kelvaro_${version}_amd64.deb" build-windows/kelvaro.exe
  "build-windows/kelvaro-$version-windows-x64.zip" "build-windows/kelvaro-$version-setup.exe")
for f in "${downloads[@]}"; do
  a=$work/one/src-one/$f
  b=$work/another/src-another/$f
  if ! cmp -s "$a" "$b"; then
    cmp "$a" "$b" | head -n 3 >&2 || true
    case $f in *.exe) diff <(x86_64-w64-mingw32-objdump -x "$a") <(x86_64-w64-mingw32-objdump -x "$b") | head -n 20 >&2 || true ;; esac
    fail "$f differs between the two builds"
  fi
  echo "same bytes: $f ($(sha256sum < "$a" | cut -c1-16))"
done

# No path of either build inside: neither clone, home or cache folder, in the program itself
# or in any file of the package (the exe is searched as it is, the .deb unpacked).
unpacked=$work/deb
dpkg-deb -x "$work/one/src-one/${downloads[0]}" "$unpacked"
for name in one another; do
  for path in "$work/$name" "/src-$name"; do
    if grep -rlaF "$path" "$unpacked" "$work/$name/src-$name/build-windows/kelvaro.exe"; then
      fail "the downloads above hold the build path $path"
    fi
  done
done
echo "no build path in the package or in kelvaro.exe"
