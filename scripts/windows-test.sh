#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole program for Windows, tested under Wine: cross-builds kelvaro.exe and every test
# (scripts/windows-package.sh, which also makes the zip and the installer), runs the tests
# through CTest under Wine (the window tests with Qt's offscreen platform), installs and
# uninstalls the installer silently, and drives kelvaro.exe end to end beside the demo site.
#   scripts/windows-test.sh [linux-build-dir]   the Linux build's demo site serves the end to end
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
build=${KELVARO_WINDOWS_BUILD:-build-windows}
jobs=${KELVARO_JOBS:-$(nproc)}

bash scripts/windows-package.sh

source scripts/wine.sh

# One wineserver for the whole run, started here with its output on /dev/null: started by the
# first test instead, it would hold CTest's output pipe open until it exits.
export WINEPREFIX="$PWD/$build/wineprefix"
bash scripts/wine-prefix.sh "$WINEPREFIX"
"$wineserver" -p60
trap 'WINEPREFIX="$PWD/$build/wineprefix" "$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1 </dev/null  # Wine's background services, inside this server
ctest --test-dir "$build" --output-on-failure -j "$jobs"

bash scripts/windows-install-test.sh "$build"
bash scripts/windows-e2e.sh "$build" "$linux_build"
