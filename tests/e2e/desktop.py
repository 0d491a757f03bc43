"""A private X desktop for the end-to-end tests and the Linux demo, and the programs on it.

`Desktop` takes a desktop from the launcher every suite shares (tests/x11_support/x11_desktop.py:
Xvfb on a free display, openbox, trayer as the tray host at the top, like the Mac's menu bar)
and gives the programs it starts there a fresh HOME and XDG_CONFIG_HOME in a temporary folder.
It acts on the screen through the X server as a person would (xdotool, XTest), reads the screen
(xwd) and the window tree (xwininfo, xprop), and stops everything it started.

Only the Python standard library and Debian's X tools are used: Xvfb, openbox, trayer, xdotool,
xwd (x11-apps), xwininfo and xprop (x11-utils), xrandr (x11-xserver-utils).
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11_support"))

import x11_desktop  # noqa: E402
from conditions import E2EError, wait_until  # noqa: E402
from images import Image  # noqa: E402
from windows import parse_tree  # noqa: E402
from xtest import XTestPointer  # noqa: E402

TOOLS = ["Xvfb", "openbox", "trayer", "xpdf", "xdotool", "xwininfo", "xprop", "xwd", "xrandr",
         "tesseract"]

# Every key a test may press, released in teardown whatever happened.
KEYS_TO_RELEASE = ["Right", "Left", "a", "n", "Shift_L", "Shift_R", "Control_L", "Control_R",
                   "Alt_L", "Super_L", "Escape", "Return"]


def missing_tools():
    """The programs of TOOLS that are not on PATH (scripts/install-deps installs them all)."""
    return [tool for tool in TOOLS if shutil.which(tool) is None]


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


def _die_with_parent():
    """In the child before exec: a SIGTERM when the driver dies, even by SIGKILL (a ctest
    timeout), so nothing it started outlives its test. Linux only; elsewhere nothing."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


class Desktop:
    """A private X server with a window manager and a tray host, and the programs on it."""

    def __init__(self, workdir=None, size=(1280, 800), tray=True, keep=False,
                 window_manager=True):
        self.own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="lumart-e2e-")
        self.keep = keep
        self.size = size
        self.processes = []
        self.home = os.path.join(self.workdir, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.workdir, "runtime")
        for path in (self.home, self.config, self.runtime):
            os.makedirs(path, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self._pointer = None
        self.private = None
        try:
            self.private = x11_desktop.PrivateDesktop(size=size, tray=tray, env=self._base_env(),
                                                      log_dir=self.workdir,
                                                      window_manager=window_manager)
        except x11_desktop.DesktopError as error:
            self.close()
            raise E2EError(str(error))
        self.display = self.private.number
        self.env = self.private.environment(self._base_env())
        try:
            if tray:
                wait_until(lambda: self.tray_panel() is not None, 30, "trayer's panel")
        except BaseException:
            self.close()
            raise

    # The environment every program on this desktop gets: its own HOME and configuration, no
    # session bus (so Qt takes the X11 tray path) and a UTF-8 locale.
    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                            "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "SESSION_MANAGER")}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        return env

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
        if self.private is not None and self.private.alive():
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
        if self.private is not None:
            self.private.close()
            self.private = None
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
        return parse_tree(self._tree(["xwininfo", "-root", "-tree"]))

    def _tree(self, argv):
        # xwininfo walks the tree one request at a time and gives up when a window it has just
        # listed is gone (a menu that closes, a panel that hides): walk it again.
        for attempt in range(5):
            result = subprocess.run(argv, env=self.env, capture_output=True, timeout=10)
            if result.returncode == 0:
                return result.stdout.decode(errors="replace")
        raise E2EError("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                               result.stderr.decode(errors="replace")))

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
        return parse_tree(self._tree(["xwininfo", "-id", str(wid), "-tree"]))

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


