#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Kelvaro's window icon on X11, read from the real window under Xvfb (_NET_WM_ICON, xprop).

The program starts twice, each time with XDG data folders of its own, so that nothing installed
on this machine takes part:
- built in: no icon theme has a "kelvaro" entry, so the window carries the icon built into the
  program; every image of the property must equal, pixel for pixel, the PNG of its size in
  app/resources/, and the 16 and 32 pixel sizes must be there.
- theme: a hicolor theme whose "kelvaro" entry is one plain-coloured 48x48 PNG written here; the
  window must carry that picture and nothing else, so the theme comes before the built-in icon.

With --screenshot PATH the built-in start also runs under openbox and saves the window with its
frame (the title bar shows the icon) to PATH.

Everything it starts (X server, window manager, program) it stops again by process id.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "app", "resources")
BUILT_IN_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
THEME_SIZE = 48
THEME_PIXEL = 0xFFC03020  # opaque, a colour the built-in icon does not use
WINDOW_NAME = "^Kelvaro$"
# A child of a check that is killed outright must not outlive it.
DIE_WITH_PARENT = ["setpriv", "--pdeathsig", "KILL", "--"] if shutil.which("setpriv") else []


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, probe, timeout, procs=()):
    """Polls probe until it gives a true value; ends early when a watched process ends."""
    deadline = time.monotonic() + timeout
    while True:
        for name, proc in procs:
            if proc.poll() is not None:
                raise Failure(f"{name} ended with code {proc.returncode} while waiting for {what}")
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.1)


# ---------------------------------------------------------------------------------------
# PNG files: read the committed icons, write the theme's plain one (no imaging library needed).

def _chunks(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file")
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def read_png(path):
    """(width, height, [0xAARRGGBB...]) of an 8-bit RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    idat = b""
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and colour == 6 and interlace == 0,
                  f"{path}: expected 8-bit RGBA without interlacing")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    pixels = []
    for line in rows:
        for x in range(width):
            r, g, b, a = line[x * 4:x * 4 + 4]
            pixels.append(a << 24 | r << 16 | g << 8 | b)
    return width, height, pixels


def write_plain_png(path, size, argb):
    rgba = bytes(((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24))
    raw = b"".join(b"\0" + rgba * size for _ in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------
# Pixels: the property holds straight (not premultiplied) ARGB; Qt's pixmaps are premultiplied
# in between, so colour may differ by a rounding step where a pixel is partly transparent.

def _premultiplied(p):
    a = p >> 24
    return a, [((p >> s) & 0xFF) * a // 255 for s in (16, 8, 0)]


def same_pixel(p, q):
    (a, c), (b, d) = _premultiplied(p), _premultiplied(q)
    return abs(a - b) <= 1 and all(abs(x - y) <= 1 for x, y in zip(c, d))


# ---------------------------------------------------------------------------------------
# The X side.

class Session:
    def __init__(self, log_dir, env):
        self.log_dir = log_dir
        self.env = env
        self.started = []  # (name, Popen)

    def start(self, name, argv, env=None, pass_fds=()):
        out = open(os.path.join(self.log_dir, f"identity-{name}.log"), "wb")
        proc = subprocess.Popen(DIE_WITH_PARENT + argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, pass_fds=pass_fds, start_new_session=True)
        out.close()
        self.started.append((name, proc))
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(timeout=5)
            except ProcessLookupError:
                pass
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(timeout=5)
        self.started = [(n, p) for n, p in self.started if p is not proc]

    def stop_all(self):
        for _name, proc in reversed(list(self.started)):
            try:
                self.stop(proc)
            except Exception as e:  # keep stopping the others
                print(f"identity: stopping {proc.args[0]}: {e}", file=sys.stderr)

    def run(self, *argv):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)

    def start_x(self):
        read_end, write_end = os.pipe()
        # -displayfd: the server picks a free display number and tells us which.
        self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), f"Xvfb gave no display number: {number!r}")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def window(self, procs):
        def probe():
            found = self.run("xdotool", "search", "--onlyvisible", "--name", WINDOW_NAME).stdout.split()
            return found[0] if len(found) == 1 else None
        return wait_until("the window named Kelvaro", probe, 30, procs)

    def icon_images(self, window):
        """The images of _NET_WM_ICON: [(width, height, [0xAARRGGBB...])]."""
        # -len: xprop cuts a long property short unless told more; all eight sizes take 360 kB.
        out = self.run("xprop", "-len", "16777216", "-id", window, "-f", "_NET_WM_ICON", "32c",
                       "_NET_WM_ICON").stdout
        if "=" not in out:
            return []
        values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
        images, pos = [], 0
        while pos + 2 <= len(values):
            w, h = values[pos], values[pos + 1]
            check(w > 0 and h > 0 and pos + 2 + w * h <= len(values), f"_NET_WM_ICON is cut short: {out[:200]}")
            images.append((w, h, values[pos + 2:pos + 2 + w * h]))
            pos += 2 + w * h
        return images

    def cardinals(self, window, prop):
        out = self.run("xprop", "-id", window, "-notype", prop).stdout
        if "=" not in out:
            return None
        return [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]


def program_env(env, data_dirs):
    return dict(env, QT_QPA_PLATFORM="xcb", XDG_DATA_DIRS=data_dirs)


def start_program(session, program, data_dirs, name):
    proc = session.start(name, [program], env=program_env(session.env, data_dirs))
    window = session.window([(name, proc)])
    images = wait_until("an icon on the window", lambda: session.icon_images(window), 30, [(name, proc)])
    return proc, window, images


def check_built_in(images):
    sizes = sorted(w for w, _h, _p in images)
    print(f"identity: built-in icon sizes on the window: {sizes}")
    check(16 in sizes and 32 in sizes, f"the window's icon lacks 16 or 32 pixels: {sizes}")
    for w, h, pixels in images:
        check(w == h and w in BUILT_IN_SIZES, f"an icon image of {w}x{h} is not one of the built-in sizes")
        pw, ph, expected = read_png(os.path.join(RESOURCES, f"kelvaro-{w}.png"))
        check((pw, ph) == (w, h), f"kelvaro-{w}.png is {pw}x{ph}")
        wrong = [i for i, (p, q) in enumerate(zip(pixels, expected)) if not same_pixel(p, q)]
        if wrong:
            i = wrong[0]
            raise Failure(f"{w}x{h}: {len(wrong)} pixels differ from kelvaro-{w}.png, the first at "
                          f"({i % w}, {i // w}): {pixels[i]:08x} against {expected[i]:08x}")
        check(any(p >> 24 for p in pixels), f"{w}x{h}: the icon image is wholly transparent")


def check_theme(images):
    sizes = [(w, h) for w, h, _p in images]
    print(f"identity: theme icon sizes on the window: {sizes}")
    check(sizes == [(THEME_SIZE, THEME_SIZE)], f"expected the theme's one {THEME_SIZE}x{THEME_SIZE} image: {sizes}")
    _w, _h, pixels = images[0]
    others = [p for p in pixels if p != THEME_PIXEL]
    check(not others, f"{len(others)} pixels are not the theme icon's colour, e.g. {others[:1]}")


def screenshot(session, window, path):
    """The window with its frame, once the picture has stopped changing."""
    extents = wait_until("openbox to frame the window",
                         lambda: session.cardinals(window, "_NET_FRAME_EXTENTS"), 30)
    left, right, top, bottom = extents
    # xwininfo gives the client area's place on the screen; the frame lies around it.
    info = {}
    for line in session.run("xwininfo", "-id", window).stdout.splitlines():
        key, _, value = line.strip().partition(":")
        info[key] = value.strip()
    x, y = int(info["Absolute upper-left X"]) - left, int(info["Absolute upper-left Y"]) - top
    w, h = int(info["Width"]) + left + right, int(info["Height"]) + top + bottom
    previous = None
    for _ in range(20):
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                       env=session.env, check=True, timeout=30, capture_output=True)
        with open(path, "rb") as f:
            current = f.read()
        if current == previous:
            break
        previous = current
        time.sleep(0.3)
    print(f"identity: screenshot {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built kelvaro")
    parser.add_argument("--out", required=True, help="folder for the logs")
    parser.add_argument("--screenshot", help="also save the window under openbox to this PNG")
    parser.add_argument("--timeout", type=float, default=100, help="the whole check's limit in seconds")
    args = parser.parse_args()
    tools = ["Xvfb", "xdotool", "xprop"] + (["openbox", "xwininfo", "import"] if args.screenshot else [])
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"identity: {tool} is missing (see scripts/deps.sh, E2E_PACKAGES)", file=sys.stderr)
            return 1
    os.makedirs(args.out, exist_ok=True)

    def on_signal(signum, _frame):
        raise Failure(f"stopped by signal {signum}")

    def on_timeout(_signum, _frame):
        raise Failure(f"the check took longer than {args.timeout:.0f} s")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGALRM, on_timeout)
    signal.setitimer(signal.ITIMER_REAL, args.timeout)

    work = tempfile.mkdtemp(prefix="kelvaro-identity-")
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QT_", "XDG_", "DBUS_")) and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    session = Session(os.path.abspath(args.out), env)
    try:
        session.start_x()
        # No icon theme at all: only the icon built into the program can give the window one.
        no_themes = os.path.join(work, "no-themes")
        os.makedirs(no_themes)
        if args.screenshot:
            session.start("openbox", ["openbox", "--sm-disable"])
            wait_until("openbox", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                       session.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 30)
        proc, window, images = start_program(session, args.program, no_themes, "built-in")
        check_built_in(images)
        if args.screenshot:
            screenshot(session, window, os.path.abspath(args.screenshot))
        session.stop(proc)

        # A hicolor theme whose "kelvaro" entry differs from the built-in icon.
        theme = os.path.join(work, "theme", "icons", "hicolor")
        apps = os.path.join(theme, f"{THEME_SIZE}x{THEME_SIZE}", "apps")
        os.makedirs(apps)
        with open(os.path.join(theme, "index.theme"), "w") as f:
            f.write(f"[Icon Theme]\nName=Hicolor\nDirectories={THEME_SIZE}x{THEME_SIZE}/apps\n\n"
                    f"[{THEME_SIZE}x{THEME_SIZE}/apps]\nSize={THEME_SIZE}\nContext=Applications\nType=Threshold\n")
        write_plain_png(os.path.join(apps, "kelvaro.png"), THEME_SIZE, THEME_PIXEL)
        proc, window, images = start_program(session, args.program, os.path.join(work, "theme"), "theme")
        check_theme(images)
        session.stop(proc)
    except Failure as e:
        print(f"identity: FAIL: {e}", file=sys.stderr)
        print(f"identity: logs in {os.path.abspath(args.out)}", file=sys.stderr)
        return 1
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        session.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    print("identity: the window carries the built-in icon, and the theme's icon when there is one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
