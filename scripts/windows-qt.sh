#!/usr/bin/env bash
# Provides a static Qt 6 for 64-bit Windows (MinGW-w64), built once from Debian's own qt6-base
# source so that it matches the host Qt exactly (the cross build runs the host's moc, rcc, uic).
# The last line on stdout is the install prefix; everything else goes to stderr.
#   scripts/windows-qt.sh                      build if needed, print the prefix
#   KELVARO_QT_WINDOWS=dir scripts/windows-qt.sh   use a Qt of one's own, build nothing
#   KELVARO_JOBS=n                              parallel jobs (default 2, run under nice)
# Build against it with -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/Qt6/qt.toolchain.cmake.
set -euo pipefail
exec 3>&1 1>&2

if [ -n "${KELVARO_QT_WINDOWS:-}" ]; then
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
  g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev debian-archive-keyring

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
  -DFEATURE_direct2d=OFF -DFEATURE_androiddeployqt=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON -DFEATURE_style_windowsvista=ON
  # The offscreen platform plugin (used under Wine) exists only with FreeType.
  -DFEATURE_freetype=ON
  # Qt's bundled copies: the MinGW sysroot has none of these, and a stray find would differ.
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_zlib=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_system_textmarkdownreader=OFF
)

# Source fixes, safe to apply twice, on the extracted copy only.
fix_source() {
  local win=src/plugins/platforms/windows
  # Debian's source leaves out src/3rdparty/wintab (licence), so the Wintab tablet support
  # cannot compile; drop it when the header is missing. Pen input through WM_POINTER stays.
  sed -i 's|^\(qt_internal_extend_target(QWindowsIntegrationPlugin CONDITION QT_FEATURE_tabletevent\)$|\1 AND EXISTS "${QtBase_SOURCE_DIR}/src/3rdparty/wintab/wintab.h"|' \
    "$win/CMakeLists.txt"
  sed -i 's|^#if QT_CONFIG(tabletevent)$|#if QT_CONFIG(tabletevent) \&\& __has_include(<wintab.h>)|' \
    "$win/qwindowscontext.cpp"
  sed -i '/^#  include "qwindowstabletsupport.h"$/d' "$win/qwindowspointerhandler.cpp"  # unused there
  # The DirectWrite font database is built only with direct2d; the plugin must not refer to
  # it without (Qt 6.4 does, and the link fails).
  sed -i 's|^#if QT_CONFIG(directwrite3)$|#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)|' \
    "$win/qwindowsintegration.cpp"
}

hash=$(printf '%s\n' "$version" "$toolchain_text" "${options[@]}" "$(declare -f fix_source)" |
  sha256sum | cut -c1-10)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kelvaro
prefix=$cache/qt-$upstream-mingw-$hash
work=$cache/work-$hash
stamp=$prefix/.kelvaro-complete

# A second run at the same time waits for the first one's Qt rather than building over it.
mkdir -p "$cache"
exec 9>"$cache/.lock-$hash"
flock 9
if [ -f "$stamp" ]; then
  echo "$prefix" >&3
  exit 0
fi
echo "Building a static Qt $version for MinGW-w64 in $prefix (about 75 processor-minutes)"

# Debian's source package through an apt configuration of our own: the system's sources stay
# as they are, and no root is needed.
downloads=$cache/downloads
dsc=$downloads/qt6-base_${version#*:}.dsc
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

mkdir -p "$work" "$prefix"
# Fixed once right after extraction: touching the sources again would make a resumed build
# recompile them.
if [ ! -f "$work/src/.kelvaro-extracted" ]; then
  rm -rf "$work/src"
  dpkg-source -x "$dsc" "$work/src"
  (cd "$work/src" && fix_source)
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
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}"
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
