"""A private headless sway desktop for the Wayland agent's end-to-end tests: sway (run as an
unprivileged user when the tests run as root, since sway refuses root), a session bus with a
tray watcher, the tests' resident virtual keyboard and pointer (lumart_wayland_poke), test
readers, the agent. Everything is waited for by condition, never by time; the deadlines only
bound a failure. Screenshots with grim."""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import tray  # noqa: E402

DEADLINE = 60.0
WIDTH, HEIGHT = 1280, 800
SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests


def wait_for(what, predicate, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)


def skip_unless_possible():
    for tool in ("sway", "swaymsg", "grim", "dbus-daemon"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed (scripts/install-deps installs it)" % tool)
            sys.exit(SKIP)
    if os.geteuid() == 0:
        if not shutil.which("setpriv"):
            print("SKIP: running as root and setpriv is missing: sway refuses to run as root")
            sys.exit(SKIP)
        try:
            pwd.getpwnam("nobody")
        except KeyError:
            print("SKIP: running as root and there is no user 'nobody' to run sway as")
            sys.exit(SKIP)


class Lines:
    """A process's stdout, line by line, collected by a thread."""

    def __init__(self, process):
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(process.stdout,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in iter(stream.readline, ""):
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)


class Reader:
    def __init__(self, desktop, app_id):
        self.app_id = app_id
        self.process = desktop._start([desktop.reader_program, app_id], env=desktop.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      text=True)
        self.out = Lines(self.process)
        wait_for(app_id + " ready", lambda: "ready" in self.out.snapshot())
        self.window = wait_for(app_id + "'s window",
                               lambda: (desktop.window(app_id) or {}).get("settled")
                               and desktop.window(app_id))

    def page(self):
        pages = [int(line.split()[1]) for line in self.out.snapshot() if line.startswith("page ")]
        return pages[-1] if pages else 1

    def keys(self):
        return [line[4:] for line in self.out.snapshot() if line.startswith("key ")]

    def clicks(self):
        return [line[8:] for line in self.out.snapshot() if line.startswith("clicked ")]

    def button(self, which):
        """The centre of the reader's button in display space (the reader's own layout)."""
        frame = self.window["frame"]
        x, y = (80, 420) if which == "prev" else (560, 420)
        return frame[0] + x, frame[1] + y


class Desktop:
    def __init__(self, agent, poke, reader, shots, outputs=1, swaybar=False):
        skip_unless_possible()
        self.agent_program, self.poke_program, self.reader_program = agent, poke, reader
        self.shots = shots
        os.makedirs(shots, exist_ok=True)
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="lumart-wayland-")
        os.chmod(self.root, 0o755)
        self.runtime = os.path.join(self.root, "run")
        os.mkdir(self.runtime, 0o700)
        self.config_home = os.path.join(self.root, "config")
        as_root = os.geteuid() == 0
        if as_root:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.runtime, nobody.pw_uid, nobody.pw_gid)
        config = os.path.join(self.root, "sway.conf")
        with open(config, "w") as f:
            # Side by side, left to right.
            for i in range(outputs):
                f.write("output HEADLESS-%d resolution %dx%d position %d 0\n"
                        % (i + 1, WIDTH, HEIGHT, i * WIDTH))
            f.write("default_border pixel 2\nfocus_follows_mouse no\n")
            f.write("xwayland disable\n")
            # A second mode, as sway's default configuration has.
            f.write('mode "resize" {\n    bindsym Escape mode "default"\n}\n')
            if swaybar:
                # sway's own bar with its tray, which is then the bus's tray watcher too.
                f.write("bar {\n    position top\n    tray_output *\n"
                        "    status_command while :; do echo; sleep 3600; done\n}\n")
        os.chmod(config, 0o644)
        # The session bus first, so that sway and its bar have it too; it lets every user in,
        # since sway may run as another user than the tests.
        bus_config = os.path.join(self.root, "bus.conf")
        with open(bus_config, "w") as f:
            f.write("<busconfig><type>session</type><listen>unix:path=%s</listen>"
                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>"
                    % os.path.join(self.root, "bus"))
        bus = subprocess.run(["dbus-daemon", "--config-file=" + bus_config, "--fork",
                              "--print-address=1", "--print-pid=1"],
                             stdout=subprocess.PIPE, text=True, check=True).stdout.split()
        self.bus_address, self.bus_pid = bus[0], int(bus[1])
        sway_env = {"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": self.runtime,
                    "HOME": self.runtime, "WLR_BACKENDS": "headless",
                    "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                    "WLR_HEADLESS_OUTPUTS": str(outputs),
                    "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        command = [shutil.which("sway"), "-c", config]
        if as_root:
            # setpriv runs sway in its own process (runuser would stay its parent, and sway
            # would outlive a kill of it).
            command = [shutil.which("setpriv"), "--reuid=%d" % nobody.pw_uid,
                       "--regid=%d" % nobody.pw_gid, "--clear-groups"] + command
        self.sway_log = open(os.path.join(self.root, "sway.log"), "w")
        self.sway = self._start(command, env=sway_env, stdout=self.sway_log,
                                stderr=subprocess.STDOUT)
        socket = wait_for("sway's IPC socket", self._sway_socket)
        wait_for("sway's display", lambda: os.path.exists(os.path.join(self.runtime,
                                                                       "wayland-1")))
        self.env = dict(os.environ)
        self.env.update({"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-1",
                         "SWAYSOCK": socket, "QT_QPA_PLATFORM": "wayland",
                         "XDG_CONFIG_HOME": self.config_home})
        self.env.pop("DISPLAY", None)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if not swaybar:
            self.watcher = self._start(["/usr/bin/python3",
                                        os.path.join(HERE, "tray_watcher.py")],
                                       env=self.env, stdout=subprocess.PIPE, text=True)
            self.watcher_out = Lines(self.watcher)
            wait_for("the tray watcher", lambda: "watching" in self.watcher_out.snapshot())
        self.poke = self._start([poke, "0", "0", str(WIDTH * outputs), str(HEIGHT)], env=self.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.poke.stdout.readline().strip() == "ready"
        self.agent = None
        self.tray = None

    def _sway_socket(self):
        for name in os.listdir(self.runtime):
            if name.startswith("sway-ipc.") and name.endswith(".sock"):
                return os.path.join(self.runtime, name)
        return None

    def _start(self, command, **kwargs):
        process = subprocess.Popen(command, **kwargs)
        self.processes.append(process)
        return process

    # -- the tests' hands ------------------------------------------------------------------
    def _poke(self, line):
        self.poke.stdin.write(line + "\n")
        self.poke.stdin.flush()
        answer = self.poke.stdout.readline().strip()
        assert answer == "ok", "poke %r: %r" % (line, answer)

    def key(self, name, *modifiers):
        self._poke(" ".join(("key", name) + modifiers))

    def click(self, x, y):
        self._poke("click %d %d" % (x, y))

    def swaymsg(self, *args):
        return subprocess.run(["swaymsg"] + list(args), env=self.env, stdout=subprocess.PIPE,
                              text=True, check=False).stdout

    # -- what sway says --------------------------------------------------------------------
    def windows(self):
        tree = json.loads(self.swaymsg("-t", "get_tree", "-r"))
        found = []

        def walk(node):
            if node.get("pid") and node.get("app_id"):
                r, w = node["rect"], node.get("window_rect", {"x": 0, "y": 0})
                found.append({"app_id": node["app_id"], "id": node["id"],
                              "focused": node.get("focused", False),
                              "frame": (r["x"] + w["x"], r["y"] + w["y"]),
                              # A new floating window is first laid out with its title bar
                              # inside its rectangle, then beside it: it has settled once
                              # the title bar is its own.
                              "settled": node.get("deco_rect", {}).get("height", 0) > 0})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found

    def window(self, app_id):
        for window in self.windows():
            if window["app_id"] == app_id:
                return window
        return None

    def focus(self, app_id):
        self.swaymsg('[app_id="%s"] focus' % app_id)
        wait_for(app_id + " focused", lambda: (self.window(app_id) or {}).get("focused"))

    # -- the agent -------------------------------------------------------------------------
    def start_agent(self, again_while_running=False):
        """Starts the agent and waits for its menu. With `again_while_running`, an agent that
        finds one still running (status 1) is started again until it runs."""
        self.agent_err = open(os.path.join(self.root, "agent.err"), "a")
        while True:
            known = len(self._items())
            self.agent = self._start([self.agent_program, "-v"], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=self.agent_err)
            wait_for("the agent's tray item",
                     lambda: len(self._items()) > known or self.agent.poll() is not None)
            if self.agent.poll() is None or not again_while_running:
                break
            assert self.agent.returncode == 1, self.agent.returncode
        assert self.agent.poll() is None, "the agent ended: %s" % self.agent.returncode
        self.tray = tray.Tray(self.bus_address, self._items()[-1])
        wait_for("the agent's menu", lambda: self._menu_ready())

    def start_agent_in_swaybar(self):
        """Starts the agent on a desktop whose tray is swaybar's, and waits for its icon there:
        the bar's right end, black until the book is drawn on it."""
        self.agent_err = open(os.path.join(self.root, "agent.err"), "a")
        self.agent = self._start([self.agent_program, "-v"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=self.agent_err)
        def icon_drawn():
            picture = self.screenshot()
            return any(max(picture.pixel(x, y)) > 60
                       for x in range(WIDTH - 24, WIDTH) for y in range(2, 20))
        wait_for("the agent's icon in swaybar", icon_drawn)
        self.screenshot("00-icon")

    def _items(self):
        return [line.split()[1] for line in self.watcher_out.snapshot()
                if line.startswith("item ")]

    def _menu_ready(self):
        try:
            return len(self.tray.entries()) > 0
        except Exception:  # the item is registered before its menu is exported
            return False

    def agent_log(self):
        with open(os.path.join(self.root, "agent.err")) as f:
            return f.read()

    # -- the screen ------------------------------------------------------------------------
    def screenshot(self, name=None):
        """The screen now; kept in the case's folder as NAME.png, or, without a name (a poll
        for a condition), only read."""
        path = os.path.join(self.root, "poll.ppm")
        subprocess.run(["grim", "-t", "ppm", path], env=self.env, check=True)
        picture = Picture(path)
        if name:
            subprocess.run(["grim", os.path.join(self.shots, name + ".png")], env=self.env,
                           check=True)
        return picture

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.kill(self.bus_pid, signal.SIGKILL)
        except (OSError, AttributeError):
            pass
        shutil.rmtree(self.root, ignore_errors=True)


class Picture:
    """A binary PPM as grim writes it."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        parts = data.split(b"\n", 3)
        assert parts[0] == b"P6", parts[0]
        self.width, self.height = map(int, parts[1].split())
        self.pixels = parts[3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def dark_fraction(self, x0, y0, x1, y1):
        dark = total = 0
        for y in range(y0, y1, 4):
            for x in range(x0, x1, 4):
                total += 1
                if max(self.pixel(x, y)) < 40:
                    dark += 1
        return dark / max(1, total)
