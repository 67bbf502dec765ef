#!/usr/bin/env bash
# Our HTTP client against curl on a 50 MB page from a loopback server:
# scripts/bench-net.sh [megabytes] [rounds]. Needs curl.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages curl
cmake -S . -B build-net -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-net -j2 --target net_bench
./build-net/bench/net_bench "${1:-50}" "${2:-5}"
