#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Kelvaro end to end: the real window under Xvfb, the demo site on 127.0.0.1, driven by
real X input events only (xdotool), read back through the accessibility bus (AT-SPI) and
the demo site's request log.

The walk a user makes: 设置 -> demo address; 刷新好友列表; select a friend; add two keywords;
搜索, closing the three messages; a click on a friend after the run. Then the same site
through a slow proxy: a search whose second inventory is held (the window must answer the
accessibility bus, name that friend in its status line and show the busy pointer), and a
refresh held for a minute, during which the window is closed as its close box would (the
WM_DELETE_WINDOW message a window manager sends): the program must end within 2 s with code 0.
During the slow search a keyword is added through the menu while an inventory is held (it lands
once, at the run's next pump, and the program neither spins nor grows), and during the held
refresh a screen reader's press on 设置 is answered at once without opening the prompt inside
the wait. Shift+F10 and the Menu key open the keyword list's menu. Last, a second program is
closed during a search's pause: it ends within 2 s with code 0 and asks the site for nothing
more; a third with the keyword list's menu open and a fourth with the settings prompt open end
the same way.
Every step is saved as a screenshot in --out; the final one also as final.png.

Everything it needs it starts itself (X server, D-Bus session, accessibility bus, demo
site, program) and stops again, also when a check fails. It talks to no address but
127.0.0.1.
"""

import argparse
import ctypes
import hashlib
import http.client
import http.server
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from urllib.parse import urlsplit

# ---------------------------------------------------------------------------------------
# What the demo site serves, from its own friend table (kelvaro-demo-site --table), not read
# from the program: nickname, path of the profile, status cell, coupons (game, discount cell).
# Filled by read_demo_friends() before the walk.

DEMO_FRIENDS = []


def read_demo_friends(demo_site):
    out = subprocess.run([demo_site, "--table"], capture_output=True, timeout=30, check=True)
    table = json.loads(out.stdout.decode("utf-8"))
    DEMO_FRIENDS[:] = [(f["nickname"], f["path"], f["status"], [(c["game"], c["discount"]) for c in f["coupons"]])
                       for f in table["friends"]]
    check(len(DEMO_FRIENDS) > SELECTED_FRIEND and DEMO_FRIENDS[SELECTED_FRIEND][3],
          f"the demo site's table has no friend {SELECTED_FRIEND} with coupons")


SELECTED_FRIEND = 2          # 像素海盗船长: three coupons
KEYWORDS = ["Pixel Piracy", "Hollow Knight"]
EXTRA_KEYWORD = "Terraria"  # typed ahead during a held fetch of the slow site's search
INVENTORY_SUFFIX = "/inventory/json/753/3"
PAUSE_SECONDS = 2

SETTINGS_CAPTION = "输入个人资料页面"
KEYWORD_CAPTION = "请输入关键字"
FIRST_MESSAGE = "鉴于高速搜索会导致网站拒绝访问，每次搜索中将暂缓两秒，请耐心等待。"


def expected_results():
    """Result rows as the search makes them: friend, then coupon, then keyword order; a
    keyword matches a game name that contains it (or equals it)."""
    rows = []
    for nickname, _path, _status, coupons in DEMO_FRIENDS:
        for game, _discount in coupons:
            for keyword in KEYWORDS:
                if keyword in game or keyword == game:
                    rows.append((game, nickname))
    return rows


# ---------------------------------------------------------------------------------------
# Processes: every one started here is stopped here, whatever happens.

PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)
# A child of a test that is killed outright must not outlive it (util-linux's setpriv asks
# the kernel for that, without running Python code between fork and exec).
_DIE_WITH_PARENT = ["setpriv", "--pdeathsig", "KILL", "--"] if shutil.which("setpriv") else []


def _children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid:
            kids.append(int(entry))
    return kids


def _descendants_of(pid):
    out, todo = [], [pid]
    while todo:
        for kid in _children_of(todo.pop()):
            out.append(kid)
            todo.append(kid)
    return out


class Processes:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.started = []  # (name, Popen)
        # Services that the buses start on demand become ours when their parents end, so
        # the sweep at the end finds them too.
        _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    def start(self, name, argv, env, pass_fds=(), stdout=None, watch=True):
        err = open(os.path.join(self.log_dir, f"{name}.stderr.log"), "wb")
        if stdout is None:
            stdout = open(os.path.join(self.log_dir, f"{name}.stdout.log"), "wb")
        proc = subprocess.Popen(_DIE_WITH_PARENT + argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=err, pass_fds=pass_fds,
                                start_new_session=True)
        self.started.append((name, proc))
        if watch:
            WATCHED.append((name, proc))
        return proc

    def stop(self, proc, grace=3.0):
        if proc.poll() is not None:
            return
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait(timeout=grace)

    def stop_all(self):
        WATCHED.clear()
        for _name, proc in reversed(self.started):
            try:
                self.stop(proc)
            except Exception as e:  # keep stopping the others
                print(f"e2e: stopping {proc.args[0]}: {e}", file=sys.stderr)
        # Whatever the buses started on demand, and any leftovers, by id.
        for _ in range(2):
            leftovers = _descendants_of(os.getpid())
            for pid in leftovers:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline and any(_alive(p) for p in leftovers):
                _reap()
                time.sleep(0.05)
            for pid in leftovers:
                if _alive(pid):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            _reap()


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(")") + 2] != "Z"


def _reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# Set once the accessibility bus is up: hands waiting bus events to their listeners.
PUMP = None
# Processes that must keep running while the walk waits: one that ends is a failure now,
# not a time-out later.
WATCHED = []


def wait_until(what, probe, timeout):
    """Polls probe until it gives a true value; its errors count as 'not yet'."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        if PUMP:
            PUMP()
        for name, proc in WATCHED:
            if proc.poll() is not None:
                raise Failure(f"{name} ended with code {proc.returncode} while waiting for {what}")
        try:
            value = probe()
            if value:
                return value
        except Exception as e:  # the window may be busy or the object not there yet
            last_error = e
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(0.1)


def read_line_from_fd(fd, timeout, what):
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        check(left > 0, f"timed out waiting for {what}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 256)
            check(chunk, f"{what}: the process closed its end without an answer")
            data += chunk
    return data.decode().strip()


# ---------------------------------------------------------------------------------------
# The demo site and its request log.

LOG_LINE = re.compile(r"^(\d\d):(\d\d):(\d\d) (\S+) (\S+) Cookie: (.*)$")


class DemoSite:
    def __init__(self, procs, program, env, out_dir):
        self.lines = []      # (monotonic arrival, seconds of the day from the stamp, method, target, cookie)
        self.raw = []
        self.cond = threading.Condition()
        self.log_path = os.path.join(out_dir, "demo-site.log")
        self.proc = procs.start("demo-site", [program], env, stdout=subprocess.PIPE)
        self.address = None
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        wait_until("the demo site's address", lambda: self.address, 20)
        parts = urlsplit(self.address)
        check(parts.scheme == "http" and parts.hostname == "127.0.0.1",
              f"demo site address {self.address} is not on 127.0.0.1")
        self.port = parts.port
        self.base = f"http://127.0.0.1:{self.port}"
        self.user_path = parts.path

    def _read(self):
        with open(self.log_path, "w", encoding="utf-8") as log:
            for raw in iter(self.proc.stdout.readline, b""):
                now = time.monotonic()
                line = raw.decode("utf-8", "replace").rstrip("\n")
                log.write(line + "\n")
                log.flush()
                with self.cond:
                    self.raw.append(line)
                    if self.address is None and line.startswith("http://"):
                        self.address = line
                    m = LOG_LINE.match(line)
                    if m:
                        h, mi, s, method, target, cookie = m.groups()
                        self.lines.append((now, int(h) * 3600 + int(mi) * 60 + int(s), method, target, cookie))
                    self.cond.notify_all()

    def requests(self):
        with self.cond:
            return list(self.lines)

    def wait_requests(self, count, timeout, what):
        return wait_until(what, lambda: len(self.requests()) >= count and self.requests(), timeout)


# ---------------------------------------------------------------------------------------
# The desktop: X server, D-Bus session with its accessibility bus, input and screenshots.

class Desktop:
    def __init__(self, procs, work, env):
        self.procs = procs
        self.env = env
        read_end, write_end = os.pipe()
        # -displayfd: the server picks a free display number and tells us which.
        procs.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset", "+extension", "XTEST"],
                    env, pass_fds=(write_end,))
        os.close(write_end)
        number = read_line_from_fd(read_end, 30, "Xvfb's display number")
        os.close(read_end)
        check(number.isdigit(), f"Xvfb gave no display number: {number!r}")
        self.display = ":" + number
        env["DISPLAY"] = self.display

        read_end, write_end = os.pipe()
        bus_socket = os.path.join(work, "session-bus")
        procs.start("dbus-session", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     f"--address=unix:path={bus_socket}",
                                     f"--print-address={write_end}"],
                    env, pass_fds=(write_end,))
        os.close(write_end)
        address = read_line_from_fd(read_end, 30, "the D-Bus session address")
        os.close(read_end)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The accessibility bus, started on demand through the session bus.
        wait_until("the accessibility bus", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=env, capture_output=True, timeout=10).returncode == 0, 30)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=20,
                       capture_output=True)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", int(x), int(y))
        self.xdotool("click", button)

    def click_center(self, extents, button=1):
        x, y, w, h = extents
        self.click(x + w // 2, y + h // 2, button)

    def key(self, name):
        self.xdotool("key", name)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    def close_window(self, title):
        """What a window manager does for the close box: WM_DELETE_WINDOW to the window."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=self.env,
                               capture_output=True, text=True, timeout=20)
        windows = [int(w) for w in found.stdout.split()]
        check(len(windows) == 1, f"windows named {title}: {windows}")
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        dpy = x11.XOpenDisplay(self.display.encode())
        check(dpy, f"cannot open display {self.display}")
        try:
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = windows[0]
            event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            check(x11.XSendEvent(dpy, windows[0], 0, 0, ctypes.byref(event)), "XSendEvent failed")
            x11.XFlush(dpy)
        finally:
            x11.XCloseDisplay(dpy)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=30,
                       capture_output=True)

    def screenshot_with_cursor(self, path):
        """The screen with the pointer drawn where it stands (a plain screenshot leaves it out)."""
        self.screenshot(path)
        w, h, xhot, yhot, x, y, rgba = cursor_image(self.display)
        raw = path + ".cursor.rgba"
        with open(raw, "wb") as f:
            f.write(rgba)
        try:
            subprocess.run(["convert", path, "(", "-size", f"{w}x{h}", "-depth", "8", f"rgba:{raw}", ")",
                            "-geometry", f"+{x - xhot}+{y - yhot}", "-composite", path],
                           env=self.env, check=True, timeout=30, capture_output=True)
        finally:
            os.remove(raw)


# ---------------------------------------------------------------------------------------
# A slow site: the demo site's pages through a proxy on 127.0.0.1 that holds the requests it is
# told to hold, as a site that takes its time would. The demo site's address in the pages is
# replaced by the proxy's, so every request of the program comes here.

class HoldingProxy:
    def __init__(self, site):
        self.site = site
        self.holds = {}           # target -> seconds
        self.held = threading.Condition()
        self.arrived = []         # targets of held requests, as they arrive
        self.stopped = False
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *_args):
                pass

            def do_GET(self):
                with proxy.held:
                    seconds = proxy.holds.pop(self.path, None)
                    if seconds is not None:
                        proxy.arrived.append(self.path)
                        proxy.held.notify_all()
                if seconds is not None:
                    with proxy.held:
                        # Once the walk has moved on, a request still held (its program closed
                        # meanwhile) never reaches the site, whose log the later steps read.
                        if proxy.held.wait_for(lambda: proxy.stopped, seconds):
                            return
                conn = http.client.HTTPConnection("127.0.0.1", proxy.site.port, timeout=30)
                try:
                    conn.request("GET", self.path)
                    reply = conn.getresponse()
                    body = reply.read().replace(proxy.site.base.encode(), proxy.base.encode())
                    self.send_response(reply.status, reply.reason)
                    for name in ("Content-Type", "Set-Cookie"):
                        for value in reply.headers.get_all(name) or []:
                            self.send_header(name, value)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except OSError:
                    pass  # the program went away meanwhile
                finally:
                    conn.close()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def hold(self, target, seconds):
        with self.held:
            self.holds[target] = seconds

    def wait_held(self, target, timeout):
        return wait_until(f"the held request {target}", lambda: target in self.arrived, timeout)

    def stop(self):
        with self.held:
            self.stopped = True
            self.held.notify_all()
        self.server.shutdown()
        self.server.server_close()


def cursor_image(display):
    """The pointer's image as the X server shows it: (width, height, xhot, yhot, x, y, RGBA bytes)."""
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, f"cannot open display {display}")
    try:
        a, b = ctypes.c_int(), ctypes.c_int()
        check(xfixes.XFixesQueryExtension(dpy, ctypes.byref(a), ctypes.byref(b)), "no XFIXES on the X server")
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        xfixes.XFixesQueryVersion(dpy, ctypes.byref(major), ctypes.byref(minor))
        image = xfixes.XFixesGetCursorImage(dpy)
        check(image, "XFixesGetCursorImage failed")
        c = image.contents
        rgba = bytearray()
        for i in range(c.width * c.height):
            argb = c.pixels[i] & 0xFFFFFFFF
            rgba += bytes(((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24))
        out = (c.width, c.height, c.xhot, c.yhot, c.x, c.y, bytes(rgba))
        x11.XFree(image)
        return out
    finally:
        x11.XCloseDisplay(dpy)


# ---------------------------------------------------------------------------------------
# Reading the window through AT-SPI.

class Accessibility:
    def __init__(self):
        import pyatspi  # the bus addresses come from the environment set up above
        self.a = pyatspi
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.desktop = pyatspi.Registry.getDesktop(0)
        self.app = None
        # Popup menus are not among the program's windows on the bus; they make themselves
        # known by the event of being shown.
        self.shown_menus = []
        pyatspi.Registry.registerEventListener(self._on_showing, "object:state-changed:showing")
        # What a screen reader hears of labels changing their text: the status line's news.
        self.announced = []
        pyatspi.Registry.registerEventListener(self._on_name, "object:property-change:accessible-name")
        global PUMP
        PUMP = self.pump

    def _on_showing(self, event):
        try:
            if event.detail1 == 1 and event.source.getRole() == self.a.ROLE_POPUP_MENU:
                self.shown_menus.append(event.source)
        except Exception:
            pass

    def _on_name(self, event):
        try:
            if event.source.getRole() == self.a.ROLE_LABEL and event.source.parent.getRole() == self.a.ROLE_STATUS_BAR:
                self.announced.append(event.source.name)
        except Exception:
            pass

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def find_app(self, name):
        for i in range(self.desktop.childCount):
            child = self.desktop.getChildAtIndex(i)
            if child is not None and child.name == name:
                # Every read asks the window afresh: a cached name or row count would lie.
                child.setCacheMask(self.a.cache.NONE)
                self.app = child
                return child
        return None

    def walk(self, root, depth=12):
        """Every object under root, tables' cells left out (they are read as tables)."""
        out, todo = [], [(root, 0)]
        while todo:
            node, d = todo.pop()
            out.append(node)
            if d >= depth or node.getRole() in (self.a.ROLE_TABLE, self.a.ROLE_TABLE_CELL):
                continue
            for i in range(node.childCount - 1, -1, -1):
                child = node.getChildAtIndex(i)
                if child is not None:
                    todo.append((child, d + 1))
        return out

    def find(self, predicate, root=None):
        for node in self.walk(root or self.app):
            if predicate(node):
                return node
        return None

    def showing(self, node):
        return node.getState().contains(self.a.STATE_SHOWING)

    def extents(self, node):
        e = node.queryComponent().getExtents(self.a.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    def top_levels(self):
        return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]

    def window(self, roles, name=None):
        """A shown top-level window of the program of one of the roles, by name."""
        for w in self.top_levels():
            if w is not None and w.getRole() in roles and (name is None or w.name == name) \
                    and self.showing(w):
                return w
        return None

    def tables(self):
        return [n for n in self.walk(self.app) if n.getRole() == self.a.ROLE_TABLE]

    def table_by_headers(self, headers):
        for t in self.tables():
            table = t.queryTable()
            names = [table.getColumnDescription(c) for c in range(table.nColumns)]
            if names == headers:
                return t
        return None

    def rows(self, node):
        table = node.queryTable()
        return [tuple(table.getAccessibleAt(r, c).name for c in range(table.nColumns))
                for r in range(table.nRows)]

    def cell_extents(self, node, row, column):
        return self.extents(node.queryTable().getAccessibleAt(row, column))

    def row_selected(self, node, row):
        return bool(node.queryTable().isRowSelected(row))

    def text_of(self, node):
        t = node.queryText()
        return t.getText(0, t.characterCount)


# ---------------------------------------------------------------------------------------
# The walk.

class Run:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        self.steps = []
        self.figures = {}

    def shot(self, name):
        path = os.path.join(self.out, name + ".png")
        self.desk.screenshot(path)
        self.steps.append(path)
        print(f"e2e: screenshot {path}", flush=True)

    def step(self, text):
        print(f"e2e: {text}", flush=True)

    def main(self):
        os.makedirs(self.out, exist_ok=True)
        for old in os.listdir(self.out):
            if old.endswith(".png") or old.endswith(".log"):
                os.remove(os.path.join(self.out, old))
        work = tempfile.mkdtemp(prefix="kelvaro-e2e-")
        os.chmod(work, 0o700)
        procs = Processes(self.out)
        try:
            self._walk(procs, work)
        except BaseException:
            # What the screen showed when the walk stopped.
            if getattr(self, "desk", None):
                try:
                    self.shot("failure")
                except Exception:
                    pass
            raise
        finally:
            # Neither the walk's time limit nor a second stop signal may cut the clean-up short.
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            procs.stop_all()
            shutil.rmtree(work, ignore_errors=True)

    def _walk(self, procs, work):
        env = desktop_env(work)
        started = time.monotonic()
        self.desk = Desktop(procs, work, env)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        self.ax = ax = Accessibility()
        self.site = site = DemoSite(procs, self.args.demo_site, env, self.out)
        self.step(f"demo site at {site.address}, display {self.desk.display}")

        program_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.program = procs.start("kelvaro", [self.args.program], program_env)
        wait_until("the program on the accessibility bus", lambda: ax.find_app("kelvaro"), 60)
        frame = wait_until("the main window", lambda: ax.window((ax.a.ROLE_FRAME,), "Kelvaro"), 60)
        friends = wait_until("the friend list", lambda: ax.table_by_headers(["昵称", "资料页面", "状态"]), 30)
        coupons = ax.table_by_headers(["游戏名", "折扣力度", "有效日期"])
        results = ax.table_by_headers(["游戏名称", "拥有者"])
        keywords = ax.table_by_headers([""])
        check(coupons and results and keywords, "the window lacks one of its four lists")
        names = [t.name for t in (friends, results, keywords, coupons)]
        check(names == ["好友列表", "搜索结果", "关键字列表", "优惠券列表"], f"the lists' accessible names {names}")
        upper = [t.name for t in ax.tables() if t.name in names[:3]]
        check(upper == names[:3], f"the upper lists reach a screen reader in the order {upper}")
        status = ax.find(lambda n: n.getRole() == ax.a.ROLE_STATUS_BAR, frame)
        check(status is not None, "no status bar")
        self.figures["setting up to the main window on the bus (s)"] = round(time.monotonic() - started, 2)
        check(all(ax.rows(t) == [] for t in (friends, coupons, results, keywords)), "lists not empty at start")
        self.shot("00-start")

        # 设置: the demo address replaces the field's selected default.
        menu_bar = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_BAR, frame)
        settings = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == "设置", menu_bar)
        search = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == "搜索", menu_bar)
        check(settings and search, "menu bar lacks 设置 or 搜索")
        self.step("设置")
        self.desk.click_center(ax.extents(settings))
        dialog = wait_until("the settings prompt", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION), 20)
        field = ax.find(lambda n: n.getRole() in (ax.a.ROLE_TEXT, ax.a.ROLE_ENTRY), dialog)
        default = ax.text_of(field)
        check(re.fullmatch(r"http://[^/]+/profiles/\d{17}/", default), f"settings default {default!r}")
        self.shot("01-settings")
        self._type_into(field, dialog, site.address)
        self.shot("02-settings-typed")
        self._enter(dialog)
        wait_until("the settings prompt to close", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION) is None, 20)

        # 刷新好友列表 from the friend list's context menu.
        self.step("刷新好友列表")
        self._context_command(friends, "刷新好友列表")
        want_friends = [(n, site.base + p, s) for n, p, s, _ in DEMO_FRIENDS]
        got = wait_until("the friend rows", lambda: ax.rows(friends) if len(ax.rows(friends)) == len(want_friends) else None, 30)
        check(got == want_friends, f"friend rows\n  got  {got}\n  want {want_friends}")
        reqs = site.requests()
        check([r[3] for r in reqs] == [site.user_path + "/friends/"], f"requests after refresh: {[r[3] for r in reqs]}")
        self.shot("03-friends")

        # Select a friend: that friend's coupons.
        nickname, path, _status, want_coupons = DEMO_FRIENDS[SELECTED_FRIEND]
        self.step(f"select {nickname}")
        self.desk.click_center(ax.cell_extents(friends, SELECTED_FRIEND, 0))
        want = [(g, d, "") for g, d in want_coupons]
        got = wait_until("the coupon rows", lambda: ax.rows(coupons) if len(ax.rows(coupons)) == len(want) else None, 30)
        check(got == want, f"coupon rows of {nickname}\n  got  {got}\n  want {want}")
        reqs = site.wait_requests(2, 10, "the inventory request of the selection")
        check(reqs[1][3] == path + INVENTORY_SUFFIX, f"selection fetched {reqs[1][3]}")
        self.shot("04-coupons")

        # Two keywords.
        for n, word in enumerate(KEYWORDS):
            self.step(f"添加 {word}")
            self._context_command(keywords, "添加")
            dialog = wait_until("the keyword prompt", lambda: ax.window((ax.a.ROLE_DIALOG,), KEYWORD_CAPTION), 20)
            field = ax.find(lambda n: n.getRole() in (ax.a.ROLE_TEXT, ax.a.ROLE_ENTRY), dialog)
            check(ax.text_of(field) == "Pixel Piracy", f"keyword default {ax.text_of(field)!r}")
            self._type_into(field, dialog, word)
            self.shot(f"{5 + n:02d}-keyword-{n + 1}")
            self._enter(dialog)
            wait_until("the keyword prompt to close", lambda: ax.window((ax.a.ROLE_DIALOG,), KEYWORD_CAPTION) is None, 20)
            got = ax.rows(keywords)
            check(got == [(w,) for w in KEYWORDS[:n + 1]], f"keyword rows {got}")

        # The keyword the menu will act on stays highlighted while the menu is open.
        self.step("right-click the first keyword")
        self.desk.click_center(ax.cell_extents(keywords, 0, 0))
        wait_until("the first keyword selected", lambda: ax.row_selected(keywords, 0), 10)
        ax.pump()
        ax.shown_menus.clear()
        self.desk.click_center(ax.cell_extents(keywords, 0, 0), button=3)
        menu = wait_until("the keyword list's menu", lambda: ax.shown_menus and ax.shown_menus[-1], 20)
        check(ax.row_selected(keywords, 0), "the keyword is no longer selected with its menu open")
        self.shot("07-keyword-menu")
        self.desk.key("Escape")
        wait_until("the keyword list's menu to close", lambda: not ax.showing(menu), 20)
        # The keyboard's two context-menu keys open the focused list's menu too.
        for key in ("shift+F10", "Menu"):
            self.step(f"{key} in the keyword list")
            ax.pump()
            ax.shown_menus.clear()
            self.desk.key(key)
            menu = wait_until(f"the keyword list's menu by {key}", lambda: ax.shown_menus and ax.shown_menus[-1], 20)
            self.desk.key("Escape")
            wait_until("the keyword list's menu to close", lambda: not ax.showing(menu), 20)

        # 搜索: two messages, the run, the final message.
        ax.pump()
        ax.announced.clear()
        self.step("搜索")
        self.desk.click_center(ax.extents(search))
        self._message(FIRST_MESSAGE, "08-message-pause")
        estimate = f"预计本次扫描时间为{PAUSE_SECONDS * len(DEMO_FRIENDS)}秒左右"
        closed_at = self._message(estimate, "09-message-estimate")

        total = 2 + len(DEMO_FRIENDS)
        halfway = site.wait_requests(2 + len(DEMO_FRIENDS) // 2, 60, "half of the run's requests")
        self.shot("10-running")
        # A click on the first friend while the run pauses: it waits for the run's next pump,
        # selects the row there, and fetches nothing (the request log is checked below).
        self.step("click the first friend during the run")
        self.desk.click_center(ax.cell_extents(friends, 0, 0))
        reqs = site.wait_requests(total, PAUSE_SECONDS * len(DEMO_FRIENDS) + 60, "the run's inventory requests")
        want_results = expected_results()
        final = f"共找到了{len(want_results)}个结果"
        box = wait_until("the final message", lambda: ax.window((ax.a.ROLE_ALERT, ax.a.ROLE_DIALOG), "Kelvaro"), 60)
        text = self._message_text(box)
        check(text == final, f"final message {text!r}, want {final!r}")
        got = ax.rows(results)
        check(len(got) == len(want_results), f"{len(got)} result rows, but the message says {text!r}")
        check(got == want_results, f"result rows\n  got  {got}\n  want {want_results}")
        self.shot("11-message-final")
        self._enter(box)
        wait_until("the final message to close", lambda: ax.window((ax.a.ROLE_ALERT, ax.a.ROLE_DIALOG), "Kelvaro") is None, 20)
        wait_until("the status 完成", lambda: self._status_text(status) == "完成", 20)
        # A screen reader follows the run on the status line: each friend as the run reaches it,
        # then 完成.
        want_news = ["正在搜索库存：" + n for n, _, _, _ in DEMO_FRIENDS] + ["完成"]
        heard = wait_until("the status line's news over AT-SPI",
                           lambda: list(ax.announced) if ax.announced[-1:] == ["完成"] else None, 20)
        check(heard == want_news, f"status line announced\n  got  {heard}\n  want {want_news}")
        got = ax.rows(coupons)
        last = [(g, d, "") for g, d in DEMO_FRIENDS[-1][3]]
        check(got == last, f"coupon list after the run {got}, want the last friend's {last}")
        check(ax.rows(results) == want_results, "result rows changed after the final message")
        check(ax.rows(friends) == want_friends, "friend rows changed by the run")
        # The run leaves the selection on the last friend, whose coupons the list shows.
        last_row = len(DEMO_FRIENDS) - 1
        check(ax.row_selected(friends, last_row) and not ax.row_selected(friends, 0),
              "after the run the selection is not on the last friend alone")
        self.shot("12-final")

        self._check_log(site.requests(), closed_at)

        # The row clicked during the run: a click now shows its coupons.
        self.step("click the first friend after the run")
        self.desk.click_center(ax.cell_extents(friends, 0, 0))
        first = [(g, d, "") for g, d in DEMO_FRIENDS[0][3]]
        wait_until("the first friend's coupons", lambda: ax.rows(coupons) == first, 30)
        check(site.requests()[-1][3] == DEMO_FRIENDS[0][1] + INVENTORY_SUFFIX, "the click fetched another inventory")

        self._slow_site(frame, friends, status)
        self._close_during_pause(procs, work, env)
        self._close_while_open(procs, env)

        self.figures["whole walk (s)"] = round(time.monotonic() - started, 2)
        shutil.copyfile(os.path.join(self.out, "12-final.png"), os.path.join(self.out, "final.png"))
        if self.args.final_copy:
            shutil.copyfile(os.path.join(self.out, "12-final.png"), self.args.final_copy)
        for k, v in self.figures.items():
            print(f"e2e: {k}: {v}", flush=True)
        print("e2e: PASS", flush=True)

    def _slow_site(self, frame, friends, status):
        """The window stays alive while the site takes its time, and closing it always ends it."""
        ax, desk = self.ax, self.desk
        proxy = HoldingProxy(self.site)
        try:
            self.step(f"设置 to the slow site at {proxy.base}")
            menu_bar = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_BAR, frame)
            settings = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == "设置", menu_bar)
            search = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == "搜索", menu_bar)
            desk.click_center(ax.extents(settings))
            dialog = wait_until("the settings prompt", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION), 20)
            field = ax.find(lambda n: n.getRole() in (ax.a.ROLE_TEXT, ax.a.ROLE_ENTRY), dialog)
            self._type_into(field, dialog, proxy.base + self.site.user_path)
            self._enter(dialog)
            wait_until("the settings prompt to close", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION) is None, 20)
            self._context_command(friends, "刷新好友列表")
            want = [(n, proxy.base + p, s) for n, p, s, _ in DEMO_FRIENDS]
            wait_until("the friend rows from the slow site", lambda: ax.rows(friends) == want, 30)

            # A search whose second friend's inventory takes the site 6 seconds.
            held_friend = 1
            nickname, path = DEMO_FRIENDS[held_friend][0], DEMO_FRIENDS[held_friend][1]
            proxy.hold(path + INVENTORY_SUFFIX, 6)
            desk.click_center(ax.extents(search))
            arrow = cursor_image(desk.display)
            self._message(FIRST_MESSAGE, "13-slow-message-pause")
            self._message(f"预计本次扫描时间为{PAUSE_SECONDS * len(DEMO_FRIENDS)}秒左右", "14-slow-message-estimate")
            proxy.wait_held(path + INVENTORY_SUFFIX, 30)
            time.sleep(0.5)  # well inside the hold
            asked = time.monotonic()
            text = self._status_text(status)
            answered = time.monotonic() - asked
            self.figures["status read over AT-SPI during a held fetch (s)"] = round(answered, 3)
            check(answered < 1.0, f"the window took {answered:.2f} s to answer the accessibility bus")
            check(text == "正在搜索库存：" + nickname, f"status during {nickname}'s held fetch: {text!r}")
            busy = cursor_image(desk.display)
            check(busy[6] != arrow[6], "the pointer over the window is the same arrow during the held fetch")
            self.figures["pointer during the held fetch (sha1 of its image)"] = hashlib.sha1(busy[6]).hexdigest()[:12]
            desk.screenshot_with_cursor(os.path.join(self.out, "15-held-fetch.png"))
            self.steps.append(os.path.join(self.out, "15-held-fetch.png"))

            # While that inventory is held: right-click the keyword list, Down and Enter on 添加,
            # the keyword, Enter. It all waits for the run's next pump, lands once, and the
            # program neither spins nor grows meanwhile.
            self.step("add a keyword through the menu during the held fetch")
            rss_before = self._rss_kib()
            keywords = ax.table_by_headers([""])
            kx, ky, kw, kh = ax.extents(keywords)
            desk.click(kx + kw // 2, ky + kh - 30, button=3)
            desk.key("Down")
            desk.key("Return")
            desk.type(EXTRA_KEYWORD)
            desk.key("Return")
            check(self._status_text(status) == "正在搜索库存：" + nickname, "the run went on during the held fetch")
            check(ax.rows(keywords) == [(w,) for w in KEYWORDS], "the keyword came inside the held fetch")
            box = wait_until("the final message", lambda: ax.window((ax.a.ROLE_ALERT, ax.a.ROLE_DIALOG), "Kelvaro"),
                             PAUSE_SECONDS * len(DEMO_FRIENDS) + 60)
            got = ax.rows(keywords)
            check(got == [(w,) for w in KEYWORDS + [EXTRA_KEYWORD]], f"keyword rows after the run {got}")
            cpu = self._cpu_seconds()
            time.sleep(1.0)
            busy = self._cpu_seconds() - cpu
            rss_after = self._rss_kib()
            self.figures["CPU while the final message waits (s per s)"] = round(busy, 3)
            self.figures["memory growth over the keyword typed ahead (MiB)"] = round((rss_after - rss_before) / 1024, 1)
            check(busy < 0.5, f"the program spins: {busy:.2f} s of CPU in one second at the final message")
            check(rss_after - rss_before < 64 * 1024, f"the program grew by {(rss_after - rss_before) // 1024} MiB")
            self.shot("16-slow-message-final")
            self._enter(box)
            wait_until("the status 完成", lambda: self._status_text(status) == "完成", 20)
            after = cursor_image(desk.display)
            check(after[6] == arrow[6], "the pointer did not come back after the run")

            # A refresh the site holds for a minute: the close box still ends the program at once.
            proxy.hold(self.site.user_path + "/friends/", 60)
            self._context_command(friends, "刷新好友列表")
            proxy.wait_held(self.site.user_path + "/friends/", 30)
            time.sleep(0.5)
            # A screen reader's press on 设置 meanwhile: answered at once, and no prompt opens
            # inside the refresh's wait.
            self.step("press 设置 over AT-SPI during the held refresh")
            asked = time.monotonic()
            settings.queryAction().doAction(0)
            answered = time.monotonic() - asked
            self.figures["AT-SPI press answered during a held fetch (s)"] = round(answered, 3)
            check(answered < 1.0, f"the window took {answered:.2f} s to answer a press over AT-SPI")
            time.sleep(0.5)
            check(ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION) is None,
                  "the settings prompt opened inside the held refresh")
            self.step("close the window during the held refresh")
            self._close_and_wait("kelvaro", "a held refresh")
        finally:
            proxy.stop()

    def _start_program(self, procs, env, name):
        """One more program on the same desktop: its main window, friend list, 设置 and 搜索."""
        ax = self.ax
        program_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.program = procs.start(name, [self.args.program], program_env)
        ax.app = None
        wait_until(f"{name} on the accessibility bus", lambda: ax.find_app("kelvaro"), 60)
        frame = wait_until("its main window", lambda: ax.window((ax.a.ROLE_FRAME,), "Kelvaro"), 60)
        friends = wait_until("its friend list", lambda: ax.table_by_headers(["昵称", "资料页面", "状态"]), 30)
        menu_bar = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_BAR, frame)
        settings = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == "设置", menu_bar)
        search = ax.find(lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == "搜索", menu_bar)
        return frame, friends, settings, search

    def _close_while_open(self, procs, env):
        """The close box while the keyword list's menu is open, and while the settings prompt is:
        each program ends within 2 s with code 0."""
        ax, desk = self.ax, self.desk
        self.step("a program closed with the keyword list's menu open")
        self._start_program(procs, env, "kelvaro-3")
        keywords = ax.table_by_headers([""])
        kx, ky, kw, kh = ax.extents(keywords)
        ax.pump()
        ax.shown_menus.clear()
        desk.click(kx + kw // 2, ky + kh - 30, button=3)
        wait_until("the keyword list's menu", lambda: ax.shown_menus and ax.shown_menus[-1], 20)
        self.shot("19-close-menu")
        self._close_and_wait("kelvaro-3", "an open menu")

        self.step("a program closed with the settings prompt open")
        _frame, _friends, settings, _search = self._start_program(procs, env, "kelvaro-4")
        desk.click_center(ax.extents(settings))
        wait_until("the settings prompt", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION), 20)
        self.shot("20-close-prompt")
        self._close_and_wait("kelvaro-4", "the open settings prompt")

    def _close_during_pause(self, procs, work, env):
        """A new program, a search, and the close box during the pause before the second friend:
        the program ends within 2 s with code 0 and asks the site for nothing more."""
        ax, desk, site = self.ax, self.desk, self.site
        self.step("a second program for the close during the pause")
        frame, friends, settings, search = self._start_program(procs, env, "kelvaro-2")
        desk.click_center(ax.extents(settings))
        dialog = wait_until("the settings prompt", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION), 20)
        field = ax.find(lambda n: n.getRole() in (ax.a.ROLE_TEXT, ax.a.ROLE_ENTRY), dialog)
        self._type_into(field, dialog, site.address)
        self._enter(dialog)
        wait_until("the settings prompt to close", lambda: ax.window((ax.a.ROLE_DIALOG,), SETTINGS_CAPTION) is None, 20)
        self._context_command(friends, "刷新好友列表")
        wait_until("the friend rows", lambda: len(ax.rows(friends)) == len(DEMO_FRIENDS), 30)
        self._stop_halfway(ax.window((ax.a.ROLE_FRAME,), "Kelvaro"), search)
        desk.click_center(ax.extents(search))
        self._message(FIRST_MESSAGE, "22-pause-message")
        self._message(f"预计本次扫描时间为{PAUSE_SECONDS * len(DEMO_FRIENDS)}秒左右", "23-pause-estimate")
        before = len(site.requests())
        site.wait_requests(before + 1, 30, "the run's first inventory request")
        time.sleep(0.5)  # inside the 2-second pause before the second friend
        self.step("close the window during the pause")
        self._close_and_wait("kelvaro-2", "the pause")
        time.sleep(PAUSE_SECONDS + 0.5)
        asked = [r[3] for r in site.requests()[before:]]
        check(asked == [DEMO_FRIENDS[0][1] + INVENTORY_SUFFIX],
              f"requests of the run closed during its pause: {asked}")

    def _stop_halfway(self, frame, search):
        """A search with the one keyword, stopped with Escape in the pause after half the friends:
        the progress bar said how far it was, the results of that half stay, the status line
        reads 已停止, the bar is gone, and the site is asked nothing more."""
        ax, desk, site = self.ax, self.desk, self.site
        keywords = ax.table_by_headers([""])
        if not ax.rows(keywords):
            self._context_command(keywords, "添加")
            dialog = wait_until("the keyword prompt", lambda: ax.window((ax.a.ROLE_DIALOG,), KEYWORD_CAPTION), 20)
            self._enter(dialog)  # its default, Pixel Piracy
            wait_until("the keyword", lambda: ax.rows(keywords) == [("Pixel Piracy",)], 20)
        status = ax.find(lambda n: n.getRole() == ax.a.ROLE_STATUS_BAR, frame)
        results = ax.table_by_headers(["游戏名称", "拥有者"])
        self.step("搜索, stopped with Escape halfway")
        desk.click_center(ax.extents(search))
        self._message(FIRST_MESSAGE, "17-stop-message")
        self._message(f"预计本次扫描时间为{PAUSE_SECONDS * len(DEMO_FRIENDS)}秒左右", "18-stop-estimate")
        before = len(site.requests())
        half = len(DEMO_FRIENDS) // 2
        site.wait_requests(before + half, PAUSE_SECONDS * half + 30, "half of the run's inventory requests")
        time.sleep(0.5)  # inside the pause before the next friend
        bar = ax.find(lambda n: n.getRole() == ax.a.ROLE_PROGRESS_BAR, status)
        check(bar is not None and ax.showing(bar), "no progress bar in the status bar during the run")
        value = bar.queryValue()
        check((value.currentValue, value.maximumValue) == (half, len(DEMO_FRIENDS)),
              f"progress bar at {value.currentValue} of {value.maximumValue}, want {half} of {len(DEMO_FRIENDS)}")
        check(bar.description.startswith(f"{half}/{len(DEMO_FRIENDS)}，剩余约"), f"progress text {bar.description!r}")
        self.shot("19-stop-progress")
        self.desk.key("Escape")
        want = [(g, n) for n, _p, _s, coupons in DEMO_FRIENDS[:half] for g, _d in coupons
                if "Pixel Piracy" in g]
        self._message(f"共找到了{len(want)}个结果", "20-stop-message")
        wait_until("the status 已停止", lambda: self._status_text(status) == "已停止", 20)
        check(not ax.showing(bar), "the progress bar stays after the stop")
        got = ax.rows(results)
        check(got == want, f"results after the stop\n  got  {got}\n  want {want}")
        time.sleep(PAUSE_SECONDS + 0.5)
        asked = [r[3] for r in site.requests()[before:]]
        check(asked == [p + INVENTORY_SUFFIX for _, p, _, _ in DEMO_FRIENDS[:half]],
              "requests of the run stopped halfway:\n  " + "\n  ".join(asked))
        self.shot("21-stopped")

    def _close_and_wait(self, name, during):
        """The close box during a wait: the program must end within 2 s with code 0."""
        WATCHED.remove((name, self.program))
        sent = time.monotonic()
        self.desk.close_window("Kelvaro")
        try:
            code = self.program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs 30 s after its window was closed during {during}")
        took = time.monotonic() - sent
        self.figures[f"close during {during} to the end of the program (s)"] = round(took, 3)
        check(code == 0, f"the program ended with code {code} after its window was closed during {during}")
        check(took < 2.0, f"the program took {took:.2f} s to end after the close during {during}")

    def _proc_status(self, field):
        with open(f"/proc/{self.program.pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise Failure(f"no {field} for the program")

    def _rss_kib(self):
        return self._proc_status("VmRSS")

    def _cpu_seconds(self):
        with open(f"/proc/{self.program.pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    # -- helpers of the walk --------------------------------------------------------------

    def _type_into(self, field, dialog, text):
        ax = self.ax
        # The field opens with its whole default selected and the focus in it: typing
        # replaces it. Without a window manager the dialog may need a click to take the
        # keyboard; the click goes to its prompt, not the field, to keep the selection.
        if not field.getState().contains(ax.a.STATE_FOCUSED):
            self.step("the prompt has no keyboard yet: a click on its text")
            label = ax.find(lambda n: n.getRole() == ax.a.ROLE_LABEL, dialog)
            self.desk.click_center(ax.extents(label or dialog))
        wait_until("the field to have the keyboard", lambda: field.getState().contains(ax.a.STATE_FOCUSED), 10)
        self.desk.type(text)
        wait_until(f"the field to read {text!r}", lambda: ax.text_of(field) == text, 20)

    def _enter(self, window):
        """Enter, once the dialog has the keyboard (a key sent sooner would go elsewhere)."""
        ax = self.ax
        wait_until("the dialog to have the keyboard", lambda: any(
            n.getState().contains(ax.a.STATE_FOCUSED) for n in ax.walk(window)), 10)
        pressed = time.monotonic()  # before the key goes out: spans measured from it are upper bounds
        self.desk.key("Return")
        return pressed

    def _context_command(self, table, caption):
        ax = self.ax
        x, y, w, h = ax.extents(table)
        ax.pump()
        ax.shown_menus.clear()
        # Into the list's empty area, below its rows, as a right-click anywhere opens it.
        self.desk.click(x + w // 2, y + h - 30, button=3)
        menu = wait_until(f"the context menu with {caption}", lambda: ax.shown_menus and ax.shown_menus[-1], 20)
        item = wait_until(f"the item {caption}", lambda: ax.find(
            lambda n: n.getRole() == ax.a.ROLE_MENU_ITEM and n.name == caption, menu), 10)
        self.desk.click_center(ax.extents(item))
        wait_until("the context menu to close", lambda: not ax.showing(menu), 20)

    def _message_text(self, box):
        ax = self.ax
        labels = [n.name for n in ax.walk(box) if n.getRole() == ax.a.ROLE_LABEL and n.name]
        return labels[0] if labels else box.description

    def _message(self, text, shot):
        ax = self.ax
        box = wait_until(f"the message {text}", lambda: ax.window((ax.a.ROLE_ALERT, ax.a.ROLE_DIALOG), "Kelvaro"), 30)
        got = wait_until("its text", lambda: self._message_text(box), 10)
        check(got == text, f"message {got!r}, want {text!r}")
        self.shot(shot)
        pressed = self._enter(box)
        wait_until("the message to close", lambda: ax.window((ax.a.ROLE_ALERT, ax.a.ROLE_DIALOG), "Kelvaro") is None
                   or self._message_text(ax.window((ax.a.ROLE_ALERT, ax.a.ROLE_DIALOG), "Kelvaro")) != text, 20)
        return pressed

    def _status_text(self, status):
        ax = self.ax
        labels = [n.name for n in ax.walk(status) if n.getRole() == ax.a.ROLE_LABEL]
        return labels[0] if labels else None

    def _check_log(self, reqs, estimate_closed):
        site = self.site
        want = [site.user_path + "/friends/", DEMO_FRIENDS[SELECTED_FRIEND][1] + INVENTORY_SUFFIX]
        want += [p + INVENTORY_SUFFIX for _, p, _, _ in DEMO_FRIENDS]
        got = [r[3] for r in reqs]
        check(got == want, "requests\n  got  " + "\n       ".join(got) + "\n  want " + "\n       ".join(want))
        check(all(r[2] == "GET" for r in reqs), "a request other than GET")

        # Cookies: each client sends back what the site set on its own earlier answers.
        session = self._session_cookie()
        cookies = [r[4] for r in reqs]
        check(cookies[0] == "(none)", f"first friend page request sent Cookie {cookies[0]}")
        check(cookies[1] == "(none)", f"first inventory request sent Cookie {cookies[1]}")
        for target, cookie in zip(got[2:], cookies[2:]):
            check(cookie == session, f"{target} sent Cookie {cookie}, want {session}")

        # The run's inventory requests, by the site's own clock (whole seconds): a pause of
        # at least two seconds before each never shows as less than two.
        run = reqs[2:]
        stamps = [r[1] for r in run]
        gaps = [(b - a) % 86400 for a, b in zip(stamps, stamps[1:])]
        check(all(g >= PAUSE_SECONDS for g in gaps), f"run requests less than {PAUSE_SECONDS} s apart by the site's log: {gaps}")
        arrival = [r[0] for r in run]
        fine = [round(b - a, 3) for a, b in zip(arrival, arrival[1:])]
        self.figures["run request spacing by the site's stamps (s)"] = gaps
        self.figures["run request spacing by log arrival (s)"] = fine
        self.figures["min / max spacing by arrival (s)"] = (min(fine), max(fine))
        self.figures["Enter on the estimate to the first run request (s)"] = round(arrival[0] - estimate_closed, 3)
        self.figures["first to last run request (s)"] = round(arrival[-1] - arrival[0], 3)

    def _session_cookie(self):
        """The cookie the site hands out, asked of it on 127.0.0.1 once the walk is done."""
        self.step("the site's last friend page request in its log is this test asking for the cookie")
        conn = http.client.HTTPConnection("127.0.0.1", self.site.port, timeout=10)
        try:
            conn.request("GET", self.site.user_path + "/friends/")
            reply = conn.getresponse()
            reply.read()
            set_cookie = reply.getheader("Set-Cookie") or ""
        finally:
            conn.close()
        value = set_cookie.split(";")[0].strip()
        check(value.startswith("sessionid="), f"the site set no session cookie: {set_cookie!r}")
        return value


def desktop_env(work):
    """The environment of the desktop and the program: the caller's, without its display, buses and
    proxies, with a home and runtime folder of its own below work."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QT_", "DBUS_", "AT_SPI", "XDG_"))
           and k not in ("DISPLAY", "WAYLAND_DISPLAY")
           and not k.lower().endswith("_proxy")}
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), LANG="C.UTF-8", LC_ALL="C.UTF-8",
               no_proxy="*")
    return env


def system_python():
    """pyatspi comes with the system's Python; a python3 of its own earlier on PATH lacks it."""
    try:
        import pyatspi  # noqa: F401
        return None
    except ImportError:
        pass
    for candidate in ("/usr/bin/python3", "/bin/python3"):
        if os.path.exists(candidate) and os.path.realpath(candidate) != os.path.realpath(sys.executable):
            return candidate
    return None


def main():
    system = system_python()
    if system:
        os.execv(system, [system, os.path.abspath(__file__), *sys.argv[1:]])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built kelvaro")
    parser.add_argument("--demo-site", required=True, help="the built kelvaro-demo-site")
    parser.add_argument("--out", required=True, help="folder for screenshots and logs")
    parser.add_argument("--final-copy", help="also copy the final screenshot here")
    parser.add_argument("--timeout", type=float, default=360, help="the whole walk's limit in seconds")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "dbus-daemon", "dbus-send", "import"):
        if shutil.which(tool) is None:
            print(f"e2e: {tool} is missing (see scripts/deps.sh, E2E_PACKAGES)", file=sys.stderr)
            return 1

    return run_walk("e2e", args, Run, report=print_program_log)


def print_program_log(run):
    program_log = os.path.join(run.out, "kelvaro.stderr.log")
    if os.path.exists(program_log):
        with open(program_log, errors="replace") as f:
            tail = f.read()[-3000:]
        if tail.strip():
            print("e2e: the program's error output ends with:\n" + tail, file=sys.stderr)


def run_walk(label, args, make_run, report=None):
    """The whole walk of an end-to-end run: the demo site's table read, then make_run(args).main()
    within args.timeout, a signal or the time-out ending it as a failure. Prints the failure under
    label (and calls report with the run, when given); gives the exit code."""
    try:
        read_demo_friends(args.demo_site)
    except (Failure, OSError, subprocess.SubprocessError, ValueError, KeyError) as e:
        print(f"{label}: FAIL: the demo site's table: {e}", file=sys.stderr)
        return 1
    run = make_run(args)

    def on_signal(signum, _frame):
        raise Failure(f"stopped by signal {signum}")

    def on_timeout(_signum, _frame):
        raise Failure(f"the walk took longer than {args.timeout:.0f} s")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGALRM, on_timeout)
    signal.setitimer(signal.ITIMER_REAL, args.timeout)
    try:
        run.main()
    except Exception as e:  # a check that failed, or the walk's own error: both a failure
        signal.setitimer(signal.ITIMER_REAL, 0)
        if not isinstance(e, Failure):
            traceback.print_exc()
        print(f"{label}: FAIL: {e}", file=sys.stderr)
        print(f"{label}: screenshots and logs in {run.out}", file=sys.stderr)
        if report:
            report(run)
        return 1
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    return 0

if __name__ == "__main__":
    sys.exit(main())
