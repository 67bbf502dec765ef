#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Kelvaro for Windows end to end: kelvaro.exe under Wine in Xvfb, the Linux demo site on
127.0.0.1, driven by real X input events only (xdotool), as tests/e2e/run_e2e.py drives the
Linux program.

The walk: 设置 -> demo address; 刷新好友列表 from the friend list's menu; select a friend; 添加
two keywords from the keyword list's menu; 搜索, closing the two messages, the run, the final
message; the close box. Wine has no accessibility bus, so places come from the window's
geometry and its fixed layout (scaled by dpi/96), and outcomes from the demo site's request log
(the same requests in the same order as the Linux end-to-end test wants, the run's two-second
spacing), from which windows are shown (the prompts' captions, the message boxes titled
Kelvaro, the popup menus), and from pixels: the lists' borders where the layout puts them, the
rows of text each list shows, the typed keywords' letters evenly spaced.
Every step is saved as a screenshot in --out; the window after the search also as final.png.

Everything it starts (X server, wineserver, the program, the demo site) it stops again, also
when a check fails. It talks to no address but 127.0.0.1.
"""

import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as linux  # noqa: E402  (the Linux walk's site, process and log helpers)
from run_e2e import (DEMO_FRIENDS, INVENTORY_SUFFIX, KEYWORD_CAPTION, KEYWORDS, PAUSE_SECONDS,  # noqa: E402
                     SELECTED_FRIEND, SETTINGS_CAPTION, WATCHED, DemoSite, Processes, check,
                     desktop_env, expected_results, read_line_from_fd, run_walk, wait_until)

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The window's layout at 96 dots per inch (app/TForm1.cpp); Qt scales it by dpi/96.
CLIENT_WIDTH = 1085
CENTRAL_HEIGHT = 690      # below the menu bar: upper row, splitter, page control
SPLITTER = 3
FRIEND_WIDTH = 177
RESULT_WIDTH = 360
UPPER_HEIGHT = 409
PAGE_HEIGHT = 278
STATUS_HEIGHT = 19

MAIN_TITLE = "Kelvaro"     # the main window and the message boxes
POPUP_TITLE = "kelvaro"    # Qt names its popup menus after the program


# ---------------------------------------------------------------------------------------
# The X server, read through Xlib: windows by exact name (Wine's windows are children of its
# desktop window), their places on the screen, and pixels.

class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Image:
    """Pixels of a screen rectangle, 32 bits each (blue, green, red, pad)."""

    def __init__(self, x, y, w, h, data, stride):
        self.x, self.y, self.w, self.h, self.data, self.stride = x, y, w, h, data, stride

    def rgb(self, x, y):
        """The pixel at screen coordinates x, y."""
        i = (y - self.y) * self.stride + (x - self.x) * 4
        d = self.data
        return d[i + 2], d[i + 1], d[i]

    def row(self, y, x0, x1):
        return [self.rgb(x, y) for x in range(x0, x1)]

    def column(self, x, y0, y1):
        return [self.rgb(x, y) for y in range(y0, y1)]


class X:
    def __init__(self, display):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                           ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.c_void_p)]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that goes away between two calls is an X error; Xlib's default handler
        # would end this process.
        self._on_error = _X_ERROR_HANDLER(lambda _d, _e: 0)
        x11.XSetErrorHandler(self._on_error)
        self.dpy = x11.XOpenDisplay(display.encode())
        check(self.dpy, f"cannot open display {display}")
        self.root = x11.XDefaultRootWindow(self.dpy)
        self.net_wm_name = x11.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)
        self.wm_name = x11.XInternAtom(self.dpy, b"WM_NAME", 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(kids), ctypes.byref(count)):
            return []
        out = [kids[i] for i in range(count.value)]
        if kids:
            self.x11.XFree(kids)
        return out

    def _name(self, window):
        for atom in (self.net_wm_name, self.wm_name):
            kind, fmt = ctypes.c_ulong(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            ok = self.x11.XGetWindowProperty(self.dpy, window, atom, 0, 1024, 0, 0, ctypes.byref(kind),
                                             ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                             ctypes.byref(data))
            if ok == 0 and data:
                raw = ctypes.string_at(data, count.value) if fmt.value == 8 else b""
                self.x11.XFree(data)
                if raw:
                    return raw.decode("utf-8", "replace")
        return None

    def geometry(self, window):
        """(x, y, width, height) on the screen, or None for a window not shown."""
        attrs = _XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)) or attrs.map_state != 2:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x11.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x),
                                              ctypes.byref(y), ctypes.byref(child)):
            return None
        return (x.value, y.value, attrs.width, attrs.height)

    def shown(self):
        """Every shown window two levels below the root: {id: (name, geometry)}."""
        self.x11.XSync(self.dpy, 0)
        out = {}
        for top in self._children(self.root):
            for w in [top] + self._children(top):
                g = self.geometry(w)
                if g and g[2] > 4 and g[3] > 4:
                    out[w] = (self._name(w), g)
        return out

    def named(self, name):
        return {w: g for w, (n, g) in self.shown().items() if n == name}

    def grab(self, x, y, w, h):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        check(image, f"XGetImage of {w}x{h}+{x}+{y} failed")
        try:
            c = image.contents
            check(c.bits_per_pixel == 32, f"a screen of {c.bits_per_pixel} bits per pixel")
            data = ctypes.string_at(c.data, c.bytes_per_line * c.height)
            return Image(x, y, w, h, data, c.bytes_per_line)
        finally:
            self.x11.XDestroyImage(image)


def luminance(p):
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) // 1000


def bands(flags, min_len=1):
    """(start, length) of the runs of true values."""
    out, start = [], None
    for i, f in enumerate(list(flags) + [False]):
        if f and start is None:
            start = i
        elif not f and start is not None:
            if i - start >= min_len:
                out.append((start, i - start))
            start = None
    return out


# ---------------------------------------------------------------------------------------
# The walk.

class Run:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        self.dpi = args.dpi
        self.scale = args.dpi / 96
        self.shots = []
        self.figures = {}

    def S(self, v):
        return int(round(v * self.scale))

    # -- output -----------------------------------------------------------------------

    def step(self, text):
        print(f"wine-e2e[{self.dpi}]: {text}", flush=True)

    def shot(self, name):
        path = os.path.join(self.out, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=30,
                       capture_output=True)
        self.shots.append(path)
        self.step(f"screenshot {path}")

    # -- input ------------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=20, capture_output=True)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", int(x), int(y))
        self.xdotool("click", button)

    def key(self, name):
        self.xdotool("key", name)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    # -- windows ----------------------------------------------------------------------

    def window(self, name, exclude=()):
        found = {w: g for w, g in self.x.named(name).items() if w not in exclude}
        check(len(found) <= 1, f"{len(found)} windows named {name!r}: {found}")
        return next(iter(found.items()), None)

    def wait_window(self, name, what, timeout=20, exclude=()):
        found = wait_until(what, lambda: self.window(name, exclude), timeout)
        self.wait_stable(found[1], what + " drawn")
        return found

    def wait_gone(self, window, what, timeout=20):
        wait_until(what, lambda: self.x.geometry(window) is None, timeout)

    def wait_stable(self, geometry, what, timeout=10):
        """Until two looks in a row see the same pixels: drawn, not drawing."""
        x, y, w, h = geometry
        last = [None]

        def same():
            now = self.x.grab(x, y, w, h).data
            if now == last[0]:
                return True
            last[0] = now
            return False

        wait_until(what, same, timeout)
        time.sleep(0.1)

    def popup(self, x, y, what):
        """A right-click at x, y and the popup menu it opens: (id, geometry)."""
        before = set(self.x.named(POPUP_TITLE))
        self.click(x, y, button=3)
        menu = wait_until(what, lambda: next(iter((w, g) for w, g in self.x.named(POPUP_TITLE).items()
                                                  if w not in before), None), 20)
        self.wait_stable(menu[1], what + " drawn")
        return menu

    def choose(self, menu, index, count, what):
        """Clicks item index of count in a shown popup menu and waits for it to close."""
        window, (mx, my, mw, mh) = menu
        self.click(mx + mw // 2, my + mh * (2 * index + 1) // (2 * count))
        self.wait_gone(window, f"the menu to close after {what}")

    # -- the window's layout ----------------------------------------------------------

    def measure(self):
        """Places in the main window from its frame and the fixed layout, each checked on the
        screen: the white insides of the lists where the layout puts them."""
        S = self.S
        fx, fy, fw, fh = self.frame
        border = (fw - S(CLIENT_WIDTH)) / 2
        check(0 <= border <= S(10), f"the window is {fw} px wide for a client area of {S(CLIENT_WIDTH)} px "
                                    f"at {self.dpi} dpi (frame border {border})")
        border = int(border)
        left, right, bottom = fx + border, fx + fw - border, fy + fh - border
        central = bottom - S(CENTRAL_HEIGHT)
        self.place = p = {
            "left": left, "right": right, "bottom": bottom, "central": central,
            "upper_bottom": central + S(UPPER_HEIGHT),
            "page_top": bottom - S(PAGE_HEIGHT),
            "results_left": left + S(FRIEND_WIDTH + SPLITTER),
            "keywords_left": left + S(FRIEND_WIDTH + SPLITTER + RESULT_WIDTH + SPLITTER),
        }
        # Across the upper row: the white insides of the three lists, with their edges where
        # the layout puts them.
        img = self.x.grab(fx, fy, fw, fh)
        y = central + S(300)
        white = bands([min(c) >= 250 for c in img.row(y, fx, fx + fw)], S(30))
        runs = [(fx + s, n) for s, n in white]
        want = [(left, S(FRIEND_WIDTH)), (p["results_left"], S(RESULT_WIDTH)),
                (p["keywords_left"], right - p["keywords_left"])]
        self.figures["white runs across the upper row (x, width)"] = runs
        check(len(runs) == 3, f"across the upper row at y={y}: white runs {runs}, want three lists near {want}")
        for (x0, n), (wx, wn), name in zip(runs, want, ("friend", "result", "keyword")):
            check(abs(x0 - wx) <= S(4) and abs((x0 + n) - (wx + wn)) <= S(4),
                  f"the {name} list's inside spans x {x0}..{x0 + n}, the layout puts the list at {wx}..{wx + wn}")
        # Down through the result list and the coupon list: where the upper row ends and the
        # page control's list begins and ends.
        x = p["results_left"] + S(RESULT_WIDTH) // 2
        down = [(fy + s, n) for s, n in bands([min(c) >= 250 for c in img.column(x, fy, fy + fh)], S(40))]
        self.figures["white runs down the result and coupon lists (y, height)"] = down
        check(len(down) == 2, f"down x={x}: white runs {down}, want the result list and the coupon list")
        (r0, rn), (c0, cn) = down
        check(abs((r0 + rn) - p["upper_bottom"]) <= S(4),
              f"the result list ends at y={r0 + rn}, the layout's upper row at {p['upper_bottom']}")
        check(c0 > p["page_top"] and abs((c0 + cn) - (bottom - S(STATUS_HEIGHT))) <= S(6),
              f"the coupon list spans y {c0}..{c0 + cn}, the page control {p['page_top']}..{bottom} "
              f"less its status line of {S(STATUS_HEIGHT)}")
        p["coupons_top"] = c0
        self.figures["main window frame (x, y, w, h)"] = self.frame
        self.figures["client area below the menu bar (w x h, and over the 96-dpi layout)"] = (
            f"{right - left}x{bottom - central}", round((right - left) / CLIENT_WIDTH, 3),
            round((bottom - central) / CENTRAL_HEIGHT, 3))

        # The menu bar's items: the runs of ink between the caption and the lists.
        cap_top, cap_height = p["caption"] = self._caption()
        menu_top = cap_top + cap_height + 1
        self.figures["caption (y, height)"] = p["caption"]
        check(S(12) <= central - menu_top <= S(30), f"a menu bar {central - menu_top} px high at {self.dpi} dpi")
        strip = self.x.grab(left, menu_top, S(300), central - menu_top - 1)
        ink = [any(luminance(strip.rgb(xx, yy)) < 140 for yy in range(strip.y, strip.y + strip.h))
               for xx in range(strip.x, strip.x + strip.w)]
        words = self._merge([(left + s, n) for s, n in bands(ink)], S(6))
        self.figures["menu bar items (x, width)"] = words
        check(len(words) == 2, f"menu bar: {len(words)} items of text at {words}, want 设置 and 搜索")
        rows = [yy for yy in range(strip.y, strip.y + strip.h)
                if any(luminance(strip.rgb(xx, yy)) < 140 for xx in range(strip.x, strip.x + strip.w))]
        menu_y = (rows[0] + rows[-1]) // 2
        p["settings"] = (words[0][0] + words[0][1] // 2, menu_y)
        p["search"] = (words[1][0] + words[1][1] // 2, menu_y)

    def _measure_now(self):
        self.frame = self.x.geometry(self.main_window)
        check(self.frame, "the main window is not shown")
        self.measure()

    @staticmethod
    def _merge(runs, gap):
        out = []
        for s, n in runs:
            if out and s - (out[-1][0] + out[-1][1]) <= gap:
                out[-1] = (out[-1][0], s + n - out[-1][0])
            else:
                out.append((s, n))
        return out

    def text_rows(self, x0, x1, y0, y1):
        """The rows of text in a strip of a list: (top, height) of each run of lines with ink."""
        img = self.x.grab(x0, y0, x1 - x0, y1 - y0)
        lines = [any(luminance(img.rgb(x, y)) < 140 for x in range(x0, x1)) for y in range(y0, y1)]
        return [(y0 + s, n) for s, n in bands(lines, max(3, self.S(4)))]

    def friend_rows(self):
        p, S = self.place, self.S
        rows = self.text_rows(p["left"] + S(4), p["left"] + S(FRIEND_WIDTH // 3 - 4), p["central"] + S(2),
                              p["upper_bottom"] - S(22))
        return rows[1:]  # under the header

    def result_rows(self):
        p, S = self.place, self.S
        rows = self.text_rows(p["results_left"] + S(4), p["results_left"] + S(150), p["central"] + S(2),
                              p["upper_bottom"] - S(22))
        return rows[1:]

    def keyword_rows(self):
        p, S = self.place, self.S
        # Its one column has no header text: every row of text is a keyword.
        return self.text_rows(p["keywords_left"] + S(4), p["keywords_left"] + S(40), p["central"] + S(2),
                              p["upper_bottom"] - S(22))

    def coupon_rows(self):
        p, S = self.place, self.S
        # From the top of the list's white inside, its header first.
        rows = self.text_rows(p["left"] + S(8), p["left"] + S(140), p["coupons_top"],
                              p["bottom"] - S(STATUS_HEIGHT + 2))
        return rows[1:]

    def _blue(self, geometry):
        x, y, w, h = geometry
        img = self.x.grab(x, y, w, h)
        d = img.data
        return sum(1 for i in range(0, len(d), 4) if d[i] - d[i + 2] > 60)

    def _type_over_default(self, dialog, text, what):
        """Types into a prompt whose field opens with its default selected: the selection's blue
        goes with the typing, which replaces it (the caption's blue stays as it was)."""
        geometry = self.x.geometry(dialog)
        before = self._blue(geometry)
        self.type(text)
        self.wait_stable(geometry, f"{what} typed and drawn")
        after = self._blue(geometry)
        self.figures.setdefault("blue pixels in a prompt before / after typing", []).append((before, after))
        check(before - after > self.S(40) * self.S(8),
              f"typing {what} took away no selection: {before} blue pixels in the prompt before, {after} after")

    def _letter_gaps(self, dialog):
        """The blank columns between the runs of ink in a prompt's field: the typed text's gaps
        between letters and between words (the cursor, where it shows, adds a narrow one)."""
        x, y, w, h = self.x.geometry(dialog)
        img = self.x.grab(x, y, w, h)
        # The field's inside: the tallest band of rows with a long run of white across them (the
        # frame's light edges are a few rows high).
        white = bands([bool(bands([min(c) >= 250 for c in img.row(yy, x, x + w)], self.S(200)))
                       for yy in range(y, y + h)])
        check(white, f"no white field in the prompt at {x},{y} {w}x{h}")
        start, height = max(white, key=lambda b: b[1])
        top, bottom = y + start, y + start + height - 1
        left, length = bands([min(c) >= 250 for c in img.row(top, x, x + w)], self.S(200))[0]  # above the text
        ink = [any(luminance(img.rgb(xx, yy)) < 140 for yy in range(top, bottom + 1))
               for xx in range(x + left + self.S(2), x + left + length - self.S(2))]
        runs = bands(ink)
        check(len(runs) >= 2, f"no text in the prompt's field: ink runs {runs}")
        return [b[0] - (a[0] + a[1]) for a, b in zip(runs, runs[1:])]

    def _check_letter_spacing(self, dialog, text):
        """The typed words are evenly set: the only gaps wider than two pixels of the 96-dpi
        layout are the spaces between words. Text laid out with the advances of the 96-dpi font
        but drawn at 1.5 times its size opens such gaps inside words ("Pixe l")."""
        gaps = self._letter_gaps(dialog)
        self.figures.setdefault("gaps in the typed keyword (px)", []).append(gaps)
        wide = [g for g in gaps if g > self.S(2)]
        check(len(wide) == text.count(" "),
              f"{text!r} typed: gaps of {gaps} px, of them {wide} wider than {self.S(2)} px at {self.dpi} dpi; "
              f"want only the {text.count(' ')} between words")

    def _highlighted(self, top, height):
        """Most of a friend row's width in the selection's colour (blue over white)."""
        p, S = self.place, self.S
        img = self.x.grab(p["left"] + S(2), top, S(FRIEND_WIDTH - 6), height)
        blue = sum(1 for y in range(img.y, img.y + img.h) for x in range(img.x, img.x + img.w)
                   if (lambda c: c[2] - c[0] > 60)(img.rgb(x, y)))
        return blue > img.w * img.h // 2

    def wait_rows(self, probe, count, what, timeout=30):
        return wait_until(what, lambda: (lambda rows: rows if len(rows) == count else None)(probe()), timeout)

    # -- the walk ---------------------------------------------------------------------

    def main(self):
        os.makedirs(self.out, exist_ok=True)
        for old in os.listdir(self.out):
            if old.endswith((".png", ".log", ".json")):
                os.remove(os.path.join(self.out, old))
        work = tempfile.mkdtemp(prefix="kelvaro-wine-e2e-")
        os.chmod(work, 0o700)
        procs = Processes(self.out)
        self.x = None
        try:
            self._walk(procs, work)
        except BaseException:
            if getattr(self, "env", None) and "DISPLAY" in self.env:
                try:
                    self.shot("failure")
                except Exception:
                    pass
            self._dump_state()
            raise
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            if self.x:
                self.x.close()
            self._stop_wine()
            procs.stop_all()
            shutil.rmtree(work, ignore_errors=True)
            with open(os.path.join(self.out, "figures.json"), "w", encoding="utf-8") as f:
                json.dump({"dpi": self.dpi, "figures": self.figures, "screenshots": self.shots}, f,
                          ensure_ascii=False, indent=1, default=str)

    def _dump_state(self):
        """What was shown and what ran when the walk stopped, for the failure's reader."""
        try:
            with open(os.path.join(self.out, "failure-state.log"), "w", encoding="utf-8") as f:
                if self.x:
                    for w, (name, g) in sorted(self.x.shown().items()):
                        f.write(f"window 0x{w:x} {name!r} {g}\n")
                for pid in linux._descendants_of(os.getpid()):
                    try:
                        with open(f"/proc/{pid}/cmdline", "rb") as c:
                            cmd = c.read().replace(b"\0", b" ").decode("utf-8", "replace")
                        with open(f"/proc/{pid}/stat") as st:
                            state = st.read().rsplit(")", 1)[1].split()[0]
                    except OSError:
                        continue
                    f.write(f"process {pid} {state} {cmd}\n")
        except Exception as e:  # the failure itself matters more
            print(f"wine-e2e: writing failure-state.log: {e}", file=sys.stderr)

    def _stop_wine(self):
        """Every Wine process of the prefix, by its own server."""
        if not getattr(self, "wine_env", None):
            return
        try:
            subprocess.run([self.wineserver, "-k"], env=self.wine_env, timeout=20, capture_output=True)
        except (OSError, subprocess.SubprocessError) as e:
            print(f"wine-e2e: wineserver -k: {e}", file=sys.stderr)

    def _walk(self, procs, work):
        args, S = self.args, self.S
        started = time.monotonic()
        env = self.env = desktop_env(work)

        # The prefix, made once and kept (scripts/wine-prefix.sh is quick when it is made).
        self.step(f"Wine prefix {args.prefix} at {self.dpi} dpi")
        made = subprocess.run(["bash", os.path.join(REPO, "scripts", "wine-prefix.sh"), args.prefix, str(self.dpi)],
                              env=env, capture_output=True, text=True, timeout=400)
        check(made.returncode == 0, f"scripts/wine-prefix.sh failed:\n{made.stdout}{made.stderr}")
        self.figures["prefix ready (s)"] = round(time.monotonic() - started, 2)

        # The screen: Wine's desktop fills it.
        width, height = (1280, 900) if self.dpi <= 96 else (S(1280), S(900))
        read_end, write_end = os.pipe()
        procs.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                             "-nolisten", "tcp", "-noreset", "+extension", "XTEST"], env, pass_fds=(write_end,))
        os.close(write_end)
        number = read_line_from_fd(read_end, 30, "Xvfb's display number")
        os.close(read_end)
        check(number.isdigit(), f"Xvfb gave no display number: {number!r}")
        env["DISPLAY"] = ":" + number
        self.x = X(env["DISPLAY"])

        self.site = site = DemoSite(procs, args.demo_site, env, self.out)
        self.step(f"demo site at {site.address}, display {env['DISPLAY']}")

        # Wine, quiet, without the Mono and Gecko installers; its server is ours for the run.
        wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
        self.wineserver = os.path.join(os.path.dirname(wine), "wineserver")
        if not os.access(self.wineserver, os.X_OK):
            self.wineserver = shutil.which("wineserver")
        self.wine_env = dict(env, WINEPREFIX=os.path.abspath(args.prefix), WINEDEBUG="-all",
                             WINEDLLOVERRIDES="mscoree,mshtml=")
        # A server left by an earlier run that was killed outright would serve this one.
        subprocess.run([self.wineserver, "-k"], env=self.wine_env, timeout=20, capture_output=True)
        server = procs.start("wineserver", [self.wineserver, "-f", "-p"], self.wine_env)
        # Wine's programs start a server of their own unless this one already listens: its
        # socket in the folder it works in.
        wait_until("the wineserver's socket", lambda: os.path.exists(f"/proc/{server.pid}/cwd/socket"), 30)
        exe = os.path.abspath(args.exe)
        windows_path = "Z:" + exe.replace("/", "\\")
        procs.start("kelvaro", [wine, "explorer", f"/desktop=kelvaro-e2e,{width}x{height}", windows_path],
                    self.wine_env)

        wait_until("kelvaro.exe to start", self._program_pids, 60)
        self.main_window, self.frame = wait_until(
            "the main window", lambda: next(iter((w, g) for w, g in self.x.named(MAIN_TITLE).items()
                                                 if g[2] > 400), None), 90)
        self.wait_stable(self.frame, "the main window drawn", 30)
        self.figures["start to the main window (s)"] = round(time.monotonic() - started, 2)
        # Measured again until it holds: a window still settling gets another look.
        wait_until("the window's layout where it should be", lambda: self._measure_now() or True, 30)
        p = self.place
        self.step(f"main window {self.frame}, places {p}")
        check(self.friend_rows() == [] and self.keyword_rows() == [] and self.result_rows() == []
              and self.coupon_rows() == [], "lists not empty at start")
        self.shot("00-start")

        # 设置: the field opens with its default selected; typing replaces it.
        self.step("设置")
        self.click(*p["settings"])
        dialog, _ = self.wait_window(SETTINGS_CAPTION, "the settings prompt")
        self.shot("01-settings")
        self._type_over_default(dialog, site.address, "the address")
        self.shot("02-settings-typed")
        self.key("Return")
        self.wait_gone(dialog, "the settings prompt to close")
        check(site.requests() == [], "a request before 刷新好友列表")

        # 刷新好友列表 from the friend list's context menu, opened in its empty area.
        self.step("刷新好友列表")
        menu = self.popup(p["left"] + S(FRIEND_WIDTH) // 2, p["upper_bottom"] - S(40), "the friend list's menu")
        self.shot("03-friend-menu")
        self.choose(menu, 0, 1, "刷新好友列表")
        reqs = site.wait_requests(1, 30, "the friend page request")
        check([r[3] for r in reqs] == [site.user_path + "/friends/"], f"requests after refresh: {[r[3] for r in reqs]}")
        rows = self.wait_rows(self.friend_rows, len(DEMO_FRIENDS), f"{len(DEMO_FRIENDS)} friend rows")
        self.figures["friend rows (y, height)"] = rows
        self.wait_stable(self.frame, "the friend list drawn")
        self.shot("04-friends")

        # Select a friend: that friend's coupons.
        nickname, path, _status, coupons = DEMO_FRIENDS[SELECTED_FRIEND]
        self.step(f"select {nickname}")
        top, h = rows[SELECTED_FRIEND]
        self.click(p["left"] + S(20), top + h // 2)
        reqs = site.wait_requests(2, 20, "the inventory request of the selection")
        check(reqs[1][3] == path + INVENTORY_SUFFIX, f"the click on row {SELECTED_FRIEND} fetched {reqs[1][3]}")
        self.wait_rows(self.coupon_rows, len(coupons), f"{len(coupons)} coupon rows of {nickname}")
        # The clicked row, and it alone, is drawn selected (the list has the keyboard).
        marked = wait_until("the clicked row drawn selected", lambda: (lambda m: m if m == [SELECTED_FRIEND] else None)(
            [i for i, (t, h) in enumerate(self.friend_rows()) if self._highlighted(t, h)]), 10)
        self.figures["rows drawn selected after the click"] = marked
        self.wait_stable(self.frame, "the coupon list drawn")
        self.shot("05-coupons")

        # Two keywords through the keyword list's menu: 添加 is its first of three items.
        shot = 6
        for n, word in enumerate(KEYWORDS):
            self.step(f"添加 {word}")
            menu = self.popup((p["keywords_left"] + p["right"]) // 2, p["upper_bottom"] - S(40),
                              "the keyword list's menu")
            self.shot(f"{shot:02d}-keyword-menu-{n + 1}")
            shot += 1
            self.choose(menu, 0, 3, "添加")
            dialog, _ = self.wait_window(KEYWORD_CAPTION, "the keyword prompt")
            self._type_over_default(dialog, word, "the keyword")
            self.shot(f"{shot:02d}-keyword-{n + 1}")
            shot += 1
            self._check_letter_spacing(dialog, word)
            self.key("Return")
            self.wait_gone(dialog, "the keyword prompt to close")
            self.wait_rows(self.keyword_rows, n + 1, f"{n + 1} keyword rows")

        # Shift+F10 opens the keyword list's menu (the list has the keyboard since its menu was
        # used), and leaves Windows in no menu mode of its own: after Escape, Down opens no
        # system menu.
        self.step("Shift+F10 in the keyword list, Escape, Down")
        windows = set(self.x.shown())
        self.key("shift+F10")
        menu = wait_until("the keyword list's menu by Shift+F10", lambda: next(iter(
            (w, g) for w, g in self.x.named(POPUP_TITLE).items() if w not in windows), None), 20)
        self.wait_stable(menu[1], "the menu by Shift+F10 drawn")
        self.key("Escape")
        self.wait_gone(menu[0], "the menu to close after Escape")
        self.key("Down")
        time.sleep(1.0)
        opened = {w: v for w, v in self.x.shown().items() if w not in windows}
        check(not opened, f"Down after Shift+F10 and Escape opened windows: {opened}")

        # 搜索: two messages, then the run.
        self.step("搜索")
        self.click(*p["search"])
        first, _ = self.wait_window(MAIN_TITLE, "the first message", exclude=(self.main_window,))
        self.shot(f"{shot:02d}-message-pause")
        shot += 1
        self.key("Return")
        self.wait_gone(first, "the first message to close")
        second, _ = self.wait_window(MAIN_TITLE, "the estimate message", exclude=(self.main_window, first))
        self.shot(f"{shot:02d}-message-estimate")
        shot += 1
        check(len(site.requests()) == 2, "the run began before its messages were closed")
        self.key("Return")
        self.wait_gone(second, "the estimate message to close")

        total = 2 + len(DEMO_FRIENDS)
        site.wait_requests(2 + len(DEMO_FRIENDS) // 2, 60, "half of the run's requests")
        self.shot(f"{shot:02d}-running")
        shot += 1
        # Impatience while the run pauses: a click on the first friend and a right-click on the
        # keyword list wait for the run's next pump. The click fetches nothing (the request log
        # is checked below); the menu opens there, and the run goes on once Escape closes it.
        self.step("click the first friend during the run")
        top, h = rows[0]
        self.click(p["left"] + S(20), top + h // 2)
        self.step("the keyword list's menu during the run, closed with Escape")
        menu = self.popup((p["keywords_left"] + p["right"]) // 2, p["upper_bottom"] - S(40),
                          "the keyword list's menu during the run")
        self.shot(f"{shot:02d}-menu-during-run")
        shot += 1
        self.key("Escape")
        self.wait_gone(menu[0], "the menu to close after Escape")
        site.wait_requests(total, PAUSE_SECONDS * len(DEMO_FRIENDS) + 60, "the run's inventory requests")
        final, _ = self.wait_window(MAIN_TITLE, "the final message", 60,
                                    exclude=(self.main_window, first, second))
        want_results = expected_results()
        got = self.wait_rows(self.result_rows, len(want_results), f"{len(want_results)} result rows")
        self.figures["result rows (y, height)"] = got
        self.shot(f"{shot:02d}-message-final")
        shot += 1
        self.key("Return")
        self.wait_gone(final, "the final message to close")
        # After the run the coupon list shows the last friend's.
        self.wait_rows(self.coupon_rows, len(DEMO_FRIENDS[-1][3]), "the last friend's coupon rows")
        self.wait_stable(self.frame, "the window after the run")
        self.shot(f"{shot:02d}-final")
        shot += 1
        # The window alone, frame and caption included, for the docs.
        fx, fy, fw, fh = self.frame
        self.final = os.path.join(self.out, "final.png")
        subprocess.run(["convert", self.shots[-1], "-crop", f"{fw}x{fh}+{fx}+{fy}", "+repage", self.final],
                       check=True, timeout=30, capture_output=True)

        self._check_log(site.requests())

        # The close box, drawn by Wine at the caption's right end: the program ends.
        self.step("the close box")
        close_box = self._close_box()
        WATCHED[:] = [(n, proc) for n, proc in WATCHED if n != "kelvaro"]  # Wine's desktop may end with it
        self.click(*close_box)
        self.wait_gone(self.main_window, "the main window to close after its close box", 20)
        wait_until("kelvaro.exe to end", lambda: not self._program_pids(), 20)
        self.shot(f"{shot:02d}-closed")
        self.figures["whole walk (s)"] = round(time.monotonic() - started, 2)
        if args.final_copy:
            shutil.copyfile(self.final, args.final_copy)
        for k, v in self.figures.items():
            print(f"wine-e2e[{self.dpi}]: {k}: {v}", flush=True)
        print(f"wine-e2e[{self.dpi}]: PASS", flush=True)

    def _caption(self):
        """Wine's caption: the first long run of one colour down the frame's middle (the menu bar's
        comes next)."""
        fx, fy, fw, _fh = self.frame
        img = self.x.grab(fx + fw // 2, fy, 1, self.place["central"] - fy)
        column = img.column(fx + fw // 2, fy, self.place["central"])
        runs, start = [], 0
        for i in range(1, len(column) + 1):
            if i == len(column) or max(abs(a - b) for a, b in zip(column[i], column[start])) > 24:
                runs.append((fy + start, i - start))
                start = i
        long = [r for r in runs if r[1] >= self.S(12)]
        check(long, f"no caption above the menu bar: runs of one colour {runs}")
        return long[0]

    def _close_box(self):
        """Where Wine draws the close box: square buttons as high as the caption less a margin,
        the close box rightmost."""
        top, height = self.place["caption"]
        return (self.place["right"] - height // 2 - self.S(1), top + height // 2)

    def _program_pids(self):
        out = []
        for pid in linux._descendants_of(os.getpid()):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmd = f.read()
            except OSError:
                continue
            if b"kelvaro.exe" in cmd.lower() and b"explorer" not in cmd.lower() and linux._alive(pid):
                out.append(pid)
        return out

    def _check_log(self, reqs):
        """The same list the Linux end-to-end test wants (run_e2e.Run._check_log): the friend page,
        the selected friend's inventory, then every friend's inventory in order, all GET, each
        client sending back the cookie the site set, the run two seconds apart or more."""
        site = self.site
        want = [site.user_path + "/friends/", DEMO_FRIENDS[SELECTED_FRIEND][1] + INVENTORY_SUFFIX]
        want += [p + INVENTORY_SUFFIX for _, p, _, _ in DEMO_FRIENDS]
        got = [r[3] for r in reqs]
        check(got == want, "requests\n  got  " + "\n       ".join(got) + "\n  want " + "\n       ".join(want))
        check(all(r[2] == "GET" for r in reqs), "a request other than GET")
        cookies = [r[4] for r in reqs]
        check(cookies[0] == "(none)" and cookies[1] == "(none)", f"first requests sent cookies {cookies[:2]}")
        check(len(set(cookies[2:])) == 1 and cookies[2].startswith("sessionid="),
              f"the run's requests sent cookies {sorted(set(cookies[2:]))}")
        run = reqs[2:]
        stamps = [r[1] for r in run]
        gaps = [(b - a) % 86400 for a, b in zip(stamps, stamps[1:])]
        check(all(g >= PAUSE_SECONDS for g in gaps),
              f"run requests less than {PAUSE_SECONDS} s apart by the site's log: {gaps}")
        arrival = [r[0] for r in run]
        fine = [round(b - a, 3) for a, b in zip(arrival, arrival[1:])]
        self.figures["request log"] = f"{len(got)} requests, equal to the Linux end-to-end test's expected list"
        self.figures["run request spacing by the site's stamps (s)"] = gaps
        self.figures["min / max spacing by arrival (s)"] = (min(fine), max(fine))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the built kelvaro.exe")
    parser.add_argument("--demo-site", required=True, help="the Linux build's kelvaro-demo-site")
    parser.add_argument("--prefix", required=True, help="the Wine prefix (made by scripts/wine-prefix.sh if needed)")
    parser.add_argument("--dpi", type=int, default=96, help="the prefix's screen density")
    parser.add_argument("--out", required=True, help="folder for screenshots and logs")
    parser.add_argument("--final-copy", help="also copy the final window (final.png) here")
    parser.add_argument("--timeout", type=float, default=240, help="the whole walk's limit in seconds")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import", "convert", "setpriv"):
        if shutil.which(tool) is None:
            print(f"wine-e2e: {tool} is missing", file=sys.stderr)
            return 1
    if not (shutil.which("wine64") or os.access("/usr/lib/wine/wine64", os.X_OK)):
        print("wine-e2e: wine64 is missing", file=sys.stderr)
        return 1
    return run_walk(f"wine-e2e[{args.dpi}]", args, Run)

if __name__ == "__main__":
    sys.exit(main())
