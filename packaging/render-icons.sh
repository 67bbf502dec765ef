#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the icon once from packaging/kelvaro.svg into the PNGs and the Windows .ico that are
# committed in app/resources/: the program carries them as its built-in icon (Qt resource), the
# package installs the PNGs into the hicolor theme, kelvaro.exe carries the .ico. Run it again
# after a change to the SVG and commit what it writes. The build itself never renders SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages librsvg2-bin imagemagick

svg=packaging/kelvaro.svg
out=app/resources
sizes=(16 22 24 32 48 64 128 256)
for n in "${sizes[@]}"; do
  rsvg-convert --width "$n" --height "$n" --format png "$svg" --output "$out/kelvaro-$n.png"
done
# The sizes Windows asks for in title bars, the task bar and Explorer; 256 is kept as PNG inside.
/usr/bin/convert "$out"/kelvaro-{16,24,32,48,64,256}.png "$out/kelvaro.ico"
identify "$out"/kelvaro-*.png "$out/kelvaro.ico"
