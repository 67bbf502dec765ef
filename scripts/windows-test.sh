#!/usr/bin/env bash
# Cross-builds the Qt-free core (text, net, scan, the loopback server and demo site) for
# 64-bit Windows with MinGW-w64 and runs its tests under Wine through CTest.
#   scripts/windows-test.sh            build in build-win, run every core test
#   KELVARO_WIN_BUILD=dir scripts/windows-test.sh   another build folder
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 googletest publicsuffix

build=${KELVARO_WIN_BUILD:-build-win}
jobs=${KELVARO_JOBS:-2}
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64  # Debian keeps the 64-bit loader off PATH
[ -x "$wine" ] || wine=$(command -v wine)

# Wine in a prefix of the build's own, quiet, without the Mono and Gecko installers (the
# toolchain file gives CTest the same settings, so ctest can be run by hand too).
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# The toolchain file counts only when the build folder is first configured.
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DKELVARO_GUI=OFF -DKELVARO_BENCH=OFF -DKELVARO_FUZZ=OFF
cmake --build "$build" -j "$jobs"

# One wineserver with Wine's background services for the whole run, started here with
# their output on /dev/null: started by the first test instead, they would hold CTest's
# output pipe open until the server exits, and every test-listing step would wait for it.
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver)
mkdir -p "$WINEPREFIX"
"$server" -p60
trap '"$server" -k 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1 </dev/null

ctest --test-dir "$build" --output-on-failure -j "$jobs"
