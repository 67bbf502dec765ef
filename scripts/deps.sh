# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the other scripts: installs Debian packages that are missing, once.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# What building the program and its tests needs.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev libgl-dev libgtest-dev libgmock-dev
  libbenchmark-dev libpsl-dev locales)

# Builds the given fuzz targets in the fuzz preset's folder, FUZZ_BUILD: clang, every part of
# the program instrumented, AddressSanitizer and UndefinedBehaviorSanitizer.
FUZZ_BUILD=build-fuzz
build_fuzzers() {
  ensure_packages "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j2 --target "$@"
}

# What the end-to-end test of the window needs (tests/e2e): an X server, X input, the
# accessibility bus and its Python client, screenshots, a font with Chinese glyphs, and xprop
# and xwininfo (x11-utils) to read the window's icon.
E2E_PACKAGES=(xvfb xdotool dbus at-spi2-core python3-pyatspi imagemagick fonts-wqy-microhei x11-utils)

# What scripts/package.sh needs beside the build: Debian's build flags (dpkg-dev),
# desktop-file-validate, lintian, man to check the manual page, and file for the icons' sizes.
PACKAGE_PACKAGES=(dpkg-dev desktop-file-utils lintian man-db file)

# What scripts/bench.sh needs beside the build: the floors it measures against (nginx serving
# the pages, curl fetching them) and hyperfine for a cross-check of the fetch times.
BENCH_PACKAGES=(nginx-light curl hyperfine)
