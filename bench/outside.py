#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A refresh of a large friend list seen from outside: the real program under Xvfb, driven by
X input (xdotool) and read back through the accessibility bus (AT-SPI) as tests/e2e/run_e2e.py
does, the friend page served by nginx. Measured: from the click on 刷新好友列表 (the button's
press and release go straight to the X server through its test extension, the clock read just
before; starting xdotool for them would add its own start-up to the wait) to the moment the
list's last row can be read on the bus; beside it, curl fetching the same page in a
process of its own (bench/net_bench --curl-only), one curl fetch before each refresh.

Each refresh runs in a freshly started program, with an empty list, so that the right-click
that opens the list's context menu lands on empty space and selects no friend (which would
fetch that friend's coupons). With --growth-address, a second set of runs refreshes a smaller
list first and then the large one in the same program (the second right-click lands on the
column headers, which select nothing): the growth of the time from one to the other. Prints
JSON.

    outside.py --program build/kelvaro --net-bench build/bench/net_bench \\
        --address http://127.0.0.1:PORT/f200000 --friends 200000 --bytes B \\
        --last-row-address http://127.0.0.1:PORT/profiles/76561198000199999 --out DIR
"""

import argparse
import ctypes
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import run_e2e  # noqa: E402  the desktop, the program's environment and the accessibility reader

SETTINGS_CAPTION = "输入个人资料页面"
FRIEND_HEADERS = ["昵称", "资料页面", "状态"]
REFRESH = "刷新好友列表"


class Button:
    """A connection of our own to the X server that presses and releases a pointer button."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        run_e2e.check(bool(self.dpy), f"cannot open the display {display}")

    def click(self, button=1):
        """Presses and releases the button where the pointer is; returns once the server has both."""
        for down in (True, False):
            run_e2e.check(self.xtst.XTestFakeButtonEvent(self.dpy, button, down, 0), "XTestFakeButtonEvent failed")
        self.x11.XSync(self.dpy, 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class Outside:
    def __init__(self, args, e2e):
        self.args = args
        self.e2e = e2e

    def curl_once(self):
        out = subprocess.run([self.args.net_bench, "--runs", "1", "--curl-only", "--bytes", str(self.args.bytes),
                              self.args.address + "/friends/"], check=True, capture_output=True, text=True,
                             timeout=120)
        return json.loads(out.stdout)["curl"]["median_s"]

    def start_program(self, procs, env, number):
        e2e, ax = self.e2e, self.ax
        program_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        proc = procs.start(f"kelvaro-{number}", [self.args.program], program_env)
        e2e.wait_until("the program on the accessibility bus", lambda: ax.find_app("kelvaro"), 60)
        frame = e2e.wait_until("the main window", lambda: ax.window((ax.a.ROLE_FRAME,), "Kelvaro"), 60)
        friends = e2e.wait_until("the friend list", lambda: ax.table_by_headers(FRIEND_HEADERS), 30)
        return proc, frame, friends

    def settings(self, frame, address):
        e2e, ax, desk = self.e2e, self.ax, self.desk
        menu_bar = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_BAR, frame)
        item = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == "设置", menu_bar)
        e2e.check(item is not None, "no menu item 设置")
        desk.click_center(ax.extents(item))
        dialog = e2e.wait_until("the settings prompt", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION), 20)
        field = ax.find(lambda n: n.getRole() in (ax.a.ROLE_TEXT, ax.a.ROLE_ENTRY), dialog)
        if not field.getState().contains(ax.a.STATE_FOCUSED):
            label = ax.find(lambda n: n.getRole() == ax.a.ROLE_LABEL, dialog)
            desk.click_center(ax.extents(label or dialog))
        e2e.wait_until("the field to have the keyboard", lambda: field.getState().contains(ax.a.STATE_FOCUSED), 10)
        desk.type(address)
        e2e.wait_until("the address in the field", lambda: ax.text_of(field) == address, 20)
        desk.key("Return")
        e2e.wait_until("the settings prompt to close",
                       lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION) is None, 20)

    def refresh(self, friends, n, want_last):
        """Seconds from the click on the menu item to the last row on the bus (n rows, the last
        one's profile address want_last)."""
        e2e, ax, desk = self.e2e, self.ax, self.desk
        x, y, w, h = ax.extents(friends)
        ax.pump()
        ax.shown_menus.clear()
        # Empty space below the rows, or the column headers once the list holds rows.
        desk.click(x + w // 2, y + h - 30 if friends.queryTable().nRows == 0 else y + 8, button=3)
        menu = e2e.wait_until("the context menu", lambda: ax.shown_menus and ax.shown_menus[-1], 20)
        item = e2e.wait_until(f"the item {REFRESH}", lambda: ax.find(
            lambda m: m.getRole() == ax.a.ROLE_MENU_ITEM and m.name == REFRESH, menu), 10)
        ix, iy, iw, ih = ax.extents(item)
        desk.xdotool("mousemove", "--sync", ix + iw // 2, iy + ih // 2)
        table = friends.queryTable()
        clicked = time.monotonic()
        self.button.click(1)
        while True:
            try:
                if table.nRows == n and table.getAccessibleAt(n - 1, 1).name == want_last:
                    return time.monotonic() - clicked
            except Exception:
                pass  # the window is busy, or the bus call timed out: ask again
            for name, proc in e2e.WATCHED:
                e2e.check(proc.poll() is None, f"{name} ended with code {proc.returncode} during the refresh")
            e2e.check(time.monotonic() - clicked < 600, "no last row 600 s after the click")
            time.sleep(0.005)

    def close_program(self, proc):
        e2e = self.e2e
        e2e.WATCHED[:] = [(n, p) for n, p in e2e.WATCHED if p is not proc]
        try:
            self.desk.close_window("Kelvaro")
            proc.wait(timeout=60)
        except Exception:
            self.procs.stop(proc)
        e2e.wait_until("the program to leave the bus", lambda: self.ax.find_app("kelvaro") is None, 30)

    def main(self):
        e2e = self.e2e
        os.makedirs(self.args.out, exist_ok=True)
        work = tempfile.mkdtemp(prefix="kelvaro-outside-")
        os.chmod(work, 0o700)
        self.procs = procs = e2e.Processes(self.args.out)
        clicks, curls, growth = [], [], []
        self.button = None
        try:
            env = run_e2e.desktop_env(work)
            self.desk = e2e.Desktop(procs, work, env)
            self.button = Button(self.desk.display)
            os.environ.pop("AT_SPI_BUS_ADDRESS", None)
            os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
            self.ax = e2e.Accessibility()
            for number in range(self.args.runs):
                curls.append(self.curl_once())
                proc, frame, friends = self.start_program(procs, env, number)
                e2e.check(friends.queryTable().nRows == 0, "the friend list is not empty at start")
                self.settings(frame, self.args.address)
                clicks.append(self.refresh(friends, self.args.friends, self.args.last_row_address))
                print(f"outside: run {number + 1}: click to last row {clicks[-1]:.3f} s, curl {curls[-1]:.3f} s",
                      file=sys.stderr, flush=True)
                if number == 0:
                    self.desk.screenshot(os.path.join(self.args.out, "outside-refresh.png"))
                self.close_program(proc)
            if self.args.growth_address:
                for number in range(self.args.runs):
                    proc, frame, friends = self.start_program(procs, env, f"growth-{number}")
                    self.settings(frame, self.args.growth_address)
                    small = self.refresh(friends, self.args.growth_friends, self.args.growth_last_row_address)
                    self.settings(frame, self.args.address)
                    large = self.refresh(friends, self.args.friends, self.args.last_row_address)
                    growth.append((small, large))
                    print(f"outside: growth run {number + 1}: {self.args.growth_friends} friends {small:.3f} s, "
                          f"then {self.args.friends} friends {large:.3f} s", file=sys.stderr, flush=True)
                    self.close_program(proc)
        finally:
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            if self.button:
                self.button.close()
            procs.stop_all()
            shutil.rmtree(work, ignore_errors=True)
        result = {"friends": self.args.friends, "page_bytes": self.args.bytes, "runs": self.args.runs,
                  "click_to_last_row_s": statistics.median(clicks), "curl_s": statistics.median(curls),
                  "click_runs_s": [round(c, 4) for c in clicks], "curl_runs_s": [round(c, 4) for c in curls]}
        if growth:
            result.update({"growth_friends": self.args.growth_friends, "growth_page_bytes": self.args.growth_bytes,
                           "growth_x": statistics.median(large / small for small, large in growth),
                           "growth_runs_s": [[round(small, 4), round(large, 4)] for small, large in growth]})
        print(json.dumps(result))


def main():
    system = run_e2e.system_python()
    if system:
        os.execv(system, [system, os.path.abspath(__file__), *sys.argv[1:]])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built kelvaro")
    parser.add_argument("--net-bench", required=True, help="the built bench/net_bench")
    parser.add_argument("--address", required=True, help="the profile address; its /friends/ is the page")
    parser.add_argument("--friends", type=int, required=True, help="friends on the page")
    parser.add_argument("--last-row-address", required=True, help="the last friend's profile address on the page")
    parser.add_argument("--bytes", type=int, required=True, help="the page's size in bytes")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--growth-address", help="a smaller friend page's profile address, refreshed first")
    parser.add_argument("--growth-friends", type=int, help="friends on the smaller page")
    parser.add_argument("--growth-bytes", type=int, help="the smaller page's size in bytes")
    parser.add_argument("--growth-last-row-address", help="the smaller page's last profile address")
    parser.add_argument("--out", required=True, help="folder for logs and a screenshot")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "dbus-daemon", "dbus-send", "import", "curl"):
        if shutil.which(tool) is None:
            print(f"outside: {tool} is missing", file=sys.stderr)
            return 1
    try:
        Outside(args, run_e2e).main()
    except run_e2e.Failure as e:
        print(f"outside: FAIL: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
