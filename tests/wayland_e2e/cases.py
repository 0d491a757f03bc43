"""The Wayland agent end to end on a private headless sway (desktop.py): taught through its tray
menu over dbusmenu and a click on the reader's button, as a person would, then driven with
arrows typed through a virtual keyboard. One ctest test per case (label e2e.wayland).

    cases.py --list
    cases.py --agent A --poke P --reader R --shots DIR CASE
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from desktop import WIDTH, Desktop, Reader, wait_for  # noqa: E402

READER = "lumart-test-reader"
OTHER = "lumart-other-reader"
TEACH = {"next": "Sonraki sayfa düğmesini öğret", "prev": "Önceki sayfa düğmesini öğret"}
MODIFIED = [("shift",), ("ctrl",), ("alt",), ("super",), ("shift", "ctrl")]


def panel_shown(desktop):
    # The panel is the only thing that dark on this desktop (sway's grey, the readers' light
    # grey, the blue title bar).
    picture = desktop.screenshot()
    return picture.dark_fraction(0, 0, picture.width, picture.height) > 0.005


def teach(desktop, reader, which, shot):
    desktop.tray.pick(TEACH[which])
    wait_for("the teaching message", lambda: panel_shown(desktop))
    desktop.screenshot(shot)
    before = reader.page()
    desktop.click(*reader.button(which))
    # The overlay took the click; the agent played it again onto the button.
    wait_for("the taught click to reach the reader",
             lambda: reader.page() == before + (1 if which == "next" else -1))


def turn(desktop, reader, key, step):
    before, keys = reader.page(), len(reader.keys())
    desktop.key(key)
    wait_for("%s to turn the page" % key, lambda: reader.page() == before + step)
    assert len(reader.keys()) == keys, "the arrow reached the reader too: %r" % reader.keys()


def arrives(desktop, reader, key, modifiers=()):
    """Types the key until the reader has it: while a claim is being released, a key may still
    be taken by the claim, so the condition is the key's arrival, whatever it takes."""
    want = "%s %s" % (key, "+".join(modifiers) if modifiers else "-")

    def typed_and_arrived():
        count = reader.keys().count(want)
        desktop.key(key, *modifiers)
        return wait_quietly(lambda: reader.keys().count(want) > count)
    wait_for(want + " to reach " + reader.app_id, typed_and_arrived)


def wait_quietly(predicate):
    try:
        return wait_for("", predicate, deadline=1.0)
    except AssertionError:
        return False


def case_teach_and_turn(d):
    reader = Reader(d, READER)
    d.start_agent()
    d.screenshot("01-started")
    teach(d, reader, "next", "02-teaching-next")
    teach(d, reader, "prev", "03-teaching-prev")
    for _ in range(3):
        turn(d, reader, "Right", +1)
    d.screenshot("04-after-right")
    for _ in range(2):
        turn(d, reader, "Left", -1)
    d.screenshot("05-after-left")
    status = d.tray.entries()[0][1]
    assert status.startswith(READER), status
    log = d.agent_log()
    assert "click" in log, log


def case_modifiers_pass(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    teach(d, reader, "prev", "02-teaching")
    page = reader.page()
    for key in ("Right", "Left"):
        for modifiers in MODIFIED:
            before = len(reader.keys())
            d.key(key, *modifiers)
            want = "%s %s" % (key, "+".join(modifiers))
            wait_for(want + " to reach the reader", lambda: len(reader.keys()) > before)
            assert reader.keys()[-1] == want, (want, reader.keys()[-1])
    before = len(reader.keys())
    d.key("Up")
    wait_for("Up to reach the reader", lambda: len(reader.keys()) > before)
    assert reader.keys()[-1] == "Up -"
    assert reader.page() == page, "a modified arrow turned the page"
    turn(d, reader, "Right", +1)  # and the bare arrow still does


def case_unprofiled_window_gets_its_arrows(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    other = Reader(d, OTHER)
    d.focus(OTHER)
    d.screenshot("02-other-focused")
    for key in ("Right", "Left"):
        before = len(other.keys())
        d.key(key)
        wait_for(key + " to reach the unprofiled reader", lambda: len(other.keys()) > before)
        assert other.keys()[-1] == key + " -"
    assert reader.page() == 2 and other.page() == 1
    d.focus(READER)
    turn_eventually(d, reader, "Right")  # the claim comes back with the focus, a moment later
    turn(d, reader, "Right", +1)


def case_offscreen_button_retypes_the_arrow(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    # The next button goes past the screen's right edge: the agent has nothing to click, and
    # the arrow it had claimed reaches the reader after all.
    d.swaymsg('[app_id="%s"] move position 900 100' % READER)
    wait_for("the reader moved", lambda: d.window(READER)["frame"][0] >= 900)
    d.screenshot("02-moved")
    page = reader.page()
    before = len(reader.keys())
    d.key("Right")
    wait_for("the retyped Right", lambda: len(reader.keys()) > before)
    assert reader.keys()[-1] == "Right -" and reader.page() == page
    d.swaymsg('[app_id="%s"] move position 100 100' % READER)
    wait_for("the reader back", lambda: d.window(READER)["frame"][0] < 900)
    reader.window = d.window(READER)
    turn(d, reader, "Right", +1)


def ending(how):
    def case(d):
        reader = Reader(d, READER)
        d.start_agent()
        teach(d, reader, "next", "01-teaching")
        teach(d, reader, "prev", "02-teaching")
        turn(d, reader, "Right", +1)
        if how == "quit":
            d.tray.pick("Lumart Yön'den çık", ends_the_agent=True)
        else:
            d.agent.send_signal(how)
        code = d.agent.wait(timeout=30)
        expected = {signal.SIGKILL: -9, signal.SIGTERM: -15, "quit": 0}[how]
        assert code == expected, (how, code)
        page = reader.page()
        arrives(d, reader, "Right")
        arrives(d, reader, "Left")
        assert reader.page() == page
        d.screenshot("03-after-end")
    return case


def case_claims_come_back_after_a_reload(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    # A reload drops every binding made over IPC; the agent claims the arrow again.
    reply = d.swaymsg("reload")
    assert '"success": true' in reply, reply
    turn_eventually(d, reader, "Right")
    turn(d, reader, "Right", +1)  # claimed again: the arrow no longer reaches the reader


def turn_eventually(d, reader, key):
    """Types the arrow until it turns the page: until the agent has heard of a change (a focus
    change, a reload, the switch), the arrow may still be nobody's and reach the reader, which
    the test allows."""
    def typed_and_turned():
        page = reader.page()
        d.key(key)
        return wait_quietly(lambda: reader.page() == page + 1)
    wait_for(key + " to turn the page again", typed_and_turned)


def case_held_arrow_turns_page_after_page(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    start = reader.page()
    # sway repeats a held binding at the keyboard's rate; each repeat is one more page.
    d._poke("down Right")
    try:
        wait_for("the held arrow to turn three pages", lambda: reader.page() >= start + 3)
    finally:
        d._poke("up Right")
    assert not reader.keys(), reader.keys()


def case_switched_off_arrows_pass(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    d.tray.pick("Yön tuşlarını kapat")
    page = reader.page()
    arrives(d, reader, "Right")
    assert reader.page() == page
    d.tray.pick("Yön tuşlarını aç")
    turn_eventually(d, reader, "Right")
    turn(d, reader, "Right", +1)


# atril in a 1280 x 800 output, tiled alone (sway's 2-pixel border): its toolbar's Previous and
# Next buttons, and the box of its page number, whose drawing tells one page from another.
ATRIL_BUTTONS = {"prev": (70, 55), "next": (180, 55)}
ATRIL_PAGE_BOX = (256, 45, 316, 65)


def atril_page_drawing(d):
    """The dark pixels of the number in atril's page box, or None while it shows none."""
    picture = d.screenshot()
    x0, y0, x1, y1 = ATRIL_PAGE_BOX
    dark = frozenset((x, y) for y in range(y0, y1) for x in range(x0, x1)
                     if max(picture.pixel(x, y)) < 80)
    return dark or None


def same_number(a, b):
    """Two drawings of one number: the toolkit may shade its edge pixels a little apart."""
    return a is not None and b is not None and len(a ^ b) <= 0.2 * max(len(a), len(b))


def open_atril(d, accessible=False):
    """atril on a generated book, on page 1; the agent started and both buttons taught. Gives
    `turned(to)`, which waits for page `to`. With `accessible`, atril is on the accessibility bus
    (start_accessibility_bus)."""
    if not shutil.which("atril"):
        print("SKIP: atril is not installed (scripts/install-deps installs it)")
        sys.exit(77)
    sys.path.append(os.path.join(os.path.dirname(HERE), "e2e"))
    from make_pdf import make_pdf
    book = os.path.join(d.root, "book.pdf")
    with open(book, "wb") as f:
        f.write(make_pdf())
    # A home of its own: atril keeps its window's state and each document's last page there.
    home = os.path.join(d.root, "atril-home")
    os.mkdir(home)
    env = dict(d.env, GDK_BACKEND="wayland", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    if not accessible:
        env["NO_AT_BRIDGE"] = "1"
    d._start(["atril", book], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("atril's window", lambda: d.window("atril"))
    # Page 1 once the document is in: "(1 of 9)" beside the box, and the same number drawn
    # twice running (the box is laid out again as the document loads).
    seen = []

    def first_page():
        picture = d.screenshot()
        if not any(max(picture.pixel(x, y)) < 80 for y in range(45, 65) for x in range(328, 382)):
            return None
        seen.append(atril_page_drawing(d))
        return len(seen) > 1 and same_number(seen[-1], seen[-2]) and seen[-1]
    pages = [wait_for("atril's first page", first_page)]
    d.screenshot("01-atril")
    d.start_agent()

    def turned(to):
        """Waits for page `to` (1-based) when its number has been seen, else for a number not
        seen yet, which is then page `to`."""
        if to <= len(pages):
            wait_for("atril on page %d" % to,
                     lambda: same_number(atril_page_drawing(d), pages[to - 1]))
        else:
            def new_number():
                drawn = atril_page_drawing(d)
                if drawn and not any(same_number(drawn, seen) for seen in pages):
                    return drawn
                return None
            pages.append(wait_for("atril on a new page", new_number))
            assert len(pages) == to

    for which, page in (("next", 2), ("prev", 1)):
        d.tray.pick(TEACH[which])
        wait_for("the teaching message", lambda: panel_shown(d))
        d.screenshot("02-teaching-" + which)
        d.click(*ATRIL_BUTTONS[which])
        turned(page)
    return turned


def clicks_logged(d):
    return d.agent_log().count("clicked")


def case_real_reader_atril(d):
    turned = open_atril(d)
    # Each turn is the agent's click (its log says so), not atril's own handling of the arrow.
    for key, page in (("Right", 2), ("Right", 3), ("Left", 2)):
        before = clicks_logged(d)
        d.key(key)
        turned(page)
        wait_for("the agent's click in its log", lambda: clicks_logged(d) > before)
    d.screenshot("03-turned")


BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# atril's page-number entry, and a point on its page.
ATRIL_PAGE_ENTRY = (286, 55)
ATRIL_PAGE = (640, 450)


def start_accessibility_bus(d, on=True):
    """The accessibility bus for the desktop's session bus, switched on for this session alone
    when `on` (the desktop's bus activates nothing, so its launcher is started here); exits 77
    where it cannot be had."""
    if not os.path.exists(BUS_LAUNCHER):
        print("SKIP: %s is missing (at-spi2-core; scripts/install-deps installs it)"
              % BUS_LAUNCHER)
        sys.exit(77)
    # No dconf here: the launcher reads its settings' defaults.
    d.env["GSETTINGS_BACKEND"] = "memory"
    d._start([BUS_LAUNCHER, "--launch-immediately"], env=d.env, start_new_session=True,
             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def answered():
        return subprocess.run(
            ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
             "string:IsEnabled", "variant:boolean:%s" % ("true" if on else "false")],
            env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    try:
        wait_for("the accessibility bus", answered)
    except AssertionError:
        print("SKIP: the accessibility bus could not be started on the session bus")
        sys.exit(77)


ACCESSIBILITY_OFF = ("lumart-yon-wayland: the session's accessibility is off, so most readers "
                     "do not say when a text field has the focus")


def case_accessibility_off_is_said_once(d):
    # The session's accessibility off: the agent says once how to turn it on, and leaves it off.
    start_accessibility_bus(d, on=False)
    d.start_agent()
    wait_for("the agent to say the accessibility is off",
             lambda: ACCESSIBILITY_OFF in d.agent_log())
    log = d.agent_log()
    assert log.count(ACCESSIBILITY_OFF) == 1, log
    assert "gsettings set org.gnome.desktop.interface toolkit-accessibility true" in log, log
    state = subprocess.run(
        ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"],
        env=d.env, stdout=subprocess.PIPE, text=True, check=True).stdout
    assert "boolean false" in state, state


def focus_said(d, text_field, after):
    """The number of the agent's log lines up to the first one, after the first `after`, that
    says the focus is (or is not) in a text field; None before it says so."""
    wanted = "lumart-yon-wayland: the focus is %s of process " % (
        "in a text field" if text_field else "in no text field")
    lines = d.agent_log().splitlines()
    for index in range(after, len(lines)):
        if lines[index].startswith(wanted):
            return index + 1
    return None


def case_atril_page_entry_keeps_its_arrows(d):
    # atril on the accessibility bus: with its page-number entry clicked, LEFT is left to the
    # entry (sway hands it over, the agent's claims lifted, so no page turns); with the page
    # clicked again, the claims are back and RIGHT turns the page.
    start_accessibility_bus(d)
    turned = open_atril(d, accessible=True)
    # From page 2, where a LEFT that turned the page would show.
    before = clicks_logged(d)
    d.key("Right")
    turned(2)
    wait_for("the agent's click in its log", lambda: clicks_logged(d) > before)
    # atril still busy laying out may drop a click on its entry: clicked again until the agent
    # hears the entry has the focus (a click into the focused entry only moves its cursor).
    def entry_focused():
        d.click(*ATRIL_PAGE_ENTRY)
        return wait_quietly(lambda: focus_said(d, True, 0))
    seen = wait_for("the agent to hear the page entry has the focus", entry_focused)
    d.screenshot("03-entry-focused")
    before = clicks_logged(d)
    d.key("Left")
    d.screenshot("04-left-in-the-entry")
    d.click(*ATRIL_PAGE)
    seen = wait_for("the agent to hear the page has the focus",
                    lambda: focus_said(d, False, seen))
    # Had LEFT turned back to page 1, RIGHT would not reach page 3.
    d.key("Right")
    turned(3)
    wait_for("the agent's click in its log", lambda: clicks_logged(d) > before)
    d.screenshot("05-turned")
    # LEFT reached atril unclaimed, or (typed before the claims were lifted) was passed on.
    assert clicks_logged(d) == before + 1, d.agent_log()
    assert "LEFT clicked" not in d.agent_log(), d.agent_log()


def case_reader_on_the_second_output(d):
    # Two outputs side by side; the reader opens on the right one, where the focus is.
    d.swaymsg("focus output HEADLESS-2")
    reader = Reader(d, READER)
    assert reader.window["frame"][0] >= 1280, reader.window
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    picture = d.screenshot("01-teaching")
    # The panel is on the reader's output, not the other one.
    assert picture.dark_fraction(1280, 0, 2560, 800) > 0.01
    assert picture.dark_fraction(0, 0, 1280, 800) == 0
    teach(d, reader, "prev", "02-teaching")
    turn(d, reader, "Right", +1)
    turn(d, reader, "Left", -1)


def case_teaching_click_on_the_other_output(d):
    # The reader on the right output; another window on the left one has the focus when the
    # teaching starts, and the user clicks the reader's button over there.
    d.swaymsg("focus output HEADLESS-2")
    reader = Reader(d, READER)
    d.swaymsg("focus output HEADLESS-1")
    other = Reader(d, OTHER)
    assert other.window["frame"][0] < 1280 <= reader.window["frame"][0]
    d.focus(OTHER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    d.focus(READER)
    turn_eventually(d, reader, "Right")
    turn(d, reader, "Right", +1)
    assert other.page() == 1 and not other.keys()


def case_restart_right_after_sigkill(d):
    # The guard of the killed agent holds its lock until it has released the claims, so the
    # next agent's claims are never the ones it releases.
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    d.agent.kill()
    d.agent.wait(timeout=30)
    d.start_agent(again_while_running=True)
    turn(d, reader, "Right", +1)
    turn(d, reader, "Right", +1)


def case_claims_wait_outside_the_default_mode(d):
    # sway claims and releases bindings in the mode it is in; the agent's are the default
    # mode's, so a change made in another mode waits for the default mode's return.
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    other = Reader(d, OTHER)
    d.focus(READER)
    d.swaymsg('mode "resize"')
    d.focus(OTHER)  # no claim for the other reader: the release waits
    d.swaymsg('mode "default"')
    arrives(d, other, "Right")
    d.focus(READER)
    turn_eventually(d, reader, "Right")
    # Killed while sway is in another mode: the guard releases the default mode's claims.
    d.swaymsg('mode "resize"')
    d.agent.kill()
    d.agent.wait(timeout=30)
    arrives(d, reader, "Right")


def case_swaybar_tray_opens_the_menu(d):
    # swaybar's tray draws the icon but no dbusmenu menu: a click on the icon has Qt show the
    # menu as a window of its own, which the agent has sway float. Picked there, it teaches;
    # the reader stays the frontmost application while the menu has the focus.
    reader = Reader(d, READER)
    d.start_agent_in_swaybar()
    d.click(WIDTH - 12, 10)
    menu = wait_for("the menu's window", lambda: d.window("lumart-yon"))
    x, y = menu["frame"]
    # Drawn once its last entry's text is there (where the reader beneath shows plain grey).
    wait_for("the menu drawn",
             lambda: d.screenshot().dark_fraction(x + 20, y + 140, x + 300, y + 156) > 0.02)
    d.screenshot("01-menu")
    # The second entry (after the status line and a separator), in the menu's own layout.
    d.click(x + 120, y + 36)
    wait_for("the menu closed", lambda: d.window("lumart-yon") is None)
    wait_for("the teaching message", lambda: panel_shown(d))
    d.screenshot("02-teaching")
    reader.window = d.window(READER)
    before = reader.page()
    d.click(*reader.button("next"))
    wait_for("the taught click", lambda: reader.page() == before + 1)
    turn(d, reader, "Right", +1)
    d.screenshot("03-turned")


def case_second_agent_stays_out(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    second = subprocess.run([d.agent_program], env=d.env, stderr=subprocess.PIPE, text=True,
                            timeout=30)
    assert second.returncode == 1, (second.returncode, second.stderr)
    assert "already running" in second.stderr, second.stderr
    turn(d, reader, "Right", +1)  # the first agent's claims are still there


CASES = {
    "teach_and_turn": case_teach_and_turn,
    "modifiers_pass": case_modifiers_pass,
    "unprofiled_window_gets_its_arrows": case_unprofiled_window_gets_its_arrows,
    "offscreen_button_retypes_the_arrow": case_offscreen_button_retypes_the_arrow,
    "claims_released_after_sigkill": ending(signal.SIGKILL),
    "claims_released_after_sigterm": ending(signal.SIGTERM),
    "claims_released_after_quit": ending("quit"),
    "claims_come_back_after_a_reload": case_claims_come_back_after_a_reload,
    "held_arrow_turns_page_after_page": case_held_arrow_turns_page_after_page,
    "switched_off_arrows_pass": case_switched_off_arrows_pass,
    "real_reader_atril": case_real_reader_atril,
    "atril_page_entry_keeps_its_arrows": case_atril_page_entry_keeps_its_arrows,
    "accessibility_off_is_said_once": case_accessibility_off_is_said_once,
    "reader_on_the_second_output": case_reader_on_the_second_output,
    "teaching_click_on_the_other_output": case_teaching_click_on_the_other_output,
    "restart_right_after_sigkill": case_restart_right_after_sigkill,
    "claims_wait_outside_the_default_mode": case_claims_wait_outside_the_default_mode,
    "swaybar_tray_opens_the_menu": case_swaybar_tray_opens_the_menu,
    "second_agent_stays_out": case_second_agent_stays_out,
}

# Without a sway session the agent says so and exits 2; no desktop needed. Started by the
# session's autostart entry (--autostart) in a session that is not Wayland's, or a Wayland one
# it cannot serve, it leaves quietly (the X11 agent serves it); in sway's or GNOME's it says what
# it would say without the option.
NOT_SWAY = [
    ("no_wayland", [], {"WAYLAND_DISPLAY": None, "SWAYSOCK": None}, 2, "WAYLAND_DISPLAY"),
    ("no_sway_socket", [], {"WAYLAND_DISPLAY": "wayland-0", "SWAYSOCK": None}, 2, "SWAYSOCK"),
    ("dead_sway_socket", [], {"WAYLAND_DISPLAY": "wayland-0",
                              "SWAYSOCK": "/nonexistent/sway.sock"}, 2, "cannot reach sway"),
    ("autostart_in_x11", ["--autostart"], {"XDG_SESSION_TYPE": "x11",
                                           "WAYLAND_DISPLAY": "wayland-0"}, 0, None),
    ("autostart_without_wayland", ["--autostart"], {"XDG_SESSION_TYPE": None,
                                                    "WAYLAND_DISPLAY": None}, 0, None),
    # KDE Plasma's driver needs KWin on the session bus (tests/wayland_e2e/kde_cases.py).
    ("kde_plasma", [], {"XDG_CURRENT_DESKTOP": "KDE", "WAYLAND_DISPLAY": "wayland-0",
                        "SWAYSOCK": None, "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"},
     2, "cannot reach the session bus"),
    ("autostart_in_wayland", ["--autostart", "-v"],
     {"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "sway",
      "WAYLAND_DISPLAY": "wayland-0", "SWAYSOCK": None}, 2, "SWAYSOCK"),
    ("autostart_in_kde", ["--autostart"], {"XDG_SESSION_TYPE": "wayland",
                                          "XDG_CURRENT_DESKTOP": "KDE",
                                          "WAYLAND_DISPLAY": "wayland-0", "SWAYSOCK": None,
                                          "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"},
     2, "cannot reach the session bus"),
    # A Wayland session this agent cannot serve yet is the X11 agent's (its Xwayland windows).
    ("autostart_in_hyprland", ["--autostart"], {"XDG_SESSION_TYPE": "wayland",
                                               "XDG_CURRENT_DESKTOP": "Hyprland",
                                               "WAYLAND_DISPLAY": "wayland-0",
                                               "SWAYSOCK": None}, 0, None),
]


def case_other_compositors_refused(agent):
    for name, arguments, changes, status, said in NOT_SWAY:
        env = dict(os.environ)
        for key in ("XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION"):  # the session's own
            env.pop(key, None)
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        result = subprocess.run([agent] + arguments, env=env, stderr=subprocess.PIPE, text=True,
                                timeout=30)
        assert result.returncode == status, (name, result.returncode, result.stderr)
        lines = result.stderr.strip().splitlines()
        if said is None:
            assert not lines, (name, result.stderr)
        else:
            assert len(lines) == 1 and said in lines[0], (name, result.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--agent")
    parser.add_argument("--poke")
    parser.add_argument("--reader")
    parser.add_argument("--shots")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(list(CASES) + ["other_compositors_refused"]))
        return 0
    if args.case == "other_compositors_refused":
        case_other_compositors_refused(args.agent)
        print("1 passed, 0 failed")
        return 0
    shots = os.path.join(args.shots, args.case)
    shutil.rmtree(shots, ignore_errors=True)
    outputs = 2 if args.case.endswith("_output") else 1
    desktop = Desktop(args.agent, args.poke, args.reader, shots, outputs=outputs,
                      swaybar=args.case.startswith("swaybar"))
    try:
        CASES[args.case](desktop)
    except BaseException:
        try:
            desktop.screenshot("zz-at-failure")
        except Exception:
            pass
        print("screenshots in", shots, file=sys.stderr)
        try:
            print(desktop.agent_log(), file=sys.stderr)
        except OSError:
            pass
        raise
    finally:
        desktop.close()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
