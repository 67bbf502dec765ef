#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the whole HTTP client over a scripted peer for a given time:
#   scripts/fuzz-client.sh [seconds]   (default 600)
# Inputs up to 64 KiB, so the head bounds are reached. Builds the fuzz preset (build-fuzz, all
# code instrumented); crashes land in build-fuzz/client-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
seconds=${1:-600}
build_fuzzers net_client_fuzz
corpus=$FUZZ_BUILD/client-corpus
findings=$FUZZ_BUILD/client-findings
mkdir -p "$corpus" "$findings"
cp -n tests/fuzz/client-corpus/* "$corpus"/ 2>/dev/null || true
"./$FUZZ_BUILD/tests/fuzz/net_client_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -dict=tests/fuzz/client.dict -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
