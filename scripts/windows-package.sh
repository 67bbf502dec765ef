#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the whole program for 64-bit Windows against the static Qt of
# scripts/windows-qt.sh: build-windows/kelvaro.exe, one file that needs no DLL, with the window
# tests beside it for CTest under Wine. Then the download and the installer:
# build-windows/kelvaro-<version>-windows-x64.zip and build-windows/kelvaro-<version>-setup.exe.
#   scripts/windows-package.sh              build, package
#   KELVARO_QT_WINDOWS=dir ...              another Qt for MinGW (see scripts/windows-qt.sh)
#   KELVARO_WINDOWS_TESTS=OFF ...           the program alone, without its tests
# The same commit gives the same bytes: the time stamps are the last commit's, and no path of
# the build machine goes into the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 googletest \
  publicsuffix nsis zip
qt=$(bash scripts/windows-qt.sh | tail -n 1)

build=${KELVARO_WINDOWS_BUILD:-build-windows}
jobs=${KELVARO_JOBS:-$(nproc)}
source scripts/wine.sh

# Wine in a prefix of the build's own, quiet, without the Mono and Gecko installers; Qt's own
# variables reach the program only with Wine's WINE prefix, and Qt logs to stderr, not to the
# debugger channel.
emulator="env;WINEPREFIX=$PWD/$build/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;WINEQT_FORCE_STDERR_LOGGING=1;$wine"
tests=${KELVARO_WINDOWS_TESTS:-ON}
# The linker writes SOURCE_DATE_EPOCH as the file's and its export table's time stamp.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKELVARO_BENCH=OFF -DKELVARO_FUZZ=OFF -DBUILD_TESTING="$tests" \
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD/=" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator"
if [ "$tests" = ON ]; then
  cmake --build "$build" -j "$jobs"
else
  cmake --build "$build" -j "$jobs" --target kelvaro
fi
x86_64-w64-mingw32-strip "$build/kelvaro.exe"
echo "$build/kelvaro.exe: $(stat -c %s "$build/kelvaro.exe") bytes"

bash packaging/windows/package.sh "$build"
