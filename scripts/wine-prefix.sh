#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a Wine prefix fit for the Qt program, once; a later call with the same density returns
# at once.
#   bash scripts/wine-prefix.sh DIR [DPI]     DPI: 96 (default, or $KELVARO_WINE_DPI), 144, ...
# Silent on success; on failure it prints what Wine said and exits non-zero.
# What it sets up:
#  - wineboot -i without the Mono and Gecko installers (nothing of theirs is needed, and they
#    would be fetched from outside);
#  - Tahoma and Marlett in the prefix's Fonts: Wine draws its title bars and their buttons with
#    them;
#  - WenQuanYi Micro Hei linked behind the dialog fonts, so Chinese draws in what Wine draws
#    itself (captions, message boxes); the bold caption font is looked up by its full name,
#    "Tahoma Bold", so it needs a link of its own; Qt finds the font in the same Fonts folder;
#  - ClearType font smoothing, Windows' own default: with Wine's greyscale default, Qt's text
#    drawn at a scale (144 dpi) loses strokes of Latin glyphs (h reads n, K reads <);
#  - the screen density (LogPixels), which Windows programs, Qt among them, scale by.
set -euo pipefail

[ $# -ge 1 ] && [ $# -le 2 ] && [ -n "$1" ] || { echo "usage: wine-prefix.sh DIR [DPI]" >&2; exit 2; }
prefix=$1
dpi=${2:-${KELVARO_WINE_DPI:-96}}
[[ "$dpi" =~ ^[0-9]+$ ]] && [ "$dpi" -ge 48 ] && [ "$dpi" -le 480 ] || { echo "wine-prefix.sh: bad DPI '$dpi'" >&2; exit 2; }

source "$(dirname "$0")/wine.sh"

fonts_wine=/usr/share/wine/fonts
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
for f in "$fonts_wine/tahoma.ttf" "$fonts_wine/tahomabd.ttf" "$fonts_wine/marlett.ttf"; do
  [ -f "$f" ] || { echo "wine-prefix.sh: $f missing (Debian package fonts-wine)" >&2; exit 1; }
done
[ -f "$cjk" ] || { echo "wine-prefix.sh: $cjk missing (Debian package fonts-wqy-microhei)" >&2; exit 1; }

# What this call wants of the prefix; the stamp records what was last made.
version=3
want="kelvaro-wine-prefix $version dpi=$dpi"
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
stamp="$prefix/.kelvaro-prefix"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$prefix/system.reg" ] && exit 0

# Two callers on one prefix take turns; the second finds it made.
exec 9>"$prefix/.kelvaro-prefix.lock"
flock -w 300 9 || { echo "wine-prefix.sh: $prefix is locked by another call for 300 s" >&2; exit 1; }
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$prefix/system.reg" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY  # nothing here needs a window; without a display Wine opens none
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  local rc=0
  timeout 240 "$@" >>"$log" 2>&1 </dev/null || rc=$?
  if [ $rc -ne 0 ]; then
    echo "wine-prefix.sh: failed (exit $rc$([ $rc -eq 124 ] && echo ', timed out after 240 s')): $*" >&2
    cat "$log" >&2
    "$wineserver" -k >/dev/null 2>&1 || true
    exit 1
  fi
}

old=$(cat "$stamp" 2>/dev/null || true)
if [ ! -f "$prefix/system.reg" ] || [ "${old%% dpi=*}" != "kelvaro-wine-prefix $version" ]; then
  run "$wine" wineboot -i
  fonts="$prefix/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp -f "$fonts_wine/tahoma.ttf" "$fonts_wine/tahomabd.ttf" "$fonts_wine/marlett.ttf" "$fonts/"
  ln -sf "$cjk" "$fonts/wqy-microhei.ttc"
  link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  for face in "Tahoma" "Tahoma Bold" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
    run "$wine" reg add "$link" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f
  done
  # ClearType, as Windows has it out of the box (Wine's own default is greyscale smoothing).
  run "$wine" reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2 /f
  run "$wine" reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f
fi

# Both places Wine reads the density from: the user's first, the machine's as the fallback.
run "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
run "$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f

# The registry reaches its files when the server ends.
run "$wineserver" -w
echo "$want" >"$stamp"
