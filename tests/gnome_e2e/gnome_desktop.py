"""A private headless GNOME Shell for the Wayland agent's end-to-end tests on GNOME: the Shell
(gnome-shell --headless --wayland --virtual-monitor) on a session bus and a private system bus
of its own, run as an unprivileged user when the tests run as root (as the sway tests run sway),
with the tests' hands extension (helper/), the test readers and the agent, all as that user.
A headless Shell has no input device and lets no client post input or take screenshots, so the
hands extension types, clicks and takes the screenshots. Everything is waited for by condition,
never by time; the deadlines only bound a failure."""

import ctypes
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "wayland_e2e"))

from desktop import Lines, wait_for  # noqa: E402  (the sway tests' helpers, tests/wayland_e2e)

WIDTH, HEIGHT = 1280, 800
SKIP = 77
UUID = "lumart-yon@lumart.com"
HANDS = "lumart-yon-test-hands@lumart.com"
TREE = os.path.dirname(os.path.dirname(HERE))


def wait_quietly(predicate):
    try:
        return wait_for("", predicate, deadline=1.0)
    except AssertionError:
        return False


def skip_unless_possible():
    for tool in ("gnome-shell", "dbus-daemon"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed (scripts/install-deps installs it)" % tool)
            sys.exit(SKIP)
    try:
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf  # noqa: F401
    except (ImportError, ValueError):
        print("SKIP: python3-gi with GdkPixbuf is missing (scripts/install-deps installs it)")
        sys.exit(SKIP)
    if os.geteuid() == 0:
        if not shutil.which("setpriv"):
            print("SKIP: running as root and setpriv is missing to run the Shell as a user")
            sys.exit(SKIP)
        try:
            pwd.getpwnam("nobody")
        except KeyError:
            print("SKIP: running as root and there is no user 'nobody' to run the Shell as")
            sys.exit(SKIP)


def adopt_orphans():
    """Makes this process the one that orphaned descendants are given to (the Shell's
    ibus-daemon leaves the Shell's process group and outlives it), so that close() finds and
    ends them."""
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def children():
    """The processes whose parent is this one now."""
    me, found = os.getpid(), []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == me:
                found.append(int(entry))
    return found


def bus_config(kind, path):
    # Every user may connect: the tests may run as another user than the Shell.
    return ("<busconfig><type>%s</type><listen>unix:path=%s</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow user=\"*\"/>"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>" % (kind, path))


def install_extension(home):
    """The agent's extension as the agent writes it (its files and the book icon)."""
    folder = os.path.join(home, ".local", "share", "gnome-shell", "extensions", UUID)
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(TREE, "platform", "wayland", "gnome", "extension")
    for name in os.listdir(source):
        shutil.copy(os.path.join(source, name), folder)
    shutil.copy(os.path.join(TREE, "platform", "x11", "lumart-yon.svg"),
                os.path.join(folder, "book.svg"))


class Reader:
    def __init__(self, desktop, app_id):
        self.app_id = app_id
        self.process = desktop.start_as_user(
            [desktop.reader_program, app_id],
            extra={"QT_QPA_PLATFORM": "wayland", "QT_WAYLAND_DISABLE_WINDOWDECORATION": "1"},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.out = Lines(self.process)
        wait_for(app_id + " ready", lambda: "ready" in self.out.snapshot())
        # Placed and drawn: the frame a new window is first given is not yet where the Shell
        # puts it.
        seen = []

        def placed():
            window = desktop.window(app_id)
            seen.append(window)
            return (window and window["shown"] and len(seen) > 2 and seen[-2] == window
                    and seen[-3] == window and window)
        self.window = wait_for(app_id + "'s window", placed)

    def page(self):
        pages = [int(line.split()[1]) for line in self.out.snapshot() if line.startswith("page ")]
        return pages[-1] if pages else 1

    def keys(self):
        return [line[4:] for line in self.out.snapshot() if line.startswith("key ")]

    def button(self, which):
        frame = self.window["frame"]
        x, y = (80, 420) if which == "prev" else (560, 420)
        return frame[0] + x, frame[1] + y


class Desktop:
    def __init__(self, agent, reader, shots, enabled=True):
        skip_unless_possible()
        adopt_orphans()
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.agent_program, self.reader_program, self.shots = agent, reader, shots
        os.makedirs(shots, exist_ok=True)
        self.processes = []
        self.shell_groups = []
        self.daemons = []
        self.agent = None
        self.root = tempfile.mkdtemp(prefix="lumart-gnome-")
        os.chmod(self.root, 0o755)
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        os.mkdir(self.home, 0o755)
        os.mkdir(self.runtime, 0o700)
        self.as_root = os.geteuid() == 0
        self.user = pwd.getpwnam("nobody") if self.as_root else None
        self.agent_err_path = os.path.join(self.root, "agent.err")
        # The Shell's settings in a key file (no dconf service on this bus): the extensions,
        # no welcome tour, a plain grey background the panel stands out from.
        settings = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings)
        extensions = [HANDS] + ([UUID] if enabled else [])
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gnome/shell]\nenabled-extensions=%r\n"
                    "disable-user-extensions=false\nwelcome-dialog-last-shown-version='999'\n"
                    "[org/gnome/desktop/background]\npicture-options='none'\n"
                    "primary-color='#808080'\ncolor-shading-type='solid'\n" % extensions)
        hands = os.path.join(self.home, ".local", "share", "gnome-shell", "extensions", HANDS)
        os.makedirs(hands)
        for name in os.listdir(os.path.join(HERE, "helper")):
            shutil.copy(os.path.join(HERE, "helper", name), hands)
        if enabled:
            install_extension(self.home)
        if self.as_root:
            for top, dirs, files in os.walk(self.root):
                for name in dirs + files + [""]:
                    os.chown(os.path.join(top, name), self.user.pw_uid, self.user.pw_gid)
        self.bus_address = self._bus("session")
        self.system_bus_address = self._bus("system")
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                    "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus_address,
                    "GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME",
                    "XDG_SESSION_TYPE": "wayland", "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8"}
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.start_shell()

    def _bus(self, kind):
        path = os.path.join(self.root, kind + "-bus")
        config = os.path.join(self.root, kind + "-bus.conf")
        with open(config, "w") as f:
            f.write(bus_config(kind, path))
        out = subprocess.run(["dbus-daemon", "--config-file=" + config, "--fork",
                              "--print-address=1", "--print-pid=1"],
                             stdout=subprocess.PIPE, text=True, check=True).stdout.split()
        self.daemons.append(int(out[1]))
        return out[0]

    def start_as_user(self, command, extra=None, **kwargs):
        env = dict(self.env, **(extra or {}))
        if self.as_root:
            # setpriv runs the program in its own process (the process the tests signal).
            command = [shutil.which("setpriv"), "--reuid=%d" % self.user.pw_uid,
                       "--regid=%d" % self.user.pw_gid, "--clear-groups"] + command
        process = subprocess.Popen(command, env=env, **kwargs)
        self.processes.append(process)
        return process

    def start_shell(self):
        # A stale file of a Shell that crashed would keep the extensions off.
        try:
            os.remove(os.path.join(self.runtime, "gnome-shell-disable-extensions"))
        except FileNotFoundError:
            pass
        self.shell_log = open(os.path.join(self.root, "shell.log"), "a")
        # In a process group of its own: the Shell starts ibus-daemon, which would outlive it.
        self.shell = self.start_as_user(
            ["gnome-shell", "--headless", "--wayland", "--no-x11",
             "--virtual-monitor", "%dx%d" % (WIDTH, HEIGHT)],
            stdout=self.shell_log, stderr=subprocess.STDOUT, start_new_session=True)
        self.shell_groups.append(self.shell.pid)
        self.env["WAYLAND_DISPLAY"] = "wayland-0"
        wait_for("the Shell's hands extension", self._ready)

    def stop_shell(self):
        self.shell.terminate()
        self.shell.wait(timeout=30)
        self._end_group(self.shell.pid)
        wait_for("the Shell gone from the bus", lambda: not self._has_shell())

    def _has_shell(self):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner",
                                   self.GLib.Variant("(s)", ("org.gnome.Shell",)),
                                   None, self.Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0]

    def _ready(self):
        if self.shell.poll() is not None:
            raise AssertionError("gnome-shell ended: %s" % self.shell.returncode)
        try:
            return not self.state()["overview"]
        except self.GLib.Error:
            return False

    # -- the hands extension ----------------------------------------------------------------
    def _hands(self, method, signature=None, args=(), reply=None):
        value = self.bus.call_sync(
            "org.gnome.Shell", "/com/lumart/YonTest", "com.lumart.YonTest", method,
            self.GLib.Variant(signature, args) if signature else None,
            self.GLib.VariantType.new(reply) if reply else None,
            self.Gio.DBusCallFlags.NONE, 20000, None)
        return value.unpack() if value is not None else None

    def state(self):
        return json.loads(self._hands("State", reply="(s)")[0])

    def key(self, name, *modifiers):
        self._hands("Key", "(sas)", (name, list(modifiers)))

    def press(self, name, down):
        """The key alone goes down (and is held, repeating as the Shell repeats it) or up."""
        self._hands("Press", "(sb)", (name, down))

    def click(self, x, y):
        self._hands("Click", "(dd)", (float(x), float(y)))

    def move(self, x, y):
        self._hands("Move", "(dd)", (float(x), float(y)))

    def move_window(self, app_id, x, y):
        self._hands("MoveWindow", "(sdd)", (app_id, float(x), float(y)))

    def window(self, app_id):
        for window in self.state()["windows"]:
            if window["app_id"] == app_id:
                return window
        return None

    def focus(self, app_id):
        self._hands("Activate", "(s)", (app_id,))
        wait_for(app_id + " focused", lambda: (self.window(app_id) or {}).get("focused"))

    def screenshot(self, name=None):
        from gi.repository import GdkPixbuf
        path = os.path.join(self.home, "poll.png")  # the Shell's user writes it
        self._hands("Screenshot", "(s)", (path,))
        picture = Picture(GdkPixbuf.Pixbuf.new_from_file(path))
        if name:
            shutil.copy(path, os.path.join(self.shots, name + ".png"))
        return picture

    # -- the agent's menu, picked as a person picks it ---------------------------------------
    def menu(self):
        """Opens the agent's menu in the top bar and gives its entries once they hold still."""
        def clicked_and_open():
            state = self.state()
            if state["menu"]:
                return True
            if state["button"]:
                x, y, w, h = state["button"]
                self.click(x + w / 2, y + h / 2)
            # A click as a menu closes (its animation) may close it again: clicked again then.
            return wait_quietly(lambda: self.state()["menu"])
        wait_for("the agent's menu open", clicked_and_open)
        last = []

        def settled():
            entries = self.state()["menu"]
            last.append(entries)
            return (entries and len(last) > 1 and last[-1] == last[-2]
                    and all(entry["box"] for entry in entries) and entries)
        return wait_for("the menu open and drawn", settled)

    def pick(self, label):
        """Clicks the entry, again while the menu stays open: the agent's fresh entries may
        arrive and lay the menu out anew (wider, say) just as the click lands."""
        picked = []

        def clicked_and_closed():
            for entry in self.menu():
                if not entry["separator"] and entry["label"].startswith(label):
                    assert entry["sensitive"], "menu entry %r is greyed out" % entry["label"]
                    x, y, w, h = entry["box"]
                    self.click(x + w / 2, y + h / 2)
                    picked.append(entry["label"])
                    return wait_quietly(lambda: not self.state()["menu"])
            raise AssertionError("no menu entry %r" % label)
        wait_for("the menu entry %r picked" % label, clicked_and_closed)
        return picked[-1]

    def close_menu(self):
        if self.state()["menu"]:
            self.click(WIDTH / 2, HEIGHT - 5)  # outside the menu, on the desktop
            wait_for("the menu closed", lambda: not self.state()["menu"])

    # -- the agent --------------------------------------------------------------------------
    def run_agent_once(self):
        """Runs the agent to its end; its exit status and what it said on stderr."""
        process = self.start_as_user([self.agent_program], stderr=subprocess.PIPE, text=True)
        _, err = process.communicate(timeout=60)
        return process.returncode, err

    def start_agent(self):
        self.agent_err = open(self.agent_err_path, "a")
        self.agent = self.start_as_user([self.agent_program, "-v"], stdout=subprocess.DEVNULL,
                                        stderr=self.agent_err)
        wait_for("the agent's button in the top bar",
                 lambda: self.state()["button"] or self.agent.poll() is not None)
        assert self.agent.poll() is None, "the agent ended: %s\n%s" % (self.agent.returncode,
                                                                       self.agent_log())

    def agent_log(self):
        try:
            with open(self.agent_err_path) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def shell_errors(self):
        """What the Shell said of its extensions, for a failure's report."""
        try:
            with open(os.path.join(self.root, "shell.log")) as f:
                return "".join(line for line in f
                               if "JS" in line or "lumart" in line.lower() or "xtension" in line)
        except FileNotFoundError:
            return ""

    def _end_group(self, group):
        try:
            os.killpg(group, signal.SIGKILL)
        except OSError:
            pass

    def close(self):
        for group in self.shell_groups:
            self._end_group(group)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        for pid in self.daemons:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        # What the Shell started and left behind, given to this process as their reaper.
        for pid in children():
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except OSError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


class Picture:
    def __init__(self, pixbuf):
        self.width, self.height = pixbuf.get_width(), pixbuf.get_height()
        self.stride, self.channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
        self.pixels = pixbuf.get_pixels()

    def pixel(self, x, y):
        i = y * self.stride + x * self.channels
        return tuple(self.pixels[i:i + 3])

    def dark_fraction(self, x0, y0, x1, y1):
        dark = total = 0
        for y in range(y0, y1, 4):
            for x in range(x0, x1, 4):
                total += 1
                if max(self.pixel(x, y)) < 40:
                    dark += 1
        return dark / max(1, total)
