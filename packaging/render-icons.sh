#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the icon once from packaging/kelvaro.svg into the PNGs and the Windows .ico that are
# committed in app/resources/: the program carries them as its built-in icon (Qt resource), the
# package installs the PNGs into the hicolor theme, kelvaro.exe carries the .ico. Also the
# picture beside the Windows installer's welcome and finish pages, packaging/windows/wizard.bmp.
# Run it again after a change to the SVG and commit what it writes. The build itself never
# renders SVG.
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

# The installer's picture, 164x314 as NSIS's wizard pages want it: the coupon in white, its marks
# in the icon's blue, on a band of that blue darkening downwards. A plain 24-bit BMP (BMP3, no
# colour-space header), which every Windows draws.
wizard=packaging/windows/wizard.bmp
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed -e 's/fill="#2a6f97"/fill="#ffffff"/' -e 's/stroke="#ffffff"/stroke="#2a6f97"/g' "$svg" > "$tmp/white.svg"
rsvg-convert --width 120 --height 120 --format png "$tmp/white.svg" --output "$tmp/white.png"
/usr/bin/convert -size 164x314 gradient:'#3580ab-#1b4a66' "$tmp/white.png" -gravity north \
  -geometry +0+70 -composite -type TrueColor "BMP3:$wizard"
identify "$out"/kelvaro-*.png "$out/kelvaro.ico" "$wizard"
