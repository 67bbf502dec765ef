# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run Windows programs: sets wine to Wine's 64-bit loader and
# wineserver to the server of the same Wine, or ends the script saying what to install.
# Debian keeps the 64-bit loader off PATH, in /usr/lib/wine.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
wineserver="$(dirname "$(readlink -f "${wine:-.}")")/wineserver"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
  echo "$(basename "$0"): no wine64/wineserver (Debian packages wine64, wine)" >&2
  exit 1
fi
