#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs a built <build-dir>/kelvaro.exe for Windows users:
#   <build-dir>/kelvaro-<version>-windows-x64.zip   the program with its read-me and licences
#   <build-dir>/kelvaro-<version>-setup.exe         the same files as an NSIS installer
# Run from anywhere: bash packaging/windows/package.sh <build-dir>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <build-dir>" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$build/kelvaro.exe
[ -f "$exe" ] || { echo "No $exe: build it first (scripts/windows-package.sh)" >&2; exit 1; }
strip=x86_64-w64-mingw32-strip
for tool in zip makensis "$strip"; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install zip nsis binutils-mingw-w64-x86-64)" >&2; exit 1; }
done

version=$(sed -n 's/^project(kelvaro VERSION \([0-9]\+\.[0-9]\+\.[0-9]\+\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "No project(kelvaro VERSION x.y.z) in $root/CMakeLists.txt" >&2; exit 1; }
# The Qt in the program is the one scripts/windows-qt.sh built from this Debian source.
qt_debian=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
qt_debian=${qt_debian#*:}
[ -n "$qt_debian" ] || { echo "qt6-base-dev is not installed (scripts/windows-qt.sh needs it too)" >&2; exit 1; }
qt_version=${qt_debian%%[+~-]*}
nsis_debian=$(dpkg-query -W -f='${Version}' nsis)
copyright=$(sed -n '/^Files: \*$/,/^$/s/^Copyright: *//p' "$root/packaging/copyright" | head -n 1)
# The public suffix list compiled into the program's cookie store (see net/CMakeLists.txt).
suffix_list=$(sed -n 's/^KELVARO_PUBLIC_SUFFIX_LIST:FILEPATH=//p' "$build/CMakeCache.txt")
[ -f "$suffix_list" ] || { echo "No public suffix list named in $build/CMakeCache.txt" >&2; exit 1; }

stage=$build/package-windows
rm -rf "$stage"
mkdir -p "$stage"

# Text for Notepad: CRLF line ends, and a UTF-8 byte order mark on anything not plain ASCII
# (Notepad before Windows 10 1903 takes BOM-less text for the local code page).
put_text() {  # put_text <name> < text
  local out=$stage/$1
  sed 's/\r*$/\r/' > "$out.tmp"
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$out.tmp"; then
    { printf '\357\273\277'; cat "$out.tmp"; } > "$out"
    rm "$out.tmp"
  else
    mv "$out.tmp" "$out"
  fi
}
fill() {
  sed -e "s|@VERSION@|$version|g" -e "s|@QT_VERSION@|$qt_version|g" \
    -e "s|@QT_DEBIAN_VERSION@|$qt_debian|g" -e "s|@QT_ORIG_VERSION@|${qt_debian%-*}|g" \
    -e "s|@NSIS_DEBIAN_VERSION@|$nsis_debian|g" "$1"
}

# Fixed times and modes, so that the same commit packs to the same bytes.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/CMakeLists.txt")}

# Stripped once more, whatever the build left: no debug data in the package, and strip sets the
# PE time stamp from SOURCE_DATE_EPOCH instead of the clock.
SOURCE_DATE_EPOCH=$epoch "$strip" -o "$stage/kelvaro.exe" "$exe"
fill "$here/README-windows.txt" | put_text README.txt
fill "$here/Qt-LGPL-NOTICE.txt" | put_text Qt-LGPL-NOTICE.txt
# The project's own licence: its copyright line and the notice of the GPL-3+ paragraph of
# packaging/copyright, without the part about where Debian keeps the text.
awk -v copy="$copyright" '
  BEGIN { printf "Kelvaro\nCopyright %s\n\n", copy }
  /^License: GPL-3\+$/ && blank { inside = 1; next }  # the stand-alone paragraph, with the text
  { blank = ($0 == "") }
  inside && !/^ / { exit }
  inside && /^ On Debian systems/ { exit }
  inside { line = substr($0, 2); if (line == ".") line = ""; out = out line "\n" }
  END { sub(/\n+$/, "\n", out); printf "%s\nThe text of the licence is in GPL-3.0.txt.\n", out }' \
  "$root/packaging/copyright" | put_text LICENSE.txt
put_text LGPL-3.0.txt < /usr/share/common-licenses/LGPL-3
put_text GPL-3.0.txt < /usr/share/common-licenses/GPL-3
# Debian's record of the authors and licences in the exact sources of Qt and MinGW-w64 used.
put_text Qt-copyright.txt < /usr/share/doc/libqt6core6/copyright
put_text MinGW-w64-copyright.txt < /usr/share/doc/mingw-w64-x86-64-dev/copyright
# The list's own form and its licence, as the MPL asks of a program that carries it.
cp "$suffix_list" "$stage/public_suffix_list.dat"
put_text MPL-2.0.txt < /usr/share/common-licenses/MPL-2.0
# The installer is NSIS's code with its LZMA decoder: their authors and licences.
put_text NSIS-copyright.txt < /usr/share/doc/nsis/copyright

chmod 644 "$stage"/*
chmod 755 "$stage/kelvaro.exe"
touch -d "@$epoch" "$stage"/*

zip_file=$build/kelvaro-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$stage" && LC_ALL=C ls | TZ=UTC zip -X -D -q -9 "$zip_file" -@)

setup=$build/kelvaro-$version-setup.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
  -DICON="$root/app/resources/kelvaro.ico" -DOUTFILE="$setup" -DCOPYRIGHT="Copyright $copyright" \
  -DQT_DEBIAN_VERSION="$qt_debian" \
  "$here/kelvaro.nsi"

echo "$zip_file: $(stat -c %s "$zip_file") bytes"
echo "$setup: $(stat -c %s "$setup") bytes"
