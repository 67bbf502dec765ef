#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Every download of a release, in build-release/, to be published together:
#   kelvaro_<version>_amd64.deb             the Debian package (scripts/package.sh)
#   kelvaro-<version>-windows-x64.zip       kelvaro.exe with its read-me and licences
#   kelvaro-<version>-setup.exe             the same as an installer
#   kelvaro-<version>-source.tar.gz         the project's source at this commit
#   qt6-base_* and qt6-base-kelvaro-*       the Corresponding Source of the Qt inside kelvaro.exe:
#                                           Debian's source package as fetched, our patches, the
#                                           toolchain file and the exact build commands
#   SHA256SUMS                              the checksum of every file above
# The same commit gives the same bytes in any folder, for any user, on any machine: the time
# stamps are the commit's and no path of the build machine goes into a download.
# Usage: scripts/release.sh    (from a checkout without uncommitted changes)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages git gzip coreutils

# The downloads are built from the working tree and the source from the commit: they must agree.
if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  git status --short >&2
  echo "release.sh: the checkout has changes that are not committed; commit them first" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
version=$(sed -n 's/^project(kelvaro VERSION \([0-9]\+\.[0-9]\+\.[0-9]\+\).*/\1/p' CMakeLists.txt)
out=build-release
rm -rf "$out"
mkdir -p "$out"

bash scripts/package.sh
cp build-package/kelvaro_"$version"_amd64.deb "$out/"

windows=${KELVARO_WINDOWS_BUILD:-build-windows}
KELVARO_WINDOWS_BUILD=$windows KELVARO_WINDOWS_TESTS=OFF bash scripts/windows-package.sh
cp "$windows/kelvaro-$version-windows-x64.zip" "$windows/kelvaro-$version-setup.exe" "$out/"

# The commit's own files, as git stores them: the commit's time on every entry, no owner names.
git archive --format=tar --prefix="kelvaro-$version/" HEAD | gzip -9n > "$out/kelvaro-$version-source.tar.gz"
bash scripts/windows-qt.sh --source "$out"

(cd "$out" && LC_ALL=C ls | grep -vx SHA256SUMS | xargs sha256sum > SHA256SUMS)
# The files' own times carry nothing: the commit's, so a copy of the folder looks the same too.
touch -d "@$SOURCE_DATE_EPOCH" "$out"/*
echo "Release $version in $out/:"
ls -l "$out"
cat "$out/SHA256SUMS"
