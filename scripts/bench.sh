#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Every benchmark in a Release build, printed as one table: figure, ours, floor, ratio, goal, met.
#   bash scripts/bench.sh
# Floors: one plain search pass over the same text for the scanners (bench/scan_bench); curl
# beside our client on pages that nginx serves (started here on 127.0.0.1 from a config of its
# own in a temporary folder, stopped at the end), each fetch in a freshly exec'd process
# (bench/net_bench); the bare fetch and decode beside the window's refresh with its repaint
# (bench/window_bench, offscreen); and, where Xvfb is installed, the real program driven from
# outside (bench/outside.py). Goals are reported, never enforced: the script fails only when a
# benchmark cannot run. The table and every figure's JSON stay in <build>/bench-results.
# Settings: KELVARO_BENCH_BUILD (build folder, build-bench), KELVARO_BENCH_RUNS (runs per
# figure, 9; at least 7), KELVARO_BENCH_OUTSIDE=0 (skip the outside measurement),
# KELVARO_BENCH_COMMIT (what the table names as measured, when the tree is not a git checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

build=${KELVARO_BENCH_BUILD:-build-bench}
runs=${KELVARO_BENCH_RUNS:-9}
[ "$runs" -ge 7 ] || { echo "bench: KELVARO_BENCH_RUNS must be at least 7" >&2; exit 2; }
say() { echo "bench: $*" >&2; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARO_GUI=ON -DKELVARO_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target kelvaro net_bench fetch_once make_page window_bench window_bench_heap >&2
# The scanner benchmark is another engineer's; the rest of the table does not wait for it.
scan_built=1
cmake --build "$build" -j2 --target scan_bench >&2 || { scan_built=0; say "scan_bench did not build"; }
bin=$build/bench

# The machine's load when the measuring starts and when it ends, printed with the table.
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d /tmp/kelvaro-bench.XXXXXX)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers drop root and must read the pages.
chmod 755 "$work"
mkdir -p "$work/www"
# Every figure's JSON, the logs and a screenshot of the outside run stay here after the run.
results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"

# nginx on a free port of 127.0.0.1. /plain/ gives a file with Content-Length; /chunked/ passes
# the same file through the SSI filter, which drops the length, so HTTP/1.1 gets it chunked.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base=http://127.0.0.1:$port
cat >"$work/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp-body;
  proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fastcgi;
  uwsgi_temp_path $work/tmp-uwsgi;
  scgi_temp_path $work/tmp-scgi;
  types { text/html html; application/json json; }
  default_type application/octet-stream;
  charset utf-8;
  charset_types application/json;
  sendfile on;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /chunked/ { ssi on; }
    location ~ /inventory/json/753/3\$ { rewrite ^ /inventory.json break; }
  }
}
EOF

# The pages: friend pages of about 5 and 50 MB for the fetches (plain and chunked), of 2,000,
# 20,000 and 200,000 friends for the refresh, of 200 friends with one inventory for the search.
page() {  # page <make_page arguments...>: writes the page, prints its sizes as JSON
  "$bin/make_page" "$@"
}
json() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }
mkdir -p "$work/www/plain" "$work/www/chunked"
for mb in 5 50; do
  page bytes $((mb * 1000 * 1000)) "$base" "$work/www/plain/p$mb.html" >"$results/page-$mb.json"
  ln "$work/www/plain/p$mb.html" "$work/www/chunked/p$mb.html"
done
for n in 2000 20000 200000; do
  mkdir -p "$work/www/f$n/friends"
  page friends "$n" "$base" "$work/www/f$n/friends/index.html" >"$results/page-f$n.json"
done
mkdir -p "$work/www/search/friends"
page friends 200 "$base" "$work/www/search/friends/index.html" >/dev/null
page inventory 100 "$work/www/inventory.json" >/dev/null
chmod -R a+rX "$work/www"

nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "$base/f2000/friends/" && break
  kill -0 "$nginx_pid" 2>/dev/null || { cat "$work/nginx-error.log" >&2; exit 1; }
  sleep 0.1
done
curl -sS --fail -o /dev/null "$base/f2000/friends/"
[ "$(curl -sS -D - -o /dev/null "$base/chunked/p5.html" | tr -d '\r' | grep -ci '^transfer-encoding: chunked')" = 1 ] \
  || { echo "bench: nginx does not send /chunked/ chunked" >&2; exit 1; }

if [ "$scan_built" = 1 ]; then
  say "scanners (bench/scan_bench)"
  "$bin/scan_bench" --benchmark_format=json --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    >"$results/scan.json"
fi

for mb in 5 50; do
  bytes=$(json "$results/page-$mb.json" bytes)
  units=$(json "$results/page-$mb.json" units)
  for framing in plain chunked; do
    say "fetch $mb MB $framing: curl and ours, $runs runs each, interleaved"
    "$bin/net_bench" --runs "$runs" --bytes "$bytes" --units "$units" "$base/$framing/p$mb.html" \
      >"$results/fetch-$framing-$mb.json"
  done
done

say "hyperfine cross-check, 50 MB plain (not interleaved)"
bytes=$(json "$results/page-50.json" bytes)
units=$(json "$results/page-50.json" units)
hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$results/hyperfine-50.json" \
  "curl --silent --show-error --fail --output /dev/null $base/plain/p50.html" \
  "$bin/fetch_once $base/plain/p50.html $units" >&2

for n in 2000 20000 200000; do
  say "refresh of $n friends, offscreen, $runs runs"
  QT_QPA_PLATFORM=offscreen "$bin/window_bench" refresh "$base" "/f$n" "$n" "$(json "$results/page-f$n.json" bytes)" \
    "$runs" >"$results/refresh-$n.json" 2>"$results/window_bench-$n.log"
  QT_QPA_PLATFORM=offscreen "$bin/window_bench_heap" memory "$base" "/f$n" "$n" "$(json "$results/page-f$n.json" bytes)" \
    >"$results/memory-$n.json" 2>"$results/window_bench_heap-$n.log"
done
say "search run over 200 friends, offscreen"
QT_QPA_PLATFORM=offscreen "$bin/window_bench" search "$base" /search 200 "$runs" >"$results/search.json" \
  2>"$results/window_bench-search.log"

if [ "${KELVARO_BENCH_OUTSIDE:-1}" != 0 ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  say "from outside: the real program under Xvfb, 200,000 friends, $runs runs"
  python3 bench/outside.py --program "$build/kelvaro" --net-bench "$bin/net_bench" --address "$base/f200000" \
    --friends 200000 --bytes "$(json "$results/page-f200000.json" bytes)" --runs "$runs" \
    --last-row-address "$(json "$results/page-f200000.json" last_profile)" \
    --growth-address "$base/f20000" --growth-friends 20000 --growth-bytes "$(json "$results/page-f20000.json" bytes)" \
    --growth-last-row-address "$(json "$results/page-f20000.json" last_profile)" --out "$results" >"$results/outside.json" \
    || { say "from outside: failed, see $results"; rm -f "$results/outside.json"; }
else
  say "from outside: skipped (needs Xvfb and xdotool: scripts/deps.sh, E2E_PACKAGES)"
fi

{
  echo "{\"nproc\": $(nproc), \"runs\": $runs,"
  echo " \"load_start\": \"$load_start\", \"load_end\": \"$(cut -d' ' -f1-3 /proc/loadavg)\","
  echo " \"commit\": \"${KELVARO_BENCH_COMMIT:-$(git describe --always --dirty 2>/dev/null || echo unknown)}\","
  echo " \"cpu\": \"$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)\","
  echo " \"nginx\": \"$(nginx -v 2>&1 | sed 's/.*nginx\///')\", \"curl\": \"$(curl --version | head -1 | cut -d' ' -f2)\"}"
} >"$results/machine.json"
python3 bench/table.py "$results" | tee "$results/table.md"
