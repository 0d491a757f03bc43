#!/usr/bin/env python3
"""End-to-end cases of the agent over a desktop's life: the settings file as users keep it, a
busy disk and a stuck desktop entry that must never hold the keyboard, no tray and a late one,
the X server going away, and the decision log of --verbose.

Run as cases.py is (same options, plus --held-disk, the preloadable library that holds fsync):

    desktop_life_cases.py --agent ... --probe ... --menu-reference ... --held-disk ... CASE
"""

import copy
import gzip
import os
import re
import shutil
import signal
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
from agent import MENU_TEACH_NEXT, STORE_NAME, Agent, write_store  # noqa: E402
from cases import PROBE_CLASS, expect_arrow_passed, expect_click, settle  # noqa: E402
from conditions import E2EError, wait_until  # noqa: E402
from desktop import Process  # noqa: E402
from probe import Probe  # noqa: E402

import x11_desktop  # noqa: E402  (on the path desktop.py sets)

NO_TRAY = ("lumart-yon: no system tray is running on this display, so the icon and its menu "
           "cannot be shown yet; they appear when a tray starts")


def store_path(c):
    folder = os.path.join(c.desktop.config, "lumart-yon")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, STORE_NAME)


def agent_log_has(c, text, timeout=10):
    wait_until(lambda: text in c.agent.proc.log(), timeout, "the agent to say %r" % text)


def probe_profile(next=(0.5, 0.5)):
    return {PROBE_CLASS: {"bundleIdentifier": PROBE_CLASS, "appName": PROBE_CLASS,
                          "next": {"x": next[0], "y": next[1]}}}


def expect_click_at_middle(c, probe, what):
    _, _, width, height = probe.geometry()
    mark = probe.mark()
    c.desktop.key("Right")
    expect_click(settle(probe, mark, clicks=1), round(0.5 * width), round(0.5 * height), what)


# --- the settings file as users keep it ---------------------------------------------------------

def case_settings_fifo_neither_hangs_nor_is_replaced(c):
    """A FIFO where the table should be is unreadable at once: the agent starts (its icon
    appears), says why on stderr, and a teaching's save fails saying why, leaving the FIFO."""
    path = store_path(c)
    os.mkfifo(path)
    probe = c.probe()
    c.start_agent()
    agent_log_has(c, "cannot read the learned positions in %s: it is a FIFO" % path)
    x, y, _, _ = probe.geometry()
    c.agent.open_menu().choose(MENU_TEACH_NEXT)
    wait_until(lambda: c.agent.panel() is not None, 10, "the teaching prompt")
    c.desktop.click(x + 40, y + 40)
    agent_log_has(c, "cannot save the learned positions to %s: %s is a FIFO; it is left as it is"
                  % (path, path))
    c.agent.wait_panel_text("LumartProbe için → öğrenildi ama kaydedilemedi")
    if not stat.S_ISFIFO(os.lstat(path).st_mode):
        raise E2EError("the FIFO was replaced")


def case_settings_link_stays_a_link(c):
    """A table kept in a dotfiles folder through a symbolic link loads, and the save after a
    teaching replaces the linked file in its folder: the link stays, pointing where it did."""
    dotfiles = os.path.join(c.desktop.home, "dotfiles")
    os.makedirs(dotfiles)
    target = os.path.join(dotfiles, "lumart.json")
    write_store(c.desktop, probe_profile())
    os.replace(store_path(c), target)
    link_text = "../../dotfiles/lumart.json"
    os.symlink(link_text, store_path(c))

    probe = c.probe()
    c.start_agent()
    expect_click_at_middle(c, probe, "RIGHT with the table read through the link")
    x, y, _, _ = probe.geometry()
    c.agent.teach(MENU_TEACH_NEXT, x + 40, y + 30, PROBE_CLASS)
    if not os.path.islink(store_path(c)) or os.readlink(store_path(c)) != link_text:
        raise E2EError("the link was replaced by the save")
    with open(target, "rb") as f:
        if b'"x":0.1' not in f.read():
            raise E2EError("the linked file does not hold the new point")
    if sorted(os.listdir(dotfiles)) != ["lumart.json"]:
        raise E2EError("the save left %r in the linked file's folder" % os.listdir(dotfiles))


def case_settings_too_large_is_left_unread(c):
    """A stored table of 17 MB is not parsed: the agent says so, starts with nothing learned,
    and the file stays byte for byte as it was."""
    path = store_path(c)
    with open(path, "wb") as f:
        f.write(b"[" * (17 << 20))
    before = os.stat(path)
    probe = c.probe()
    c.start_agent()
    agent_log_has(c, "cannot read the learned positions in %s: it holds %d bytes, more than the "
                  "16 MB a table may take; it is left as it is" % (path, 17 << 20))
    mark = probe.mark()
    c.desktop.key("Right")
    expect_arrow_passed(settle(probe, mark), "Right", what="RIGHT with an unread table")
    after = os.stat(path)
    if (after.st_size, after.st_mtime_ns, after.st_ino) != (
            before.st_size, before.st_mtime_ns, before.st_ino):
        raise E2EError("the oversized table was touched")


# --- never holding the keyboard -----------------------------------------------------------------

def case_busy_disk_never_holds_the_keyboard(c):
    """While the disk takes its time to flush a teaching's save, the arrow pressed next is
    translated and the key typed after it arrives; the save reaches the file once the disk is
    done."""
    gate = os.path.join(c.workdir, "disk-busy")
    open(gate, "w").close()
    probe = c.probe()
    # Only the agent gets the held disk.
    plain = c.desktop.env
    c.desktop.env = dict(plain, LD_PRELOAD=c.args.held_disk, LUMART_E2E_DISK_GATE=gate)
    try:
        c.start_agent()
    finally:
        c.desktop.env = plain
    x, y, width, height = probe.geometry()
    c.agent.open_menu().choose(MENU_TEACH_NEXT)
    wait_until(lambda: c.agent.panel() is not None, 10, "the teaching prompt")
    c.desktop.click(x + width // 2, y + height // 2)
    c.agent.wait_panel_text("LumartProbe için → kaydedildi")
    if c.agent.stored() is not None:
        raise E2EError("the table reached the file while the disk was held")
    # The marker typed after RIGHT arrives only once the agent has answered for the arrow.
    mark = probe.mark()
    c.desktop.key("Right")
    expect_click(settle(probe, mark, clicks=1), width // 2, height // 2,
                 "RIGHT while the disk is busy")
    os.remove(gate)
    wait_until(lambda: PROBE_CLASS in c.agent.stored_profiles(), 10,
               "the taught point in the stored file once the disk is free")


def case_stuck_desktop_entry_never_holds_the_keyboard(c):
    """A desktop entry that never finishes reading (a FIFO in the user's applications folder,
    added while the agent runs) does not hold the keyboard: the next arrows are translated and
    the keys after them arrive."""
    write_store(c.desktop, probe_profile())
    applications = os.path.join(c.desktop.home, ".local", "share", "applications")
    os.makedirs(applications)
    probe = c.probe()
    c.start_agent()
    expect_click_at_middle(c, probe, "RIGHT before the entry")
    os.mkfifo(os.path.join(applications, "stuck.desktop"))
    expect_click_at_middle(c, probe, "RIGHT after the entry came")
    expect_click_at_middle(c, probe, "RIGHT once more")


# --- the tray -----------------------------------------------------------------------------------

def quietly(look):
    """`look()`, or None while the window tree changes under xwininfo."""
    try:
        return look()
    except E2EError:
        return None


def tray_process(c):
    return c.desktop.private.program("trayer")


def icon_image(c):
    # Looked up afresh: trayer may still move or size the icon after it first showed.
    icon = quietly(c.agent._find_icon) or c.agent.icon
    return c.desktop.screenshot().crop(icon.x, icon.y, icon.width, icon.height)


def case_late_tray_shows_the_book(c):
    """Without a tray the agent says so on stderr; a tray that starts later shows the same book
    icon as a tray that was there at start."""
    trayer = tray_process(c)
    trayer.terminate()
    trayer.wait(10)
    c.desktop.private.forget("trayer")
    wait_until(lambda: quietly(lambda: c.desktop.tray_panel() is None), 10,
               "trayer's panel to go")

    proc = c.desktop.spawn("agent", [c.args.agent])
    wait_until(lambda: NO_TRAY in proc.log(), 15, "the agent to say that no tray runs")
    c.desktop.private.start("trayer", x11_desktop.TRAYER)
    late = Agent.__new__(Agent)
    late.desktop, late.proc = c.desktop, proc
    late.icon = wait_until(late._find_icon, 15, "the icon in the tray that started late")
    c.agent = late
    wait_until(lambda: icon_image(c).differing_pixels(icon_image(c)) == 0 and icon_image(c), 10,
               "the late icon to be drawn")
    c.shot("late-tray")
    late_icon = icon_image(c)
    if proc.log().count(NO_TRAY) != 1:
        raise E2EError("the agent said more than once that no tray runs: %r" % proc.log())

    c.restart_agent()
    if NO_TRAY in c.agent.proc.log():
        raise E2EError("the agent says no tray runs while one does")
    # The tray's empty slot is steady too before the icon is drawn in it: the book is waited for.
    def drawn():
        image = icon_image(c)
        if image.differing_pixels(icon_image(c)) == 0 and icon_has_book_blue(image):
            return image
        return None
    first = wait_until(drawn, 10, "the book icon of an agent started with a tray to be drawn")
    c.shot("tray-at-start")
    if late_icon.differing_pixels(first) != 0:
        raise E2EError("the late tray's icon differs from the book in %d pixels"
                       % late_icon.differing_pixels(first))


# --- the session ending -------------------------------------------------------------------------

def case_session_end_is_said_once(c):
    """When the X server goes away the agent exits with status 2 ("no usable X11 session")
    and says so on one line of its own, with nothing from Qt or Xlib."""
    c.start_agent()
    # The harness's own connections go first: Xlib would end this driver when they break.
    c.desktop.private.disconnect()
    if c.desktop._pointer is not None:
        c.desktop._pointer.close()
        c.desktop._pointer = None
    server = c.desktop.private.program("xvfb")
    server.send_signal(signal.SIGKILL)
    wait_until(lambda: not c.agent.proc.alive(), 20, "the agent to exit")
    log = c.agent.proc.log()
    expected = ("lumart-yon: the X11 session on display %s has ended (its X server went away)\n"
                % c.desktop.private.name)
    if c.agent.proc.popen.returncode != 2 or log != expected:
        raise E2EError("after the server went away: status %s, output %r; expected 2 and %r"
                       % (c.agent.proc.popen.returncode, log, expected))


# --- a nested X server ---------------------------------------------------------------------------

def nested_xephyr(c, size="1024x700"):
    """Xephyr in a window of the case's Xvfb, with openbox and trayer of its own: a desktop
    object like the case's, whose programs run on the nested server and stop with the case."""
    read_end, write_end = os.pipe()
    log_path = os.path.join(c.workdir, "xephyr.log")
    with open(log_path, "wb") as log:
        popen = subprocess.Popen(["Xephyr", "-screen", size, "-nolisten", "tcp", "-displayfd",
                                  str(write_end)], env=c.desktop.env, stdout=log,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 pass_fds=(write_end,), start_new_session=True)
    os.close(write_end)
    xephyr = Process("xephyr", popen, log_path)
    c.desktop.processes.append(xephyr)
    number = b""
    with os.fdopen(read_end, "rb") as announced:
        number = announced.readline().strip()
    if not number.isdigit():
        raise E2EError("Xephyr did not start: %s" % xephyr.log())
    nested = copy.copy(c.desktop)
    nested.display = int(number)
    nested.env = dict(c.desktop.env, DISPLAY=":%d" % nested.display)
    nested._pointer = None
    nested.spawn("openbox-nested", ["openbox"])
    wait_until(lambda: re.search(r"window id # 0x", nested.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)), 30,
        "openbox to manage the nested server")
    nested.spawn("trayer-nested", x11_desktop.TRAYER)
    wait_until(lambda: nested.tray_panel() is not None, 30, "trayer's panel on the nested server")
    return xephyr, nested


def case_xephyr_lives_through_turned_arrows(c):
    """Inside Xephyr (which a keyboard device floating and coming back takes down) the agent
    turns 20 arrows of a hand-written table into 20 clicks at the table's point, and the server
    is still there after them."""
    write_store(c.desktop, probe_profile())
    xephyr, nested = nested_xephyr(c)
    try:
        probe = Probe(nested, c.args.probe, "400x300+200+150", PROBE_CLASS)
        nested.activate(probe.window)
        c.agent = Agent(nested, c.args.agent)
        _, _, width, height = probe.geometry()
        for arrow in range(20):
            if not xephyr.alive():
                raise E2EError("Xephyr died before arrow %d: %s" % (arrow + 1, xephyr.log()))
            mark = probe.mark()
            nested.key("Right")
            expect_click(settle(probe, mark, clicks=1), width // 2, height // 2,
                         "RIGHT %d in Xephyr" % (arrow + 1))
        if not xephyr.alive() or PROBE_CLASS not in nested.run(["xprop", "-id",
                                                                str(probe.window), "WM_CLASS"]):
            raise E2EError("Xephyr did not live through the arrows: %s" % xephyr.log())
    finally:
        if nested._pointer is not None:
            nested._pointer.close()


# --- the decision log ---------------------------------------------------------------------------

def case_verbose_says_why_for_each_arrow_only(c):
    """With --verbose each arrow the agent sees says on stderr why it passed or where it clicked;
    the marker keys typed in between, the arrows with Shift, and an arrow in an application where
    nothing is learned (none of them grabbed, so never seen by the agent) say nothing."""
    probe = c.probe()
    c.agent = Agent(c.desktop, c.args.agent, ["--verbose"])
    mark = probe.mark()
    c.desktop.key("Right")
    expect_arrow_passed(settle(probe, mark), "Right", what="RIGHT before teaching")
    x, y, width, height = probe.geometry()
    c.agent.teach(MENU_TEACH_NEXT, x + width // 2, y + height // 2, PROBE_CLASS)
    mark = probe.mark()
    c.desktop.key("shift+Right")
    expect_arrow_passed(settle(probe, mark), "Right", state=0x1, what="Shift+RIGHT")
    mark = probe.mark()
    c.desktop.key("Right")
    expect_click(settle(probe, mark, clicks=1), width // 2, height // 2, "RIGHT after teaching")
    lines = [line for line in c.agent.proc.log().splitlines() if line.startswith("lumart-yon: ")]
    clicked = re.compile(r"lumart-yon: RIGHT clicked \(%d, %d\) in the window of %s at \(-?\d+, "
                         r"-?\d+\), \d+, \d+ wide and high$"
                         % (x + width // 2, y + height // 2, PROBE_CLASS))
    if len(lines) != 1 or not clicked.match(lines[0]):
        raise E2EError("the decision log reads %r; expected a click at (%d, %d) alone"
                       % (lines, x + width // 2, y + height // 2))


# --- the package ---------------------------------------------------------------------------------

PACKAGE_FILES = {
    "./etc/xdg/autostart/lumart-yon.desktop",
    "./usr/bin/lumart-yon",
    "./usr/share/applications/lumart-yon.desktop",
    "./usr/share/icons/hicolor/scalable/apps/lumart-yon.svg",
    "./usr/share/doc/lumart-yon/changelog.gz",
    "./usr/share/doc/lumart-yon/copyright",
    "./usr/share/man/man1/lumart-yon.1.gz",
}
# The Wayland agent's, where this build has it.
WAYLAND_PACKAGE_FILES = {
    "./etc/xdg/autostart/lumart-yon-wayland.desktop",
    "./usr/bin/lumart-yon-wayland",
    "./usr/share/man/man1/lumart-yon-wayland.1.gz",
    # Hidden: it lets KWin give the agent its fake input in a KDE Plasma session.
    "./usr/share/applications/lumart-yon-wayland.desktop",
}
# Each autostart entry: its path, the command it runs, and the session in which that command
# leaves at once, quietly.
AUTOSTART = [
    ("etc/xdg/autostart/lumart-yon.desktop", "lumart-yon",
     {"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "ubuntu:GNOME"}),
    ("etc/xdg/autostart/lumart-yon-wayland.desktop", "lumart-yon-wayland",
     {"XDG_SESSION_TYPE": "x11"}),
]
PACKAGE_DEPENDS = ["qt6-qpa-plugins", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libx11-6",
                   "libx11-xcb1", "libxcb1", "libxcb-res0", "libxtst6"]


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def case_package_installs_and_starts(c):
    """The Debian package made from this build holds the program, its manual page, its desktop
    entry, one autostart entry (which a removed program leaves inert: TryExec), its icon and
    Debian's changelog and copyright file, declares the libraries and Qt's X11 plugin it needs,
    lintian finds nothing in it, and the program unpacked from it starts on the desktop with its
    book in the tray. Where the build has the Wayland agent, the package holds it too, with its
    page and autostart entry, and each autostart entry's program leaves quietly in the other
    kind of session."""
    out = os.path.join(c.workdir, "deb")
    result = subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=c.args.build_dir,
                            capture_output=True, timeout=60)
    if result.returncode != 0:
        raise E2EError("cpack failed: %s" % (result.stdout + result.stderr).decode())
    packages = [name for name in os.listdir(out) if name.endswith(".deb")]
    if len(packages) != 1:
        raise E2EError("cpack made %r" % packages)
    deb = os.path.join(out, packages[0])
    wayland = os.path.exists(os.path.join(c.args.build_dir, "platform", "wayland",
                                          "lumart-yon-wayland"))
    expected_files = PACKAGE_FILES | (WAYLAND_PACKAGE_FILES if wayland else set())
    autostarts = AUTOSTART if wayland else AUTOSTART[:1]

    def dpkg_deb(*arguments):
        return subprocess.run(["dpkg-deb"] + list(arguments) + [deb], capture_output=True,
                              check=True, timeout=30).stdout.decode()
    # Debian's own checker finds nothing to say, not even a hint (lintian is in install-deps;
    # without it this part is left out).
    if shutil.which("lintian"):
        checked = subprocess.run(["lintian", "--fail-on", "error,warning,info", "--info", deb],
                                 capture_output=True, text=True, timeout=120)
        if checked.returncode != 0 or checked.stdout.strip():
            raise E2EError("lintian says: %s" % (checked.stdout + checked.stderr).strip())
    listing = dpkg_deb("--contents")
    files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
    if files != expected_files:
        raise E2EError("the package holds %r; expected %r" % (sorted(files),
                                                              sorted(expected_files)))
    depends = [part.strip().split()[0] for part in dpkg_deb("--field").split("Depends:")[1]
               .splitlines()[0].split(",")]
    missing = [name for name in PACKAGE_DEPENDS + (["qt6-wayland"] if wayland else [])
               if name not in depends]
    if missing:
        raise E2EError("the package does not depend on %r (it depends on %r)" % (missing, depends))
    conffiles = subprocess.run(["dpkg-deb", "--info", deb, "conffiles"], capture_output=True,
                               timeout=30).stdout.decode().split()
    if sorted(conffiles) != sorted("/" + path for path, _, _ in autostarts):
        raise E2EError("the conffiles are %r; expected the autostart entries" % conffiles)

    root = os.path.join(c.workdir, "root")
    subprocess.run(["dpkg", "-x", deb, root], check=True, timeout=60)
    entry = desktop_entry(os.path.join(root, "usr/share/applications/lumart-yon.desktop"))
    if entry.get("Exec") != "lumart-yon" or entry.get("Icon") != "lumart-yon":
        raise E2EError("the desktop entry runs %r with icon %r" % (entry.get("Exec"),
                                                                 entry.get("Icon")))
    kde_entry = os.path.join(root, "usr/share/applications/lumart-yon-wayland.desktop")
    if os.path.exists(kde_entry):
        entry = desktop_entry(kde_entry)
        if entry.get("Exec") != "/usr/bin/lumart-yon-wayland" or \
                entry.get("NoDisplay") != "true" or \
                entry.get("X-KDE-Wayland-Interfaces") != "org_kde_kwin_fake_input":
            raise E2EError("the Wayland agent's hidden entry reads %r" % entry)
    for entry_path, program, other_session in autostarts:
        autostart = desktop_entry(os.path.join(root, entry_path))
        if autostart.get("Exec") != program + " --autostart" or \
                autostart.get("TryExec") != program or autostart.get("Icon") != "lumart-yon":
            raise E2EError("%s runs %r (TryExec %r) with icon %r"
                           % (entry_path, autostart.get("Exec"), autostart.get("TryExec"),
                              autostart.get("Icon")))
        with open(os.path.join(root, entry_path), "rb") as f:
            autostart_bytes = f.read()
        copies = []
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    if f.read() == autostart_bytes:
                        copies.append(os.path.relpath(path, root))
        if copies != [entry_path]:
            raise E2EError("the autostart entry %s is in the package as %r" % (entry_path, copies))
        # Started so in the other kind of session, the program leaves at once and says nothing.
        env = dict(os.environ, **other_session)
        started = subprocess.run([os.path.join(root, "usr", "bin", program), "--autostart"],
                                 env=env, capture_output=True, timeout=20)
        if started.returncode != 0 or started.stdout or started.stderr:
            raise E2EError("%s --autostart in a session of type %s: %r"
                           % (program, other_session["XDG_SESSION_TYPE"], started))
    # Debian's gzip -9n: no file name and no time in the header.
    for packed in ("usr/share/doc/lumart-yon/changelog.gz", "usr/share/man/man1/lumart-yon.1.gz"):
        with open(os.path.join(root, packed), "rb") as f:
            header = f.read(10)
        if header[:3] != b"\x1f\x8b\x08" or header[3] & 0x08 or header[4:8] != b"\0\0\0\0":
            raise E2EError("%s is not compressed with gzip -9n: header %r" % (packed, header))
    with gzip.open(os.path.join(root, "usr/share/doc/lumart-yon/changelog.gz"), "rt",
                   encoding="utf-8") as f:
        changelog_head = f.readline()
    version_field = dpkg_deb("--field").split("Version:")[1].split()[0]
    if not changelog_head.startswith("lumart-yon (%s) " % version_field):
        raise E2EError("the changelog begins %r; the package is version %s"
                       % (changelog_head, version_field))
    for _, program, _ in autostarts:
        with gzip.open(os.path.join(root, "usr/share/man/man1/%s.1.gz" % program), "rt",
                       encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        for option in ("--verbose", "--autostart", "--help", "--version"):
            if option not in page:
                raise E2EError("the manual page of %s does not name %s" % (program, option))
    program = os.path.join(root, "usr", "bin", "lumart-yon")
    version = subprocess.run([program, "--version"], capture_output=True, timeout=20)
    if version.returncode != 0 or not version.stdout.startswith(b"lumart-yon "):
        raise E2EError("the unpacked program's --version: %r" % version)
    c.agent = Agent(c.desktop, program)
    wait_until(lambda: icon_has_book_blue(icon_image(c)), 30, "the book in the tray")


def icon_has_book_blue(image):
    return any(image.pixel(x, y) == (70, 110, 170) for x in range(image.width)
               for y in range(image.height))


CASES = {name[len("case_"):]: fn for name, fn in sorted(globals().items())
         if name.startswith("case_")}

if __name__ == "__main__":
    sys.exit(cases.main(CASES, ["--held-disk", "--build-dir"]))
