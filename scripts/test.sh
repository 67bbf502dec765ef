#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks every file's licence, builds the program and runs every test through CTest: a normal
# build, the Debian package, the whole program for Windows (its tests, installer and an
# end-to-end run under Wine), the downloads built twice for the same bytes, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer. The Linux builds are the presets
# default and asan of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${E2E_PACKAGES[@]}" reuse ${TEST_PACKAGES:-}

# Every file says its copyright and licence (REUSE).
reuse lint

# The cookie store's locale test runs under tr_TR.UTF-8, where "I" does not lower-case to "i".
if ! locale -a 2>/dev/null | grep -x 'tr_TR.utf8' >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  grep -q '^tr_TR.UTF-8' /etc/locale.gen || echo 'tr_TR.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
# The Debian package, from its own stripped Release build, checked with lintian.
bash scripts/package.sh
# The whole program cross-built for Windows (Qt for MinGW from its cache, or built once), its
# tests, its installer and an end-to-end run under Wine, beside this build's demo site.
bash scripts/windows-test.sh build
# The same commit gives the same package and the same kelvaro.exe in other folders, for another
# user, with no build path inside.
bash scripts/reproducible-test.sh

if [ "${KELVARO_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"
fi
