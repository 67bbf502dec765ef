#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes both page scanners against their rules read step by step, under AddressSanitizer
# and UndefinedBehaviorSanitizer. Usage: scripts/fuzz-scan.sh [seconds]  (default 600)
# Builds the fuzz preset (build-fuzz); crashes land in build-fuzz/scan-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
seconds=${1:-600}
build=$FUZZ_BUILD
build_fuzzers scan_fuzz scan_fuzz_seeds

# Seeds: pages from the test-page library, and the fixture pages, as token streams (a leading
# odd byte), so the run starts from realistic markup.
corpus="$build/scan-corpus"
mkdir -p "$corpus"
"$build/tests/fuzz/scan_fuzz_seeds" "$corpus"
for page in tests/data/*; do
  [ -f "$page" ] || continue
  { printf '\001'; head -c 4000 "$page"; } > "$corpus/seed-$(basename "$page")"
done

mkdir -p "$build/scan-findings"
"$build/tests/fuzz/scan_fuzz" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$build/scan-findings/" \
  -print_final_stats=1 "$corpus"
