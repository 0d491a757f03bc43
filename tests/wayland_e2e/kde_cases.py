"""The Wayland agent in KDE Plasma's compositor: a private headless KWin 5.27 (kwin_wayland
--virtual, run from a copy of its binary, which drops the file capability that would otherwise
keep it from starting here). The agent's scripts on their own (kde_focus.js telling the focused
window to the tests' receiver, kde_arrows.js holding an arrow once KGlobalAccel gives it its key),
KWin's fake input clicking and typing (kde_fake_input.h, through the tests' lumart_wayland_kde_poke),
and the agent itself: taught through its tray menu, turning pages, hearing KWin alone. One ctest
test per case (label e2e.wayland); skipped (exit 77) without kwin_wayland.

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
import tray  # noqa: E402

SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "platform", "wayland")
READER = "lumart-test-reader"
OTHER = "lumart-other-reader"
TEACH = {"next": "Sonraki sayfa düğmesini öğret", "prev": "Önceki sayfa düğmesini öğret"}


class Kwin:
    def __init__(self, kde_poke, reader, agent):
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
        # KWin serves its fake input to the executables a desktop entry names so, as KWin read
        # the entries at its start.
        for name, program in (("lumart-wayland-kde-poke", kde_poke),
                              ("lumart-yon-wayland-test", agent)):
            with open(os.path.join(applications, name + ".desktop"), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n"
                        "NoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"
                        % (name, os.path.abspath(program)))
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
        process = subprocess.Popen(command, **dict({"env": self.env}, **kwargs))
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
    # The arrows' script makes its global shortcuts with no key: the arrows reach the reader.
    # Given its key through KGlobalAccel (as the agent claims an arrow), a shortcut tells each
    # press over D-Bus and the arrow reaches no window; without it again, the arrow passes.
    reader, out = k.reader(READER)
    k.load_script()
    k.focus(READER)
    k.hands(args.kde_poke)
    k.load_script("kde_arrows")

    def arrived(key):
        count = keys(out).count(key + " -")
        k.do("key " + key)
        return quietly(lambda: keys(out).count(key + " -") > count)
    wait_for("Right to reach the reader", lambda: arrived("Right"))

    def claim(key, claimed):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.kde.kglobalaccel",
             "/kglobalaccel", "org.kde.KGlobalAccel.setForeignShortcut",
             "array:string:kwin,lumart-yon-%s,KWin,Lumart Yön: %s" % (key.lower(), key),
             "array:int32:" + ({"Left": "16777234", "Right": "16777236"}[key] if claimed
                               else "")], env=k.env, capture_output=True, text=True)
        assert result.returncode == 0, result
    for key in ("Right", "Left"):
        claim(key, True)
        before = len(keys(out))
        told = k.watcher_out.snapshot().count("arrow " + key)
        k.do("key " + key)
        wait_for(key + " told by the script",
                 lambda: k.watcher_out.snapshot().count("arrow " + key) > told)
        assert len(keys(out)) == before, "a held arrow reached the reader: %r" % keys(out)
        claim(key, False)
        wait_for(key + " to reach the reader once released", lambda: arrived(key))


def keys(out):
    return [line[4:] for line in out.snapshot() if line.startswith("key ")]


def quietly(condition):
    try:
        return wait_for("", condition, deadline=2.0)
    except AssertionError:
        return False


def start_agent(k, args):
    """The agent in a Plasma session, with a tray watcher for its icon; its menu, once there.
    The tests' own focus script and receiver go first: the agent owns the receiver's name."""
    if k.watcher.poll() is None:
        assert k._dbus("/Scripting", "org.kde.kwin.Scripting.unloadScript",
                       "string:lumart-yon-kde_focus")
        k.watcher.kill()
        k.watcher.wait(timeout=10)
    if not hasattr(k, "items"):
        watcher = k._start(["/usr/bin/python3", os.path.join(HERE, "tray_watcher.py")],
                           stdout=subprocess.PIPE, text=True)
        k.items = Lines(watcher)
        wait_for("the tray watcher", lambda: "watching" in k.items.snapshot())
    items = k.items
    known = len([line for line in items.snapshot() if line.startswith("item ")])
    k.agent_err = open(os.path.join(k.root, "agent.err"), "a")
    k.agent = k._start([args.agent, "-v"], env=dict(k.env, XDG_CURRENT_DESKTOP="KDE"),
                       stdout=subprocess.DEVNULL, stderr=k.agent_err)
    def new_item():
        found = [line.split()[1] for line in items.snapshot() if line.startswith("item ")]
        return found[known] if len(found) > known else None
    item = wait_for("the agent's tray item", lambda: new_item() or k.agent.poll() is not None)
    assert k.agent.poll() is None, "the agent ended: %s" % k.agent.returncode
    menu = tray.Tray(k.env["DBUS_SESSION_BUS_ADDRESS"], item)

    def ready():
        try:
            return len(menu.entries()) > 0
        except Exception:  # the item is registered before its menu is exported
            return False
    wait_for("the agent's menu", ready)
    return menu


def teach(k, menu, out, button, which):
    """Picks the menu's teaching entry and clicks the button until the agent has learnt it: a
    click made before KWin shows the overlay reaches the reader alone. The click the overlay
    takes is played again onto the button."""
    menu.pick(TEACH[which])
    arrow = "→" if which == "next" else "←"

    def clicked():
        return len([line for line in out.snapshot() if line.startswith("clicked " + which)])

    def taught():
        before = clicked()
        # As a hand on a mouse does, the pointer comes to the button from elsewhere: KWin gives
        # a surface mapped under a pointer at rest no press until the pointer moves.
        k.do("move %d %d" % (button[which][0] - 40, button[which][1] - 40))
        k.do("click %d %d" % button[which])
        return quietly(lambda: arrow + " hazır" in menu.entries()[0][1] and clicked() > before)
    try:
        wait_for("the taught %s click to reach the reader" % which, taught)
    except AssertionError:
        print("menu:", menu.entries()[0], "reader:", out.snapshot()[-6:], file=sys.stderr)
        raise


def agent_surfaces(k):
    """The agent's surfaces KWin has now, as [x, y, width, height]: a KWin script lists them in
    KWin's log (headless KWin takes no screenshot for a client it has not authorised)."""
    k.listings = getattr(k, "listings", 0) + 1
    script = os.path.join(k.root, "list%d.js" % k.listings)
    mark = "LUMART-LIST-%d" % k.listings
    with open(script, "w") as f:
        f.write("var l = workspace.clientList();\n"
                "for (var i = 0; i < l.length; i++) {\n"
                "    var f = l[i].frameGeometry;\n"
                "    print('%s ' + l[i].pid + ' ' + f.x + ' ' + f.y + ' ' + f.width + ' ' +"
                " f.height);\n"
                "}\nprint('%s end');\n" % (mark, mark))
    reply = k._dbus("/Scripting", "org.kde.kwin.Scripting.loadScript", "string:" + script,
                    "string:lumart-test-list-%d" % k.listings)
    assert reply and "int32" in reply, reply
    assert k._dbus("/Scripting", "org.kde.kwin.Scripting.start")

    def listed():
        k.log.flush()
        with open(os.path.join(k.root, "kwin.log")) as f:
            lines = [line.split(mark, 1)[1].split() for line in f if mark in line]
        return lines if ["end"] in lines else None
    lines = wait_for("KWin's list of windows", listed)
    return [[int(v) for v in line[1:]] for line in lines
            if line != ["end"] and int(line[0]) == k.agent.pid]


def turned(k, out):
    before = pages(out)[-1]
    k.do("key Right")
    return quietly(lambda: pages(out)[-1] == before + 1)


def case_kde_passed_arrows_reach_the_reader(k, args):
    # Modified arrows are never held; an arrow the agent holds but passes after all (its button
    # moved past the screen's edge) is typed again to the reader.
    reader, out = k.reader(READER)
    k.load_script()
    x, y, width, height = k.focus(READER)["frame"]
    k.hands(args.kde_poke)
    menu = start_agent(k, args)
    teach(k, menu, out, {"next": (x + 560, y + 420)}, "next")
    wait_for("Right to turn the page", lambda: turned(k, out))
    for modifiers in (("shift",), ("ctrl",), ("alt",), ("shift", "ctrl")):
        want = "Right " + "+".join(modifiers)
        count, page = keys(out).count(want), pages(out)[-1]
        k.do("key Right " + " ".join(modifiers))
        wait_for(want + " to reach the reader", lambda: keys(out).count(want) > count)
        assert pages(out)[-1] == page, "%s turned the page" % want
    script = os.path.join(k.root, "move.js")
    with open(script, "w") as f:
        f.write("var c = workspace.activeClient;\n"
                "c.frameGeometry = {x: 900, y: 100, width: %d, height: %d};\n" % (width, height))
    reply = k._dbus("/Scripting", "org.kde.kwin.Scripting.loadScript", "string:" + script,
                    "string:lumart-test-move")
    assert reply and "int32" in reply, reply
    assert k._dbus("/Scripting", "org.kde.kwin.Scripting.start")
    # Once the agent has heard of the move, the held Right is typed again to the reader.
    def retyped():
        count = keys(out).count("Right -")
        k.do("key Right")
        return quietly(lambda: keys(out).count("Right -") > count)
    wait_for("the retyped Right", retyped)
    page = pages(out)[-1]
    wait_for("the retyped Right again", retyped)
    assert pages(out)[-1] == page


def case_kde_agent_turns_pages(k, args):
    # The main path in a Plasma session: both buttons taught through the menu (the see-through
    # overlay takes the click and plays it again onto the button), the bare arrows turn pages in
    # the taught reader and reach an unprofiled one, and after SIGKILL nothing holds them.
    reader, out = k.reader(READER)
    k.load_script()
    x, y, _, _ = k.focus(READER)["frame"]
    k.hands(args.kde_poke)
    button = {"next": (x + 560, y + 420), "prev": (x + 80, y + 420)}
    menu = start_agent(k, args)
    # The teaching prompt: a panel on the screen, besides the see-through overlay over all of it.
    menu.pick(TEACH["next"])
    panels = wait_for("the teaching message", lambda: [
        s for s in agent_surfaces(k) if s != [0, 0, 1280, 800]])
    px, py, pw, ph = panels[0]
    assert pw > 100 and ph > 20 and px >= 0 and py >= 0 and px + pw <= 1280 and \
        py + ph <= 800, panels
    for which in ("next", "prev"):
        teach(k, menu, out, button, which)
    # The arrows are held once the core wants them for the reader; until then a press may still
    # reach the reader, so the first turn is waited for.
    wait_for("Right to turn the page", lambda: turned(k, out))
    for key, step in (("Right", +1), ("Left", -1), ("Right", +1)):
        before, typed = pages(out)[-1], len(keys(out))
        k.do("key " + key)
        wait_for(key + " to turn the page", lambda: pages(out)[-1] == before + step)
        assert len(keys(out)) == typed, "the arrow reached the reader too: %r" % keys(out)
    # An unprofiled reader gets its arrows.
    other, other_out = k.reader(OTHER)

    def arrived(target, key):
        count = keys(target).count(key + " -")
        k.do("key " + key)
        return quietly(lambda: keys(target).count(key + " -") > count)
    for key in ("Right", "Left"):
        wait_for(key + " to reach the unprofiled reader", lambda: arrived(other_out, key))
    # Back in the taught reader, then the agent is killed: the arrows reach it again.
    other.kill()
    wait_for("Right to turn the page again", lambda: turned(k, out))
    k.agent.kill()
    k.agent.wait(timeout=30)
    page = pages(out)[-1]
    for key in ("Right", "Left"):
        wait_for(key + " to reach the reader after SIGKILL", lambda: arrived(out, key))
    assert pages(out)[-1] == page
    log = open(os.path.join(k.root, "agent.err")).read()
    assert "click" in log, log


def guards(k, agent):
    """The agent's guard processes: the program's other running copies on this test's bus
    (other tests may run the program at the same time)."""
    found = []
    bus = ("DBUS_SESSION_BUS_ADDRESS=" + k.env["DBUS_SESSION_BUS_ADDRESS"]).encode()
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) != agent.pid:
            try:
                if os.readlink("/proc/%s/exe" % name) != os.path.realpath(agent.args[0]):
                    continue
                with open("/proc/%s/environ" % name, "rb") as f:
                    if bus in f.read().split(b"\0"):
                        found.append(int(name))
            except OSError:
                pass
    return found


def case_kde_start_releases_what_a_killed_run_left(k, args):
    # The agent and its guard are both killed while Right is held: KWin keeps the key. A second
    # agent refuses to start while the first runs; the next start releases what was left, and
    # the unprofiled reader it finds focused gets its arrows.
    reader, out = k.reader(READER)
    k.load_script()
    x, y, _, _ = k.focus(READER)["frame"]
    k.hands(args.kde_poke)
    menu = start_agent(k, args)
    second = subprocess.run([args.agent], env=dict(k.env, XDG_CURRENT_DESKTOP="KDE"),
                            stderr=subprocess.PIPE, text=True, timeout=30)
    assert second.returncode == 1 and "already running" in second.stderr, second
    teach(k, menu, out, {"next": (x + 560, y + 420)}, "next")
    wait_for("Right to turn the page", lambda: turned(k, out))
    first = k.agent
    guard = wait_for("the guard", lambda: guards(k, first))
    for pid in guard:
        os.kill(pid, 9)
    first.kill()
    first.wait(timeout=30)
    held = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.kde.kglobalaccel",
         "/kglobalaccel", "org.kde.KGlobalAccel.shortcut",
         "array:string:kwin,lumart-yon-right,KWin,Lumart Yön: Right"],
        env=k.env, capture_output=True, text=True).stdout
    assert "int32 16777236" in held, "the killed run left Right unheld: %r" % held
    other, other_out = k.reader(OTHER)
    k.agent_err.close()
    start_agent(k, args)

    def arrived():
        count = keys(other_out).count("Right -")
        k.do("key Right")
        return quietly(lambda: keys(other_out).count("Right -") > count)
    wait_for("Right to reach the unprofiled reader", arrived)


def case_kde_agent_hears_kwin_only(k, args):
    # A call to the agent's receiver from another connection than KWin's is refused, so no
    # client of the bus can make up a focus or an arrow.
    k.reader(READER)
    k.load_script()
    k.focus(READER)
    start_agent(k, args)
    result = subprocess.run(["dbus-send", "--session", "--print-reply",
                             "--dest=org.lumartyon.KWinFocus", "/KWinFocus",
                             "org.lumartyon.KWinFocus.Arrow", "string:Right"],
                            env=k.env, capture_output=True, text=True)
    assert result.returncode != 0 and "AccessDenied" in result.stderr, result


CASES = {
    "kde_script_tells_focus_and_fake_input_clicks": case_script_tells_focus_and_fake_input_clicks,
    "kde_script_takes_the_arrows": case_kde_script_takes_the_arrows,
    "kde_agent_turns_pages": case_kde_agent_turns_pages,
    "kde_passed_arrows_reach_the_reader": case_kde_passed_arrows_reach_the_reader,
    "kde_agent_hears_kwin_only": case_kde_agent_hears_kwin_only,
    "kde_start_releases_what_a_killed_run_left": case_kde_start_releases_what_a_killed_run_left,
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
    kwin = Kwin(args.kde_poke, args.reader, args.agent)
    try:
        CASES[args.case](kwin, args)
    except BaseException:
        print("\n".join(kwin.watcher_out.snapshot()), file=sys.stderr)
        try:
            with open(os.path.join(kwin.root, "agent.err")) as f:
                print("agent:", f.read()[-3000:], file=sys.stderr)
        except OSError:
            pass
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
