#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the JSON that scripts/bench.sh gathered in one folder and prints the one table:
figure, ours, floor, ratio, goal, met. Ratio is ours divided by floor; a goal is a bound on the
ratio (">= 0.8" for a throughput, "<= 2" for a time or a size). A figure without a goal shows
"-" there. Nothing here fails on a missed goal.

    table.py <folder>
"""

import json
import os
import re
import sys

MB = 1e6


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


class Table:
    def __init__(self):
        self.rows = []
        self.missed = []
        self.details = []

    def add(self, figure, ours, floor, unit, goal=None, digits=1):
        ratio = ours / floor if floor else float("nan")
        met = "-"
        if goal:
            op, bound = goal
            ok = ratio >= bound if op == ">=" else ratio <= bound
            met = "yes" if ok else "NO"
            if not ok:
                self.missed.append(figure)
        fmt = f"{{:.{digits}f}} {unit}"
        self.rows.append((figure, fmt.format(ours), fmt.format(floor), f"{ratio:.2f}",
                          f"{goal[0]} {goal[1]:g}" if goal else "-", met))

    def note(self, figure, text):
        self.rows.append((figure, text, "", "", "", ""))

    def detail(self, text):
        self.details.append(text)

    def print(self):
        head = ("figure", "ours", "floor", "ratio", "goal", "met")
        widths = [max(len(r[i]) for r in self.rows + [head]) for i in range(6)]
        line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(head))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def scan_rows(table, scan):
    """Google Benchmark JSON of bench/scan_bench: each scanner on its largest page beside the
    plain search pass over the same text (the fastest of the search benchmarks at that size)."""
    if scan is None:
        table.note("scanners", "no figures (scan_bench did not run)")
        return
    figures = {}
    for b in scan.get("benchmarks", []):
        if b.get("aggregate_name", "median") != "median" or "bytes_per_second" not in b:
            continue
        m = re.match(r"(\w+)/(\d+)", b.get("run_name", b["name"]))
        if m:
            figures[(m.group(1), int(m.group(2)))] = b
    for kind, what, step_goal in (("FriendPage", "friends", 1.5), ("Inventory", "coupons", 1.2)):
        sizes = sorted(n for (name, n) in figures if name == "Scan" + kind)
        finds = {name: b for (name, n), b in figures.items() if sizes and n == sizes[-1]
                 and name.startswith("Find") and name.endswith(kind)}
        if not sizes or not finds:
            table.note(f"scan {what}", "figures not found in scan_bench's output")
            continue
        n = sizes[-1]
        floor = min(finds.values(), key=cpu_ms)
        # Scan* keeps every row; Step* takes them one at a time, as the window appends them.
        for prefix, how, goal in (("Scan", "whole result", None), ("Step", "row by row", ("<=", step_goal))):
            ours = figures.get((prefix + kind, n))
            if ours is None:
                continue
            table.add(f"scan {n:,} {what}, {how} (CPU ms; floor: {floor['run_name'].split('/')[0]}, the fastest pass)",
                      cpu_ms(ours), cpu_ms(floor), "ms", goal, digits=2)
            if "peak_x_utf16" in ours:
                table.add(f"scan {n:,} {what}, {how}: heap peak (x the page as held)", ours["peak_x_utf16"], 1.0, "x",
                          digits=2)


def cpu_ms(b):
    """A Google Benchmark entry's processor time in milliseconds."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["cpu_time"] * scale


def fetch_rows(table, folder):
    # No goal for the small page with a length: its few milliseconds are mostly the process's start.
    goals = {(5, "plain"): None, (5, "chunked"): 1.5, (50, "plain"): 1.2, (50, "chunked"): 1.2}
    for mb in (5, 50):
        for framing in ("plain", "chunked"):
            goal = goals[(mb, framing)]
            f = load(folder, f"fetch-{framing}-{mb}.json")
            if f is None:
                continue
            label = "Content-Length" if framing == "plain" else "chunked"
            size = f["bytes"] / MB
            table.add(f"fetch+decode {size:.0f} MB, {label} (MB/s, whole process)", f["ours"]["mb_per_s"],
                      f["curl"]["mb_per_s"], "MB/s", (">=", goal) if goal else None)
            o, c = f["ours"], f["curl"]
            if "median_cpu_s" in o:
                table.detail(f"fetch {size:.0f} MB {label}: processor time ours {o['median_cpu_s'] * 1000:.0f} ms, "
                             f"curl {c['median_cpu_s'] * 1000:.0f} ms; minor page faults ours "
                             f"{o['median_minor_faults']:.0f}, curl {c['median_minor_faults']:.0f}")
    for mb in (5, 50):
        for framing in ("plain", "chunked"):
            f = load(folder, f"fetch-{framing}-{mb}.json")
            if f is None:
                continue
            label = "Content-Length" if framing == "plain" else "chunked"
            table.add(f"fetch {f['bytes'] / MB:.0f} MB, {label}: peak RSS (MB, wait4)",
                      f["ours"]["median_rss_kb"] / 1024, f["curl"]["median_rss_kb"] / 1024, "MB")
    h = load(folder, "hyperfine-50.json")
    if h:
        curl, ours = (r["median"] for r in h["results"])
        table.add("fetch 50 MB, Content-Length, hyperfine (s; not interleaved)", ours, curl, "s", digits=3)


def window_rows(table, folder):
    refreshes = [(n, load(folder, f"refresh-{n}.json")) for n in (2000, 20000, 200000)]
    for n, r in refreshes:
        if r:
            table.add(f"refresh+repaint {n:,} friends (ms; floor: bare fetch+decode)", r["refresh_ms"], r["bare_ms"],
                      "ms", ("<=", 3 if n <= 2000 else 1.5))
            table.detail(f"refresh {n:,} friends: N2Click {r['command_ms']:.1f} ms (its fetch alone: "
                         f"{r['bare_ms']:.1f} ms), then {r['paint_ms']:.1f} ms up to the list's paint")
    for n in (2000, 20000, 200000):
        m = load(folder, f"memory-{n}.json")
        if m:
            table.add(f"refresh heap peak {n:,} friends (MB; floor: the page)", m["heap_peak_bytes"] / MB,
                      m["page_bytes"] / MB, "MB", ("<=", 3))
    for n, r in refreshes:
        if r:
            growth = (r["rss_peak_kb"] - r["rss_before_kb"]) * 1024
            table.add(f"refresh peak RSS growth {n:,} friends (MB; floor: the page)", growth / MB,
                      r["page_bytes"] / MB, "MB", ("<=", 3))
    s = load(folder, "search.json")
    if s:
        table.add(f"search run {s['friends']} friends x 100 coupons x 50 keywords, no pause (ms; floor: bare fetches)",
                  s["run_ms"], s["fetches_ms"], "ms", ("<=", 2))
    o = load(folder, "outside.json")
    if o:
        table.add(f"outside: click to last row, {o['friends']:,} friends (ms; floor: curl)",
                  o["click_to_last_row_s"] * 1000, o["curl_s"] * 1000, "ms", ("<=", 3))
        if "growth_x" in o:
            table.add(f"outside: growth from {o['growth_friends']:,} to {o['friends']:,} friends in one program "
                      "(x; floor: the page's growth)", o["growth_x"], o["page_bytes"] / o["growth_page_bytes"], "x",
                      ("<=", 1.1), digits=2)
            table.detail("outside, growth runs (s, smaller then larger list): " +
                         ", ".join(f"{a:.2f}/{b:.2f}" for a, b in o["growth_runs_s"]))
        table.detail("outside, each run (s): click to last row " + ", ".join(f"{x:.2f}" for x in o["click_runs_s"]) +
                     "; curl " + ", ".join(f"{x:.3f}" for x in o["curl_runs_s"]))
    else:
        table.note("outside: click to last row", "not measured (no Xvfb, or the run failed)")


def main():
    folder = sys.argv[1]
    machine = load(folder, "machine.json") or {}
    table = Table()
    scan_rows(table, load(folder, "scan.json"))
    fetch_rows(table, folder)
    window_rows(table, folder)
    print(f"Kelvaro benchmarks: {machine.get('nproc', '?')} cores ({machine.get('cpu', '?')}), commit "
          f"{machine.get('commit', '?')}, nginx {machine.get('nginx', '?')}, curl {machine.get('curl', '?')}, "
          f"median of {machine.get('runs', '?')} runs; load average (1, 5, 15 min) {machine.get('load_start', '?')} "
          f"at the start, {machine.get('load_end', '?')} at the end")
    print()
    table.print()
    print()
    print("goals missed: " + ("; ".join(table.missed) if table.missed else "none"))
    if table.details:
        print()
        print("where the time goes:")
        for d in table.details:
            print("- " + d)


if __name__ == "__main__":
    main()
