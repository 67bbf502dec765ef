#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the HTTP response reader for a given time: scripts/fuzz-net.sh [seconds] (default 600).
# Builds the fuzz preset (build-fuzz, all code instrumented); crashes land in build-fuzz/net-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
seconds=${1:-600}
build_fuzzers net_response_fuzz
corpus=$FUZZ_BUILD/net-corpus
findings=$FUZZ_BUILD/net-findings
mkdir -p "$corpus" "$findings"
cp -n tests/fuzz/net-corpus/* "$corpus"/ 2>/dev/null || true
"./$FUZZ_BUILD/tests/fuzz/net_response_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
