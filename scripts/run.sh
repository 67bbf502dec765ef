#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and starts it beside the offline demo site.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" fonts-wqy-microhei

cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF -DKELVARO_BENCH=OFF
cmake --build build -j "$(nproc)"

if [ -x build/tools/demo-site/kelvaro-demo-site ]; then
  build/tools/demo-site/kelvaro-demo-site > build/demo-site.log 2>&1 &
  demo=$!
  trap 'kill $demo 2>/dev/null || true' EXIT
  for _ in $(seq 50); do grep -q '^http://' build/demo-site.log && break; sleep 0.1; done
  address=$(grep -m1 '^http://' build/demo-site.log || true)
  echo "Demo site running. Choose 设置 in the program and enter: $address"
fi
build/kelvaro
