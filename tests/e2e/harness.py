"""A private X desktop for the end-to-end tests and the Linux demo.

`Desktop` starts Xvfb on a free display, openbox as the window manager and trayer as the tray host
(a bar at the top, like the Mac's menu bar), with a fresh HOME and XDG_CONFIG_HOME in a temporary
folder. It starts other programs on that display (the agent, xpdf, the probe window), acts on the
screen through the X server as a person would (xdotool: keys and clicks through XTest), reads the
screen (xwd, decoded here) and stops everything it started.

Only the Python standard library and Debian's X tools are used: Xvfb, openbox, trayer, xdotool,
xwd (x11-apps), xwininfo and xprop (x11-utils).
"""

import ctypes
import fcntl
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

# The agent's tray menu, read as its text rows top to bottom (separators are not rows).
MENU_STATUS = 0
MENU_TEACH_NEXT = 1
MENU_TEACH_PREVIOUS = 2
MENU_TOGGLE = 3
MENU_REMOVE = 4
MENU_CHECK_PERMISSION = 5
MENU_QUIT = 6

STORE_NAME = "LumartYon.profiles.v1"

# Every key a test may press, released in teardown whatever happened.
KEYS_TO_RELEASE = ["Right", "Left", "a", "Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L",
                   "Super_L", "Escape", "Return"]


class E2EError(AssertionError):
    """A check that failed, with what was seen."""


TOOLS = ["Xvfb", "openbox", "trayer", "xpdf", "xdotool", "xwininfo", "xprop", "xwd",
         "tesseract"]


def missing_tools():
    """The programs of TOOLS that are not on PATH (scripts/install-deps installs them all)."""
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it returns something truthy; raises E2EError after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise E2EError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# --- images ------------------------------------------------------------------------------------

class Image:
    """An RGB image, 3 bytes a pixel, rows top to bottom."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    @classmethod
    def from_xwd(cls, data):
        # XWD: a header of big-endian 32-bit fields, the window name, the colour map, the pixels.
        fields = struct.unpack(">25I", data[:100])
        header_size, _version, pixmap_format, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
        ncolors = fields[19]
        if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth not in (24, 32):
            raise E2EError("unexpected xwd format %d, %d bits a pixel, depth %d"
                           % (pixmap_format, bits_per_pixel, depth))
        if (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
            raise E2EError("unexpected xwd colour masks")
        # With windows of several visuals on screen (Qt's menus use an ARGB one) xwd composes
        # the picture itself and writes 24 bits a pixel; otherwise it is the server's 32.
        size = bits_per_pixel // 8
        start = header_size + ncolors * 12
        pixels = data[start:start + bytes_per_line * height]
        if bytes_per_line != width * size:
            pixels = b"".join(pixels[row * bytes_per_line:row * bytes_per_line + width * size]
                              for row in range(height))
        rgb = bytearray(width * height * 3)
        if byte_order == 0:  # LSBFirst: B G R (X)
            rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::size], pixels[1::size], pixels[0::size]
        else:  # MSBFirst: (X) R G B
            o = size - 3
            rgb[0::3], rgb[1::3], rgb[2::3] = (pixels[o::size], pixels[o + 1::size],
                                               pixels[o + 2::size])
        return cls(width, height, bytes(rgb))

    def crop(self, x, y, width, height):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            raise E2EError("crop %dx%d+%d+%d lies outside the %dx%d image"
                           % (width, height, x, y, self.width, self.height))
        rows = [self.rgb[(row * self.width + x0) * 3:(row * self.width + x1) * 3]
                for row in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def row(self, y):
        return self.rgb[y * self.width * 3:(y + 1) * self.width * 3]

    def differing_pixels(self, other):
        """How many pixels differ; images of different sizes differ everywhere."""
        if (self.width, self.height) != (other.width, other.height):
            return max(self.width * self.height, other.width * other.height)
        count = 0
        for y in range(self.height):
            a, b = self.row(y), other.row(y)
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if a[i:i + 3] != b[i:i + 3]:
                    count += 1
        return count

    def save_png(self, path):
        def chunk(kind, body):
            crc = zlib.crc32(kind + body) & 0xFFFFFFFF
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


def luminance(rgb):
    r, g, b = rgb
    return (299 * r + 587 * g + 114 * b) // 1000


# --- windows -----------------------------------------------------------------------------------

class Window:
    """One line of `xwininfo -tree`: a window with its geometry in root coordinates."""

    def __init__(self, wid, name, res_name, res_class, width, height, x, y, depth):
        self.id = wid
        self.name = name
        self.res_name = res_name
        self.res_class = res_class
        self.width = width
        self.height = height
        self.x = x
        self.y = y
        self.depth = depth
        self.children = []

    def center(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def __repr__(self):
        return "Window(0x%x %r %r/%r %dx%d+%d+%d)" % (self.id, self.name, self.res_name,
                                                      self.res_class, self.width, self.height,
                                                      self.x, self.y)


_TREE_LINE = re.compile(
    r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"(.*?)" "(.*?)")?\)\s+'
    r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


def parse_tree(text):
    """The windows of `xwininfo -tree` output as a forest (children nested by indentation)."""
    roots, stack = [], []
    for line in text.splitlines():
        m = _TREE_LINE.match(line)
        if not m:
            continue
        indent = len(m.group(1))
        window = Window(int(m.group(2), 16), m.group(3), m.group(4), m.group(5),
                        int(m.group(6)), int(m.group(7)), int(m.group(10)), int(m.group(11)),
                        indent)
        while stack and stack[-1].depth >= indent:
            stack.pop()
        (stack[-1].children if stack else roots).append(window)
        stack.append(window)
    return roots


# --- processes ---------------------------------------------------------------------------------

class Process:
    def __init__(self, name, popen, log_path):
        self.name = name
        self.popen = popen
        self.log_path = log_path

    def alive(self):
        return self.popen.poll() is None

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self, grace=2.0):
        """SIGTERM to the process group it leads, then SIGKILL after `grace` seconds."""
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.popen.pid, signal.SIGKILL)  # whatever of its group is left
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.popen.wait(grace)
        except subprocess.TimeoutExpired:
            pass


class XTestPointer:
    """Pointer motion and buttons through the XTest extension on a connection of our own."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise E2EError("cannot open %s for XTest" % display_name)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.x11.XSync(self.display, 0)

    def button(self, button, down):
        self.xtst.XTestFakeButtonEvent(self.display, button, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)

    def click(self, button=1):
        self.button(button, True)
        self.button(button, False)

    def close(self):
        for button in (1, 3):
            self.button(button, False)
        self.x11.XCloseDisplay(self.display)


def _die_with_parent():
    """In the child before exec: a SIGTERM when the driver dies, even by SIGKILL (a ctest
    timeout), so no X server outlives its test. Linux only; elsewhere nothing."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def _display_range():
    spec = os.environ.get("LUMART_E2E_DISPLAYS", "70-89")
    first, _, last = spec.partition("-")
    return range(int(first), int(last or first) + 1)


class Desktop:
    """A private X server with a window manager and a tray host, and the programs on it."""

    def __init__(self, workdir=None, size=(1280, 800), tray=True, keep=False):
        self.own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="lumart-e2e-")
        self.keep = keep
        self.size = size
        self.processes = []
        self.display = None
        self.home = os.path.join(self.workdir, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.workdir, "runtime")
        for path in (self.home, self.config, self.runtime):
            os.makedirs(path, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = None
        self._pointer = None
        self._display_claim = None
        try:
            self._start_server()
            self.spawn("openbox", ["openbox", "--sm-disable"])
            wait_until(self._window_manager_ready, 10, "openbox to take over the screen")
            if tray:
                self.spawn("trayer", ["trayer", "--edge", "top", "--align", "right",
                                      "--widthtype", "request", "--height", "24",
                                      "--SetDockType", "true", "--SetPartialStrut", "true"])
                wait_until(lambda: self.tray_panel() is not None, 10, "trayer's panel")
        except BaseException:
            self.close()
            raise

    # The environment every program on this desktop gets: its own HOME and configuration, no
    # session bus (so Qt takes the X11 tray path) and a UTF-8 locale.
    def _make_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                            "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "SESSION_MANAGER")}
        env.update({
            "DISPLAY": ":%d" % self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        return env

    def _start_server(self):
        # Tests run in parallel: a display is ours once we hold its flock (taken without
        # waiting) and the X server answering on it is the Xvfb we started, as its lock file
        # says. Xvfb's own lock alone would let two tests that start at once share one server.
        width, height = self.size
        for number in _display_range():
            claim = open("/tmp/.lumart-e2e-display-%d.lock" % number, "a")
            try:
                fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                claim.close()
                continue
            if (os.path.exists("/tmp/.X%d-lock" % number) or
                    os.path.exists("/tmp/.X11-unix/X%d" % number)):
                claim.close()
                continue
            self.display = number
            self.env = self._make_env()
            proc = self.spawn("xvfb", ["Xvfb", ":%d" % number, "-screen", "0",
                                       "%dx%dx24" % (width, height), "-nolisten", "tcp",
                                       "-noreset"])
            try:
                wait_until(lambda: not proc.alive() or (self._lock_owner(number) ==
                                                        proc.popen.pid and
                                                        self._server_answers()), 10,
                           "Xvfb on :%d" % number)
            except E2EError:
                pass
            if proc.alive() and self._lock_owner(number) == proc.popen.pid:
                self._display_claim = claim
                return
            proc.stop()
            self.processes.remove(proc)
            claim.close()
        raise E2EError("no free X display in %s" % os.environ.get("LUMART_E2E_DISPLAYS", "70-89"))

    @staticmethod
    def _lock_owner(number):
        try:
            with open("/tmp/.X%d-lock" % number) as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return None

    def _server_answers(self):
        return subprocess.run(["xprop", "-root", "-len", "0"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def _window_manager_ready(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id #" in out

    # --- running programs ---

    def spawn(self, name, argv, env=None):
        log_path = os.path.join(self.workdir, "%s.log" % name)
        suffix = 1
        while os.path.exists(log_path):
            suffix += 1
            log_path = os.path.join(self.workdir, "%s-%d.log" % (name, suffix))
        log = open(log_path, "wb")
        popen = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, start_new_session=True,
                                 preexec_fn=_die_with_parent)
        log.close()
        proc = Process(name, popen, log_path)
        self.processes.append(proc)
        return proc

    def run(self, argv, check=True, timeout=10):
        """Runs a short X tool on this display and returns its standard output."""
        result = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise E2EError("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                   result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def close(self):
        """Releases every key a test may hold and stops everything, newest first."""
        if self.display is not None and self.processes and self.processes[0].alive():
            try:
                self.run(["xdotool", "keyup"] + KEYS_TO_RELEASE, check=False)
            except (subprocess.TimeoutExpired, OSError):
                pass
        if self._pointer is not None:
            self._pointer.close()
            self._pointer = None
        for proc in reversed(self.processes):
            proc.stop()
        self.processes = []
        if self._display_claim is not None:
            self._display_claim.close()
            self._display_claim = None
        if self.own_workdir and not self.keep:
            shutil.rmtree(self.workdir, ignore_errors=True)

    # --- reading the screen ---

    def screenshot(self):
        # xwd fails now and then when a window it is composing vanishes under it (a menu that
        # closes, a panel that hides): take another.
        for attempt in range(5):
            result = subprocess.run(["xwd", "-root", "-silent"], env=self.env,
                                    capture_output=True, timeout=10)
            if result.returncode == 0 and len(result.stdout) > 100:
                return Image.from_xwd(result.stdout)
            time.sleep(0.05)
        raise E2EError("xwd failed: %s" % result.stderr.decode(errors="replace"))

    def windows(self):
        return parse_tree(self.run(["xwininfo", "-root", "-tree"]))

    def top_level(self):
        """The root's children, each with its subtree: override-redirect windows (menus, the
        message panel) and openbox's frames, which hold the managed clients."""
        return self.windows()

    def tray_panel(self):
        for top in self.windows():
            for window in top.walk():
                if window.res_name == "panel" and window.res_class == "trayer":
                    return window
        return None

    def map_state(self, wid):
        out = self.run(["xwininfo", "-id", str(wid)], check=False)
        m = re.search(r"Map State:\s+(\w+)", out)
        return m.group(1) if m else None

    def client_windows(self):
        """The window manager's client list (_NET_CLIENT_LIST), oldest first."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False)
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def active_window(self):
        out = self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
        m = re.search(r"0x[0-9a-f]+", out)
        return int(m.group(0), 16) if m else None

    def wm_class(self, wid):
        out = self.run(["xprop", "-id", str(wid), "WM_CLASS"], check=False)
        return tuple(re.findall(r'"(.*?)"', out))

    def find_client(self, res_class, timeout=10):
        def look():
            for wid in self.client_windows():
                if len(self.wm_class(wid)) == 2 and self.wm_class(wid)[1] == res_class:
                    return wid
            return None
        return wait_until(look, timeout, "a window of class %s" % res_class)

    def geometry(self, wid):
        """The client area of a window in root coordinates: (x, y, width, height)."""
        out = self.run(["xwininfo", "-id", str(wid)])
        value = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            value[key] = int(re.search(r"%s:\s+(-?\d+)" % label, out).group(1))
        return value["x"], value["y"], value["width"], value["height"]

    def wait_new_window(self, before, what, timeout=10):
        """The first viewable top-level window bigger than an icon whose id is not in `before`."""
        def look():
            for window in self.top_level():
                if (window.id not in before and window.width > 60 and window.height > 60 and
                        self.map_state(window.id) == "IsViewable"):
                    return window
            return None
        return wait_until(look, timeout, what)

    def subtree(self, wid):
        return parse_tree(self.run(["xwininfo", "-id", str(wid), "-tree"]))

    # --- acting as a person ---

    def key(self, keys):
        """Presses and releases a key or chord through XTest (xdotool syntax: "Right",
        "shift+Right"); teardown releases every key of KEYS_TO_RELEASE whatever happened."""
        self.run(["xdotool", "key", keys])

    # The pointer moves through XTest motion events, as a mouse moves it (xdotool's mousemove
    # warps it instead, and its --sync waits for ever when the pointer is already there).
    def click(self, x, y, button=1):
        self.pointer.move(x, y)
        self.pointer.click(button)

    def move_pointer(self, x, y):
        self.pointer.move(x, y)

    @property
    def pointer(self):
        if self._pointer is None:
            self._pointer = XTestPointer(":%d" % self.display)
        return self._pointer

    def activate(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], timeout=10)
        wait_until(lambda: self.active_window() == wid, 5, "window 0x%x to become active" % wid)

    def move_resize(self, wid, x, y, width, height):
        self.run(["xdotool", "windowsize", "--sync", str(wid), str(width), str(height)])
        self.run(["xdotool", "windowmove", "--sync", str(wid), str(x), str(y)])


# --- the programs on the desktop ----------------------------------------------------------------

class Probe:
    """The probe window: every key, click and focus change it receives, from its log."""

    def __init__(self, desktop, binary, geometry="400x300+300+200", wm_class="LumartProbe",
                 extra_args=()):
        self.desktop = desktop
        self.wm_class = wm_class
        self.proc = desktop.spawn("probe", [binary, "--geometry", geometry, "--class", wm_class]
                                  + list(extra_args))
        ready = wait_until(lambda: re.search(r"^ready window=(0x[0-9a-f]+)", self.proc.log(),
                                             re.M), 10, "the probe window to map")
        self.window = int(ready.group(1), 16)
        wait_until(lambda: self.window in desktop.client_windows(), 10,
                   "the window manager to manage the probe")

    def events(self):
        return [line for line in self.proc.log().splitlines()
                if not line.startswith(("ready", "configure", "grabbed"))]

    def mark(self):
        """Where the log stands now; `since(mark)` gives what came later."""
        return len(self.events())

    def since(self, mark):
        return self.events()[mark:]

    def geometry(self):
        return self.desktop.geometry(self.window)


class Reader:
    """xpdf showing a generated PDF, with its page area and its toolbar's page buttons."""

    def __init__(self, desktop, pdf, geometry="620x720+80+50"):
        self.desktop = desktop
        self.proc = desktop.spawn("xpdf", ["xpdf", "-geometry", geometry, "-z", "page", pdf])
        self.window = desktop.find_client("Xpdf")
        wait_until(lambda: self._toolbar_buttons(), 10, "xpdf's toolbar")
        wait_until(lambda: self.page_area_drawn(), 10, "xpdf to draw the page")

    def _toolbar_buttons(self):
        """The buttons of the toolbar, left to right: back, first/prev-many, previous page, next
        page, next-many, forward, ..."""
        for top in self.desktop.subtree(self.window):
            for window in top.walk():
                kids = window.children
                if len(kids) >= 10 and all(k.height == kids[0].height for k in kids):
                    return sorted(kids, key=lambda k: k.x)
        return None

    def previous_button(self):
        return self._toolbar_buttons()[2]

    def next_button(self):
        return self._toolbar_buttons()[3]

    def page_region(self):
        """A rectangle in the middle of the page area: it changes with every page turn."""
        x, y, width, height = self.desktop.geometry(self.window)
        return x + width // 4, y + height // 5, width // 2, height // 2

    def page_image(self):
        return self.desktop.screenshot().crop(*self.page_region())

    def page_area_drawn(self):
        image = self.page_image()
        return any(luminance(image.pixel(x, y)) < 60
                   for y in range(0, image.height, 7) for x in range(0, image.width, 7))


class Agent:
    """The real lumart-yon on the desktop, found through its icon in trayer's panel."""

    def __init__(self, desktop, binary, extra_args=()):
        self.desktop = desktop
        self.proc = desktop.spawn("agent", [binary] + list(extra_args))
        self.icon = wait_until(self._find_icon, 15, "the agent's icon in the tray")

    def _find_icon(self):
        if not self.proc.alive():
            raise E2EError("the agent exited with %s:\n%s" % (self.proc.popen.returncode,
                                                              self.proc.log()))
        panel = self.desktop.tray_panel()
        if panel is None:
            return None
        for window in panel.walk():
            if window is not panel and window.res_class and window.res_class != "trayer":
                return window
        return None

    def store_path(self):
        return os.path.join(self.desktop.config, "lumart-yon", STORE_NAME)

    def stored(self):
        try:
            with open(self.store_path(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def open_menu(self):
        """Right-clicks the tray icon and waits for the new menu window; returns a Menu."""
        before = {w.id for w in self.desktop.top_level()}
        self.icon = wait_until(self._find_icon, 5, "the agent's icon in the tray")
        self.desktop.click(*self.icon.center(), button=3)
        window = self.desktop.wait_new_window(before, "the tray menu to open")
        return Menu(self.desktop, window)

    def stop(self):
        self.proc.stop()
        self.desktop.processes.remove(self.proc)

    def panel(self):
        """The agent's message panel (440 x 72, on top) when it is on screen."""
        for window in self.desktop.top_level():
            if (window.res_class == self.icon.res_class and
                    (window.width, window.height) == (440, 72) and
                    self.desktop.map_state(window.id) == "IsViewable"):
                return window
        return None

    def panel_image(self):
        window = self.panel()
        if window is None:
            return None
        return self.desktop.screenshot().crop(window.x, window.y, window.width, window.height)

    def panel_text(self):
        """What the message panel says, read by OCR (tesseract, Turkish), or None when it is not
        on screen."""
        image = self.panel_image()
        if image is None:
            return None
        path = os.path.join(self.desktop.workdir, "panel-ocr.png")
        image.save_png(path)
        # One thread: tests run side by side, and a panel is a few words.
        result = subprocess.run(["tesseract", path, "-", "-l", "tur", "--psm", "6"],
                                capture_output=True, timeout=30,
                                env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        if result.returncode != 0:
            raise E2EError("tesseract failed: %s" % result.stderr.decode(errors="replace"))
        return result.stdout.decode(errors="replace")

    def wait_panel_text(self, expected, timeout=10):
        """Waits until the message panel reads `expected` (see same_text)."""
        seen = []

        def reads():
            text = self.panel_text()
            seen.append(text)
            return text is not None and same_text(text, expected)
        try:
            wait_until(reads, timeout, "the message panel to read %r" % expected, interval=0.1)
        except E2EError:
            raise E2EError("the message panel never read %r; it read %r" % (
                expected, [t for t in seen[-3:]]))

    def stored_profiles(self):
        """The stored table as JSON, or {} when there is none or it cannot be read."""
        data = self.stored()
        if data is None:
            return {}
        try:
            table = json.loads(data)
        except ValueError:
            return {}
        return table if isinstance(table, dict) else {}

    def stored_point(self, app_class, action):
        profile = self.stored_profiles().get(app_class)
        return profile.get(action) if isinstance(profile, dict) else None

    def teach(self, index, x, y, app_class, on_prompt=None):
        """Picks a teach command in the menu, waits for the prompt, clicks at (x, y) as the user
        does, and returns the point the agent then stores for the application."""
        action = "next" if index == MENU_TEACH_NEXT else "previous"
        before = self.stored_point(app_class, action)
        # The panel may still show an earlier message: the prompt is the panel showing something
        # else, so the click below cannot come before the agent took the command.
        earlier = self.panel_image()
        self.open_menu().choose(index)
        wait_until(lambda: (lambda now: now is not None and (earlier is None or
                                                             now.rgb != earlier.rgb))(
            self.panel_image()), 10, "the teaching prompt")
        if on_prompt:
            on_prompt()
        self.desktop.click(x, y)
        return wait_until(
            lambda: (lambda p: p if p and p != before else None)(
                self.stored_point(app_class, action)), 10,
            "the taught %s point of %s in the stored table" % (action, app_class))


class Menu:
    """An open tray menu, read from the screen: its rows, separators and which rows are grey."""

    def __init__(self, desktop, window):
        self.desktop = desktop
        self.window = window
        self.image = self._settled_image()
        self.rows = self._find_rows()

    def _settled_image(self):
        """The menu's pixels once two screenshots in a row agree (it is drawn after mapping)."""
        # Qt maps a new popup at a default place and size, then moves it under the icon: the
        # geometry counts only once it stays put, as do the pixels.
        previous = None

        def settled():
            nonlocal previous
            x, y, width, height = self.desktop.geometry(self.window.id)
            shot = self.desktop.screenshot().crop(x, y, width, height)
            now = ((x, y, width, height), shot)
            same = (previous is not None and now[0] == previous[0] and
                    shot.rgb == previous[1].rgb and self._has_text(shot))
            previous = now
            if not same:
                return None
            self.window.x, self.window.y, self.window.width, self.window.height = now[0]
            return shot
        return wait_until(settled, 10, "the menu to be drawn", interval=0.1)

    @staticmethod
    def _has_text(image):
        return any(luminance(image.pixel(x, y)) < 80
                   for y in range(image.height) for x in range(0, image.width, 3))

    def _find_rows(self):
        """Bands of rows holding text, top to bottom, as (top, bottom, darkest luminance).

        The background is the colour most common in the menu's middle column; separators are
        one or two rows that differ from it nearly all the way across; text rows differ only here
        and there."""
        image = self.image
        counts = {}
        for y in range(image.height):
            p = image.pixel(image.width // 2, y)
            counts[p] = counts.get(p, 0) + 1
        background = max(counts, key=counts.get)
        margin = 4  # the frame
        bands, current = [], None
        for y in range(margin, image.height - margin):
            inked = [luminance(image.pixel(x, y)) for x in range(margin, image.width - margin)
                     if sum(abs(a - b) for a, b in zip(image.pixel(x, y), background)) > 60]
            span = image.width - 2 * margin
            is_text = 0 < len(inked) < span * 0.8
            if is_text:
                if current is None:
                    current = [y, y, min(inked)]
                else:
                    current[1] = y
                    current[2] = min(current[2], min(inked))
            elif current is not None:
                bands.append(tuple(current))
                current = None
        if current is not None:
            bands.append(tuple(current))
        # Glyph parts separated by a blank row (the dots of "ö", "İ") belong to one item.
        merged = []
        for band in bands:
            if merged and band[0] - merged[-1][1] <= 3:
                top, _, dark = merged[-1]
                merged[-1] = (top, band[1], min(dark, band[2]))
            else:
                merged.append(band)
        return merged

    def row_center(self, index):
        if index >= len(self.rows):
            raise E2EError("the menu shows %d text rows, wanted row %d" % (len(self.rows), index))
        top, bottom, _ = self.rows[index]
        return self.window.x + self.window.width // 3, self.window.y + (top + bottom) // 2

    def is_grey(self, index):
        """Enabled items are drawn in near-black text; disabled ones in grey."""
        return self.rows[index][2] > 90

    def choose(self, index):
        self.desktop.click(*self.row_center(index))
        self.wait_closed()

    def close(self):
        self.desktop.key("Escape")
        self.wait_closed()

    def wait_closed(self):
        wait_until(lambda: self.desktop.map_state(self.window.id) != "IsViewable", 5,
                   "the menu to close")


def _ocr_words(text):
    # OCR reads the arrows ← and → as dashes, or not at all: they, and any word of punctuation
    # alone, are left out on both sides; everything else must match, letter for letter.
    words = text.replace("←", " ").replace("→", " ").split()
    return [w for w in words if any(ch.isalnum() for ch in w)]


def same_text(seen, expected):
    """Whether OCR output `seen` says `expected`, up to line breaks and the arrows."""
    return _ocr_words(seen) == _ocr_words(expected)


def write_store(desktop, document):
    """Writes a stored table by hand where the agent reads it: compact JSON or raw bytes."""
    folder = os.path.join(desktop.config, "lumart-yon")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, STORE_NAME)
    data = document if isinstance(document, bytes) else json.dumps(
        document, separators=(",", ":"), ensure_ascii=False).encode()
    with open(path, "wb") as f:
        f.write(data)
    return path


def reference_menu(desktop, binary, items, at=(60, 60)):
    """The pixels of a plain Qt menu showing `items` (see menu_reference.cpp), as a Menu."""
    before = {w.id for w in desktop.top_level()}
    proc = desktop.spawn("menu-reference", [binary, str(at[0]), str(at[1])] + list(items))
    try:
        window = desktop.wait_new_window(before, "the reference menu to open")
        return Menu(desktop, window)
    finally:
        proc.stop()
        desktop.processes.remove(proc)


def expected_menu_items(status, remove_enabled, toggle="Yön tuşlarını kapat"):
    """The agent's tray menu as menu_reference.cpp takes it: ten entries, top to bottom."""
    return ["~" + status, "-", "Sonraki sayfa düğmesini öğret…", "Önceki sayfa düğmesini öğret…",
            "-", toggle, ("" if remove_enabled else "~") + "Bu uygulamanın ayarını sil", "-",
            "Erişilebilirlik iznini kontrol et", "Lumart Yön'den çık\tCtrl+Q"]


def compare_menus(seen, expected):
    """A list of what differs between two menus read from the screen; empty when they match."""
    problems = []
    if (seen.window.width, seen.window.height) != (expected.window.width,
                                                   expected.window.height):
        problems.append("menu size %dx%d, expected %dx%d" % (
            seen.window.width, seen.window.height, expected.window.width,
            expected.window.height))
    if len(seen.rows) != len(expected.rows):
        problems.append("%d text rows, expected %d" % (len(seen.rows), len(expected.rows)))
    width = min(seen.image.width, expected.image.width)
    for index, (a, b) in enumerate(zip(seen.rows, expected.rows)):
        top, bottom = min(a[0], b[0]), max(a[1], b[1])
        if (a[0], a[1]) != (b[0], b[1]):
            problems.append("row %d at %d..%d, expected %d..%d" % (index, a[0], a[1], b[0], b[1]))
            continue
        mine = seen.image.crop(0, top, width, bottom - top + 1)
        theirs = expected.image.crop(0, top, width, bottom - top + 1)
        diff = mine.differing_pixels(theirs)
        if diff:
            problems.append("row %d: %d pixels differ" % (index, diff))
    return problems
