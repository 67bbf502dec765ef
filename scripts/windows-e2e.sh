#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's end-to-end test: kelvaro.exe under Wine in an X server of its own, beside
# the Linux build's demo site, at 96 and at 144 dpi (tests/e2e/run_wine_e2e.py).
#   scripts/windows-e2e.sh [build-windows-dir] [linux-build-dir]     defaults: build-windows, build
# Screenshots and logs in <build-windows-dir>/e2e-wine/<dpi>dpi. One Wine prefix serves both
# densities (scripts/wine-prefix.sh sets it for each walk) and is kept in
# <build-windows-dir>/e2e-wine/prefix for the next run. Needs no display and no input; exits
# non-zero when a walk fails, with everything it started stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages wine64 wine fonts-wine fonts-wqy-microhei xvfb xdotool imagemagick util-linux

bwin=${1:-build-windows}
blin=${2:-build}
exe="$bwin/kelvaro.exe"
site="$blin/tools/demo-site/kelvaro-demo-site"
[ -f "$exe" ] || { echo "windows-e2e: no $exe (scripts/windows-package.sh builds it)" >&2; exit 1; }
[ -x "$site" ] || { echo "windows-e2e: no $site (build the Linux tree first)" >&2; exit 1; }
out="$bwin/e2e-wine"
mkdir -p "$out"

# The system's Python: the walk needs nothing beyond its standard library.
python=$(command -v python3)
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

status=0
for dpi in 96 144; do
  # The walk bounds itself (--timeout); timeout(1) is the backstop for a walk that cannot
  # even stop, and its clean-up still runs on the TERM it sends first.
  if ! timeout -k 30 330 "$python" tests/e2e/run_wine_e2e.py --exe "$exe" --demo-site "$site" \
      --prefix "$out/prefix" --dpi "$dpi" --out "$out/${dpi}dpi" --timeout 240; then
    echo "windows-e2e: the walk at $dpi dpi failed (see $out/${dpi}dpi)" >&2
    status=1
  fi
done
exit $status
