#!/usr/bin/env bash
# Runs every benchmark in a Release build (build-bench): the page scanners beside the
# step-by-step scan and a plain search pass, the HTTP client against curl on a 50 MB page, and
# the window's refresh and search run against a loopback site.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" curl
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target scan_bench net_bench window_bench
./build-bench/bench/scan_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
./build-bench/bench/net_bench 50 5
QT_QPA_PLATFORM=offscreen ./build-bench/bench/window_bench
