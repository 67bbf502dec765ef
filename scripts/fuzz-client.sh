#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the whole HTTP client over a scripted peer for a given time:
#   scripts/fuzz-client.sh [seconds]   (default 600)
# Inputs up to 64 KiB, so the head bounds are reached. Builds a clang configuration in
# build-client-fuzz (all code instrumented); crashes land in build-client-fuzz/client-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
seconds=${1:-600}
build=build-client-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DKELVARO_FUZZ=ON -DKELVARO_GUI=OFF -DKELVARO_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j2 --target net_client_fuzz
corpus=$build/client-corpus
findings=$build/client-findings
mkdir -p "$corpus" "$findings"
cp -n tests/fuzz/client-corpus/* "$corpus"/ 2>/dev/null || true
"./$build/tests/fuzz/net_client_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -dict=tests/fuzz/client.dict -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
