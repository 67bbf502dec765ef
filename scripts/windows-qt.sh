#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Provides a static Qt 6 for 64-bit Windows (MinGW-w64), built once from Debian's own qt6-base
# source so that it matches the host Qt exactly (the cross build runs the host's moc, rcc, uic).
# The last line on stdout is the install prefix; everything else goes to stderr.
#   scripts/windows-qt.sh                      build if needed, print the prefix
#   KELVARO_QT_WINDOWS=dir scripts/windows-qt.sh   use a Qt of one's own, build nothing
#   KELVARO_JOBS=n                              parallel jobs (default 2, run under nice)
#   scripts/windows-qt.sh --source <dir>       write the Corresponding Source of that Qt into
#                                              <dir>: Debian's source package as fetched, and
#                                              qt6-base-kelvaro-*: our patches, the toolchain
#                                              file and build.sh, the exact configure and build
# Build against it with -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/Qt6/qt.toolchain.cmake.
set -euo pipefail
exec 3>&1 1>&2

source_out=""
if [ "${1:-}" = --source ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 --source <dir>" >&2; exit 2; }
  source_out=$(mkdir -p "$2" && cd "$2" && pwd)
elif [ -n "${KELVARO_QT_WINDOWS:-}" ]; then
  if [ ! -f "$KELVARO_QT_WINDOWS/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    echo "KELVARO_QT_WINDOWS=$KELVARO_QT_WINDOWS holds no lib/cmake/Qt6/qt.toolchain.cmake" >&2
    exit 1
  fi
  echo "$KELVARO_QT_WINDOWS" >&3
  exit 0
fi

cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages qt6-base-dev qt6-base-dev-tools qt6-base-private-dev cmake ninja-build \
  g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev debian-archive-keyring patch

version=$(dpkg-query -W -f='${Version}' qt6-base-dev)  # Debian version, e.g. 6.4.2+dfsg-10
upstream=${version#*:}
upstream=${upstream%%[+~-]*}
jobs=${KELVARO_JOBS:-2}

# What goes into the configuration hash: the toolchain, the configure options and the source
# fixes. The install prefix is left out of the options since it is named after the hash.
toolchain_text='# Written by scripts/windows-qt.sh. Qt'"'"'s qt.toolchain.cmake chain-loads this file, so it
# also sets up every program built against this Qt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix-threads variant: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs then need no DLL of the cross toolchain (libgcc, libstdc++, winpthread).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")'

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # Only what the program needs: Core, Gui, Widgets, Test and their platform plugins.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_pkg_config=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_androiddeployqt=OFF
  # Direct2D on: Qt builds its DirectWrite font engine only with it, and takes that engine
  # whenever it scales (150 %); its GDI engine would lay the text out with the 96-dpi font's
  # whole-pixel advances times the scale and open gaps inside words.
  -DFEATURE_direct2d=ON
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON -DFEATURE_style_windowsvista=ON
  # No build path in the program: the prefix is the program's own folder, so Qt neither carries
  # nor probes the folder it was installed into, and the names of Qt's source files in its
  # messages are relative to the work folder (@WORK@, named when configuring).
  -DFEATURE_relocatable=ON
  -DCMAKE_C_FLAGS=-ffile-prefix-map=@WORK@/= -DCMAKE_CXX_FLAGS=-ffile-prefix-map=@WORK@/=
  # The offscreen platform plugin (used under Wine) exists only with FreeType.
  -DFEATURE_freetype=ON
  # Qt's bundled copies: the MinGW sysroot has none of these, and a stray find would differ.
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_zlib=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_system_textmarkdownreader=OFF
)

# Our changes to Debian's source, as patch files: the Windows platform plugin without Wintab.
patches=(packaging/windows/qt/*.patch)
hash=$(printf '%s\n' "$version" "$toolchain_text" "${options[@]}" "$(cat "${patches[@]}")" |
  sha256sum | cut -c1-10)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kelvaro
prefix=$cache/qt-$upstream-mingw-$hash
work=$cache/work-$hash
stamp=$prefix/.kelvaro-complete

# Debian's source package through an apt configuration of our own: the system's sources stay
# as they are, and no root is needed.
downloads=$cache/downloads
dsc=$downloads/qt6-base_${version#*:}.dsc
fetch_source() {
  if [ ! -f "$dsc" ]; then
    apt_dir=$cache/apt
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$downloads"
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    cat > "$apt_dir/sources/debian-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://security.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
      -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    # As root apt would hand the download to the _apt user, who cannot write into $HOME.
    [ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
    apt-get "${apt_opts[@]}" update
    # Fetched aside and moved in .dsc last, so an interrupted download is simply redone.
    rm -rf "$downloads"/.fetch.*
    fetch=$(mktemp -d "$downloads/.fetch.XXXXXX")
    (cd "$fetch" && apt-get "${apt_opts[@]}" source --download-only "qt6-base=$version")
    find "$fetch" -maxdepth 1 -type f ! -name '*.dsc' -exec mv -f {} "$downloads/" \;
    mv -f "$fetch"/*.dsc "$downloads/"
    rm -rf "$fetch"
  fi
}

# The Corresponding Source: what was fetched, the patches, the toolchain, and the very configure
# options of the build below, as a script that rebuilds the same Qt anywhere.
if [ -n "$source_out" ]; then
  mkdir -p "$cache"
  fetch_source
  dsc_name=$(basename "$dsc")
  for f in $(sed -n '/^Files:/,/^[^ F]/s/^ [0-9a-f]\{32\} [0-9]\+ //p' "$dsc") "$dsc_name"; do
    cp -p "$downloads/$f" "$source_out/$f"
  done
  for p in "${patches[@]}"; do cp "$p" "$source_out/qt6-base-kelvaro-$(basename "$p")"; done
  printf '%s\n' "$toolchain_text" > "$source_out/qt6-base-kelvaro-mingw-w64.cmake"
  {
    cat <<EOF
#!/bin/sh
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the static Qt $upstream inside kelvaro.exe as it was built for it: Debian's source
# package $dsc_name, the patches beside this script, then the configure options below.
#   sh qt6-base-kelvaro-build.sh <install prefix> [<work folder>]
# On Debian 12, with: qt6-base-dev qt6-base-dev-tools qt6-base-private-dev cmake ninja-build
# g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev patch. Then, in Kelvaro's source,
# KELVARO_QT_WINDOWS=<install prefix> bash scripts/windows-package.sh links kelvaro.exe with it.
set -eu
here=\$(cd "\$(dirname "\$0")" && pwd)
prefix=\${1:?usage: sh qt6-base-kelvaro-build.sh <install prefix> [<work folder>]}
work=\${2:-\$here/work}
mkdir -p "\$prefix" "\$work"
# A source unpacked by an earlier run is built as it is, changes of one's own included.
if [ ! -d "\$work/src" ]; then
  dpkg-source -x "\$here/$dsc_name" "\$work/src"
EOF
    for p in "${patches[@]}"; do
      printf '  patch -d "$work/src" -p1 < "$here/qt6-base-kelvaro-%s"\n' "$(basename "$p")"
    done
    cat <<EOF
fi
# Qt's qt.toolchain.cmake chain-loads the toolchain from the prefix.
cp "\$here/qt6-base-kelvaro-mingw-w64.cmake" "\$prefix/mingw-w64.cmake"
cmake -S "\$work/src" -B "\$work/build" -G Ninja \\
  -DCMAKE_TOOLCHAIN_FILE="\$prefix/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="\$prefix" \\
EOF
    for o in "${options[@]//@WORK@/\$work}"; do printf '  "%s" \\\n' "$o"; done
    printf '\ncmake --build "$work/build"\ncmake --install "$work/build"\n'
  } > "$source_out/qt6-base-kelvaro-build.sh"
  exit 0
fi

# A second run at the same time waits for the first one's Qt rather than building over it.
mkdir -p "$cache"
exec 9>"$cache/.lock-$hash"
flock 9
if [ -f "$stamp" ]; then
  echo "$prefix" >&3
  exit 0
fi
echo "Building a static Qt $version for MinGW-w64 in $prefix (about 75 processor-minutes)"

fetch_source

mkdir -p "$work" "$prefix"
# Fixed once right after extraction: touching the sources again would make a resumed build
# recompile them.
if [ ! -f "$work/src/.kelvaro-extracted" ]; then
  rm -rf "$work/src"
  dpkg-source -x "$dsc" "$work/src"
  for p in "${patches[@]}"; do patch -d "$work/src" -p1 --quiet < "$p"; done
  touch "$work/src/.kelvaro-extracted"
fi

# The toolchain lives in the prefix: the installed qt.toolchain.cmake refers to it by path.
# Rewritten only when it differs, as a newer one makes the build configure again.
toolchain=$prefix/mingw-w64.cmake
[ "$(cat "$toolchain" 2>/dev/null)" = "$toolchain_text" ] || printf '%s\n' "$toolchain_text" > "$toolchain"

# A configure that was cut short leaves no build.ninja and is simply run again; a build that
# was cut short resumes where it stopped.
if [ ! -f "$work/build/build.ninja" ]; then
  nice -n 10 cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]//@WORK@/$work}"
fi
start=$SECONDS
nice -n 10 cmake --build "$work/build" -j "$jobs"
echo "Qt built in $(( (SECONDS - start) / 60 )) min"
nice -n 10 cmake --install "$work/build"

# The program needs these: the toolchain, QtGui's private headers, the static plugins.
for f in lib/cmake/Qt6/qt.toolchain.cmake "include/QtGui/$upstream/QtGui/qpa/qwindowsysteminterface_p.h" \
    plugins/platforms/libqwindows.a plugins/platforms/libqoffscreen.a \
    plugins/platforms/libqminimal.a plugins/styles/libqwindowsvistastyle.a lib/libQt6Test.a; do
  [ -f "$prefix/$f" ] || { echo "Missing from the install: $prefix/$f" >&2; exit 1; }
done

touch "$stamp"
rm -rf "$work"
echo "$prefix" >&3
