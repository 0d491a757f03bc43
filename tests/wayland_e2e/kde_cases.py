"""KDE Plasma's compositor as far as the Wayland agent goes there: a private headless KWin 5.27
(kwin_wayland --virtual, run from a copy of its binary, which drops the file capability that
would otherwise keep it from starting here), the agent's KWin script (kde_focus.js) loaded over
D-Bus telling the focused window, KWin's fake input clicking and typing (kde_fake_input.h, through
the tests' lumart_wayland_kde_poke), and the agent's refusal to start there. One ctest test per
case (label e2e.wayland); skipped (exit 77) without kwin_wayland.

    kde_cases.py --list
    kde_cases.py --agent A --kde-poke P --reader R CASE
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from desktop import SKIP, Lines, wait_for  # noqa: E402

SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "platform", "wayland")
READER = "lumart-test-reader"
OTHER = "lumart-other-reader"


class Kwin:
    def __init__(self, kde_poke, reader):
        for tool in ("kwin_wayland", "dbus-daemon", "dbus-send"):
            if not shutil.which(tool):
                print("SKIP: %s is not installed (scripts/install-deps installs it)" % tool)
                sys.exit(SKIP)
        self.processes = []
        self.reader_program = reader
        self.root = tempfile.mkdtemp(prefix="lumart-kwin-")
        runtime = os.path.join(self.root, "run")
        os.mkdir(runtime, 0o700)
        home = os.path.join(self.root, "home")
        applications = os.path.join(home, ".local", "share", "applications")
        os.makedirs(applications)
        # KWin serves its fake input to the executables a desktop entry names so.
        with open(os.path.join(applications, "lumart-wayland-kde-poke.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=lumart_wayland_kde_poke\n"
                    "Exec=%s\nNoDisplay=true\n"
                    "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"
                    % os.path.abspath(kde_poke))
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], stdout=subprocess.PIPE, text=True,
                             check=True).stdout.split()
        self.bus_pid = int(bus[1])
        self.env = {"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": runtime, "HOME": home,
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "DBUS_SESSION_BUS_ADDRESS": bus[0]}
        kwin = os.path.join(self.root, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)  # without the file capability
        self.log = open(os.path.join(self.root, "kwin.log"), "w")
        self._start([kwin, "--virtual", "--width", "1280", "--height", "800", "--socket",
                     "wayland-kde", "--no-lockscreen"],
                    stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("KWin's display", lambda: os.path.exists(os.path.join(runtime, "wayland-kde")))
        self.env.update({"WAYLAND_DISPLAY": "wayland-kde", "QT_QPA_PLATFORM": "wayland"})
        self.watcher = self._start(["/usr/bin/python3",
                                    os.path.join(HERE, "kde_focus_watcher.py")],
                                   stdout=subprocess.PIPE, text=True)
        self.watcher_out = Lines(self.watcher)
        wait_for("the focus watcher", lambda: "watching" in self.watcher_out.snapshot())
        wait_for("KWin on the bus", lambda: self._dbus("/Scripting",
                                                       "org.freedesktop.DBus.Peer.Ping"))
        self.poke = None

    def _start(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, **kwargs)
        self.processes.append(process)
        return process

    def _dbus(self, path, method, *args):
        result = subprocess.run(["dbus-send", "--session", "--print-reply",
                                 "--dest=org.kde.KWin", path, method] + list(args),
                                env=self.env, capture_output=True, text=True)
        return result.returncode == 0 and (result.stdout or True)

    def load_script(self, name="kde_focus"):
        reply = self._dbus("/Scripting", "org.kde.kwin.Scripting.loadScript",
                           "string:" + os.path.join(SCRIPTS, name + ".js"),
                           "string:lumart-yon-" + name)
        assert reply and "int32" in reply, reply
        assert self._dbus("/Scripting", "org.kde.kwin.Scripting.start")

    def reader(self, app_id):
        process = self._start([self.reader_program, app_id], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        out = Lines(process)
        wait_for(app_id + " ready", lambda: "ready" in out.snapshot())
        return process, out

    def focus(self, resource_class):
        """The last focus the script told for that class, once told."""
        def told():
            for line in reversed(self.watcher_out.snapshot()):
                if line.startswith("focus "):
                    focus = json.loads(line[6:])
                    return focus if focus.get("resourceClass") == resource_class else None
            return None
        return wait_for("the focus of " + resource_class, told)

    def hands(self, program):
        self.poke = self._start([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        assert self.poke.stdout.readline().strip() == "ready"

    def do(self, line):
        self.poke.stdin.write(line + "\n")
        self.poke.stdin.flush()
        answer = self.poke.stdout.readline().strip()
        assert answer == "ok", (line, answer)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait(timeout=10)
        try:
            os.kill(self.bus_pid, 9)
        except OSError:
            pass
        shutil.rmtree(self.root, ignore_errors=True)


def pages(out):
    return [int(line.split()[1]) for line in out.snapshot() if line.startswith("page ")]


def case_script_tells_focus_and_fake_input_clicks(k, args):
    reader, out = k.reader(READER)
    k.load_script()
    focus = k.focus(READER)
    assert focus["pid"] == reader.pid, (focus, reader.pid)
    x, y, width, height = focus["frame"]
    assert width > 0 and height > 0, focus
    k.hands(args.kde_poke)
    # The reader's next button, in its own layout (tests/wayland_e2e/desktop.py's Reader). The
    # first click is made again until it lands: KWin may tell the activation before the window
    # takes input (once in a few runs on a loaded machine); every later click must land at once.
    def clicked_and_turned():
        k.do("click %d %d" % (x + 560, y + 420))
        try:
            return wait_for("", lambda: pages(out) and pages(out)[-1] >= 2, deadline=2.0)
        except AssertionError:
            return False
    wait_for("the first click to turn the page", clicked_and_turned)
    page = pages(out)[-1]
    k.do("click %d %d" % (x + 80, y + 420))
    wait_for("the previous button", lambda: pages(out)[-1] == page - 1)
    k.do("key Right")
    wait_for("Right to reach the reader", lambda: "key Right -" in out.snapshot())
    # The focus moves to a new window, and the script says so.
    other, _ = k.reader(OTHER)
    assert k.focus(OTHER)["pid"] == other.pid


def case_kde_script_takes_the_arrows(k, args):
    # Global shortcuts on the bare arrows, from a KWin script: each press is told over D-Bus and
    # reaches no window.
    reader, out = k.reader(READER)
    k.load_script()
    k.focus(READER)
    k.hands(args.kde_poke)
    k.do("key Right")
    wait_for("Right to reach the reader", lambda: "key Right -" in out.snapshot())
    k.load_script("kde_arrows")
    for key in ("Right", "Left", "Right"):
        told = k.watcher_out.snapshot().count("arrow " + key)

        def pressed_and_told():
            k.do("key " + key)
            try:
                return wait_for("", lambda: k.watcher_out.snapshot().count("arrow " + key) > told,
                                deadline=2.0)
            except AssertionError:
                return False
        # The shortcut holds once KGlobalAccel has it, a moment after the script is loaded;
        # until then a press reaches the reader as before.
        wait_for(key + " told by the script", pressed_and_told)
    before = len([line for line in out.snapshot() if line.startswith("key ")])
    k.do("key Left")
    wait_for("Left told", lambda: k.watcher_out.snapshot().count("arrow Left") >= 2)
    keys = [line for line in out.snapshot() if line.startswith("key ")]
    assert len(keys) == before, "an arrow reached the reader while the script held it: %r" % keys


def case_agent_says_kde_is_not_served(k, args):
    env = dict(k.env, XDG_CURRENT_DESKTOP="KDE")
    result = subprocess.run([args.agent], env=env, stderr=subprocess.PIPE, text=True,
                            timeout=30)
    lines = result.stderr.strip().splitlines()
    assert result.returncode == 2 and len(lines) == 1 and "KDE Plasma" in lines[0], result


CASES = {
    "kde_script_tells_focus_and_fake_input_clicks": case_script_tells_focus_and_fake_input_clicks,
    "kde_script_takes_the_arrows": case_kde_script_takes_the_arrows,
    "kde_agent_says_kde_is_not_served": case_agent_says_kde_is_not_served,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--agent")
    parser.add_argument("--kde-poke")
    parser.add_argument("--reader")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    kwin = Kwin(args.kde_poke, args.reader)
    try:
        CASES[args.case](kwin, args)
    except BaseException:
        print("\n".join(kwin.watcher_out.snapshot()), file=sys.stderr)
        try:
            with open(os.path.join(kwin.root, "kwin.log")) as f:
                print(f.read()[-3000:], file=sys.stderr)
        except OSError:
            pass
        raise
    finally:
        kwin.close()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
