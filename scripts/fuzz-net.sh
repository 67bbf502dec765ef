#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the HTTP response reader for a given time: scripts/fuzz-net.sh [seconds] (default 600).
# Builds a clang configuration in build-net-fuzz (all code instrumented); crashes land in build-net-fuzz/net-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
seconds=${1:-600}
cmake -S . -B build-net-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DKELVARO_FUZZ=ON -DKELVARO_GUI=OFF -DKELVARO_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-net-fuzz -j2 --target net_response_fuzz
corpus=build-net-fuzz/net-corpus
findings=build-net-fuzz/net-findings
mkdir -p "$corpus" "$findings"
cp -n tests/fuzz/net-corpus/* "$corpus"/ 2>/dev/null || true
./build-net-fuzz/tests/fuzz/net_response_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
