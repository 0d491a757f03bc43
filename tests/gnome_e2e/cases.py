"""The Wayland agent end to end on a private headless GNOME Shell (gnome_desktop.py): installed and
enabled as a user does, taught through its menu in the top bar and a click on the reader's
button, then driven with arrows typed through the Shell's virtual keyboard. One ctest test per
case (label e2e.gnome).

    cases.py --list
    cases.py --agent A --reader R --shots DIR CASE
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from gnome_desktop import UUID, Desktop, Reader, wait_for  # noqa: E402

READER = "lumart-test-reader"
OTHER = "lumart-other-reader"
TEACH = {"next": "Sonraki sayfa düğmesini öğret", "prev": "Önceki sayfa düğmesini öğret"}
# Super with an arrow is GNOME's own (it tiles the window), so it is not among them.
MODIFIED = [("shift",), ("ctrl",), ("alt",), ("shift", "ctrl")]


def panel_shown(desktop):
    # The panel is the only thing that dark below the top bar (the grey background, the
    # readers' light grey).
    picture = desktop.screenshot()
    return picture.dark_fraction(0, 40, picture.width, picture.height) > 0.005


def teach(desktop, reader, which, shot):
    desktop.pick(TEACH[which])
    wait_for("the teaching message", lambda: panel_shown(desktop))
    desktop.screenshot(shot)
    before = reader.page()
    desktop.click(*reader.button(which))
    # The extension's overlay took the click; the agent played it again onto the button.
    wait_for("the taught click to reach the reader",
             lambda: reader.page() == before + (1 if which == "next" else -1))


def turn(desktop, reader, key, step):
    before, keys = reader.page(), len(reader.keys())
    desktop.key(key)
    wait_for("%s to turn the page" % key, lambda: reader.page() == before + step)
    assert len(reader.keys()) == keys, "the arrow reached the reader too: %r" % reader.keys()


def wait_quietly(predicate):
    try:
        return wait_for("", predicate, deadline=1.0)
    except AssertionError:
        return False


def arrives(desktop, reader, key, modifiers=()):
    """Types the key until the reader has it: while a grab is being released, a key may still
    be taken by it, so the condition is the key's arrival, whatever it takes."""
    want = "%s %s" % (key, "+".join(modifiers) if modifiers else "-")

    def typed_and_arrived():
        count = reader.keys().count(want)
        desktop.key(key, *modifiers)
        return wait_quietly(lambda: reader.keys().count(want) > count)
    wait_for(want + " to reach " + reader.app_id, typed_and_arrived)


def turn_eventually(desktop, reader, key):
    """Types the arrow until it turns the page: until the agent has heard of a focus change,
    the arrow may still be nobody's and reach the reader, which the test allows."""
    def typed_and_turned():
        page = reader.page()
        desktop.key(key)
        return wait_quietly(lambda: reader.page() == page + 1)
    wait_for(key + " to turn the page again", typed_and_turned)


def case_teach_and_turn(d):
    reader = Reader(d, READER)
    d.start_agent()
    d.screenshot("01-started")
    d.menu()
    d.screenshot("02-menu")
    d.close_menu()
    teach(d, reader, "next", "03-teaching-next")
    teach(d, reader, "prev", "04-teaching-prev")
    for _ in range(3):
        turn(d, reader, "Right", +1)
    d.screenshot("05-after-right")
    for _ in range(2):
        turn(d, reader, "Left", -1)
    d.screenshot("06-after-left")
    status = d.menu()[0]["label"]
    d.close_menu()
    assert status.startswith(READER) or "lumart" in status.lower(), status
    assert "clicked" in d.agent_log(), d.agent_log()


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
        arrives(d, other, key)
    assert reader.page() == 2 and other.page() == 1
    d.focus(READER)
    reader.window = d.window(READER)
    turn_eventually(d, reader, "Right")
    turn(d, reader, "Right", +1)


def ending(how):
    def case(d):
        reader = Reader(d, READER)
        d.start_agent()
        teach(d, reader, "next", "01-teaching")
        teach(d, reader, "prev", "02-teaching")
        turn(d, reader, "Right", +1)
        if how == "quit":
            d.pick("Lumart Yön'den çık")
        else:
            d.agent.send_signal(how)
        code = d.agent.wait(timeout=30)
        expected = {signal.SIGKILL: -9, signal.SIGTERM: -15, "quit": 0}[how]
        assert code == expected, (how, code)
        # The extension saw the agent's connection go: its button leaves the top bar and the
        # bare arrows reach the window again.
        wait_for("the agent's button gone", lambda: d.state()["button"] is None)
        page = reader.page()
        arrives(d, reader, "Right")
        arrives(d, reader, "Left")
        assert reader.page() == page
        d.screenshot("03-after-end")
    return case


def case_switched_off_arrows_pass(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    teach(d, reader, "prev", "02-teaching")
    # Switched off and on again: the arrows pass while off, and turn pages again after.
    d.pick("Yön tuşlarını kapat")
    page = reader.page()
    arrives(d, reader, "Right")
    assert reader.page() == page
    d.pick("Yön tuşlarını aç")
    turn_eventually(d, reader, "Right")
    turn(d, reader, "Left", -1)


def case_extension_switched_off_and_on(d):
    # As the Shell does while the screen is locked: the extension goes, with its grabs and its
    # button; when it is back the agent attaches again and claims the arrows again.
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    turn(d, reader, "Right", +1)
    assert d.start_as_user(["gnome-extensions", "disable", UUID]).wait(timeout=60) == 0
    wait_for("the agent's button gone", lambda: d.state()["button"] is None)
    page = reader.page()
    arrives(d, reader, "Right")
    assert reader.page() == page
    assert d.start_as_user(["gnome-extensions", "enable", UUID]).wait(timeout=60) == 0
    wait_for("the agent's button back", lambda: d.state()["button"])
    turn_eventually(d, reader, "Right")
    turn(d, reader, "Right", +1)
    assert d.agent.poll() is None
    assert "switched off" in d.agent_log(), d.agent_log()
    d.screenshot("02-back")


# atril's toolbar in its window (GTK's own title bar included in the frame): the Previous and
# Next buttons, and the box of its page number, whose drawing tells one page from another.
ATRIL_BUTTONS = {"prev": (66, 90), "next": (176, 90)}
ATRIL_PAGE_BOX = (252, 78, 316, 102)
ATRIL_PAGE_COUNT = (326, 80, 380, 100)  # "(1 of 9)" once the document is in


def open_atril(d, accessible=False):
    """atril on a generated book, on page 1; the agent started and both buttons taught. Gives
    atril's frame and `turned(to)`, which waits for page `to`. With `accessible`, atril is on the
    accessibility bus (start_accessibility_bus)."""
    if not shutil.which("atril"):
        print("SKIP: atril is not installed (scripts/install-deps installs it)")
        sys.exit(77)
    sys.path.append(os.path.join(os.path.dirname(HERE), "e2e"))
    from make_pdf import make_pdf
    book = os.path.join(d.home, "book.pdf")
    with open(book, "wb") as f:
        f.write(make_pdf())
    os.chmod(book, 0o644)
    extra = {"GDK_BACKEND": "wayland"}
    if accessible:
        extra["NO_AT_BRIDGE"] = "0"
    d.start_as_user(["atril", book], extra=extra,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frame = wait_for("atril's window",
                     lambda: (d.window("atril") or {}).get("shown") and d.window("atril"))["frame"]

    def dark(picture, box):
        x0, y0, x1, y1 = box
        return frozenset((x, y) for y in range(y0, y1) for x in range(x0, x1)
                         if max(picture.pixel(frame[0] + x, frame[1] + y)) < 80)

    def drawing():
        picture = d.screenshot()
        return (dark(picture, ATRIL_PAGE_BOX) or None) if dark(picture, ATRIL_PAGE_COUNT) else None

    def same(a, b):
        return a is not None and b is not None and len(a ^ b) <= 0.2 * max(len(a), len(b))

    seen = []

    def first_page():
        seen.append(drawing())
        return len(seen) > 1 and same(seen[-1], seen[-2]) and seen[-1]
    pages = [wait_for("atril's first page", first_page)]
    d.screenshot("01-atril")
    d.start_agent()

    def turned(to):
        if to <= len(pages):
            wait_for("atril on page %d" % to, lambda: same(drawing(), pages[to - 1]))
        else:
            def new_number():
                drawn = drawing()
                return drawn if drawn and not any(same(drawn, p) for p in pages) else None
            pages.append(wait_for("atril on a new page", new_number))
            assert len(pages) == to

    for which, page in (("next", 2), ("prev", 1)):
        d.pick(TEACH[which])
        wait_for("the teaching message", lambda: panel_shown(d))
        d.screenshot("02-teaching-" + which)
        x, y = ATRIL_BUTTONS[which]
        d.click(frame[0] + x, frame[1] + y)
        turned(page)
    return frame, turned


def clicks_logged(d):
    return d.agent_log().count("clicked")


def case_real_reader_atril(d):
    _, turned = open_atril(d)
    # Each turn is the agent's click (its log says so), not atril's own handling of the arrow.
    for key, page in (("Right", 2), ("Right", 3), ("Left", 2)):
        before = clicks_logged(d)
        d.key(key)
        turned(page)
        wait_for("the agent's click in its log", lambda: clicks_logged(d) > before)
    d.screenshot("03-turned")


BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
ATRIL_PAGE_ENTRY = (284, 90)  # atril's page-number entry, in its frame


def start_accessibility_bus(d):
    """The accessibility bus for the desktop's session bus, switched on for this session alone
    (the desktop's bus activates nothing, so its launcher is started here); exits 77 where it
    cannot be had."""
    if not os.path.exists(BUS_LAUNCHER):
        print("SKIP: %s is missing (at-spi2-core; scripts/install-deps installs it)"
              % BUS_LAUNCHER)
        sys.exit(77)
    d.start_as_user([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)

    def switched_on():
        return subprocess.run(
            ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
             "string:IsEnabled", "variant:boolean:true"],
            env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    try:
        wait_for("the accessibility bus", switched_on)
    except AssertionError:
        print("SKIP: the accessibility bus could not be started on the session bus")
        sys.exit(77)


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
    # entry (the extension's grab released, or the arrow typed again for it), so no page turns;
    # with the page clicked again RIGHT turns the page.
    start_accessibility_bus(d)
    frame, turned = open_atril(d, accessible=True)
    # From page 2, where a LEFT that turned the page would show.
    before = clicks_logged(d)
    d.key("Right")
    turned(2)
    wait_for("the agent's click in its log", lambda: clicks_logged(d) > before)

    def entry_focused():
        d.click(frame[0] + ATRIL_PAGE_ENTRY[0], frame[1] + ATRIL_PAGE_ENTRY[1])
        try:
            return wait_for("", lambda: focus_said(d, True, 0), deadline=1.0)
        except AssertionError:
            return None
    seen = wait_for("the agent to hear the page entry has the focus", entry_focused)
    d.screenshot("03-entry-focused")
    before = clicks_logged(d)
    d.key("Left")
    d.screenshot("04-left-in-the-entry")
    d.click(frame[0] + frame[2] // 2, frame[1] + frame[3] * 2 // 3)
    wait_for("the agent to hear the page has the focus", lambda: focus_said(d, False, seen))
    # Had LEFT turned back to page 1, RIGHT would not reach page 3.
    d.key("Right")
    turned(3)
    wait_for("the agent's click in its log", lambda: clicks_logged(d) > before)
    d.screenshot("05-turned")
    assert clicks_logged(d) == before + 1, d.agent_log()
    assert "LEFT clicked" not in d.agent_log(), d.agent_log()


def case_held_arrow_turns_page_after_page(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    start = reader.page()
    # The Shell repeats a held key at the keyboard's rate, and its grab fires at each repeat.
    d.press("Right", True)
    try:
        wait_for("the held arrow to turn three pages", lambda: reader.page() >= start + 3)
    finally:
        d.press("Right", False)
    assert not reader.keys(), reader.keys()


def case_offscreen_button_retypes_the_arrow(d):
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    # The next button goes past the screen's right edge: the agent has nothing to click, and
    # the arrow the extension had grabbed is typed again for the reader.
    d.move_window(READER, 900, 100)
    wait_for("the reader moved", lambda: d.window(READER)["frame"][0] >= 900)
    d.screenshot("02-moved")
    page = reader.page()
    before = len(reader.keys())
    d.key("Right")
    wait_for("the retyped Right", lambda: len(reader.keys()) > before)
    assert reader.keys()[-1] == "Right -" and reader.page() == page
    d.move_window(READER, 100, 100)
    wait_for("the reader back", lambda: d.window(READER)["frame"][0] < 900)
    reader.window = d.window(READER)
    turn_eventually(d, reader, "Right")  # grabbed again a moment after the typed one
    turn(d, reader, "Right", +1)
    assert "is on no screen" in d.agent_log(), d.agent_log()


def case_second_agent_stays_out(d):
    reader = Reader(d, READER)
    d.start_agent()
    code, err = d.run_agent_once()
    assert code == 1 and "already running" in err, (code, err)
    teach(d, reader, "next", "01-teaching")
    turn(d, reader, "Right", +1)


def case_first_start_says_how_to_enable(d):
    # A Shell that has never seen the extension: the agent installs it and says, in one line,
    # how to have it; then the user logs out and in, enables it, and starts the agent again.
    folder = os.path.join(d.home, ".local", "share", "gnome-shell", "extensions", UUID)
    assert not os.path.exists(folder)
    code, err = d.run_agent_once()
    lines = err.strip().splitlines()
    assert code == 2 and len(lines) == 1, (code, err)
    assert "gnome-extensions enable " + UUID in lines[0] and "log out" in lines[0], lines[0]
    for name in ("metadata.json", "extension.js", "book.svg"):
        assert os.path.exists(os.path.join(folder, name)), name
    d.stop_shell()  # logging out
    d.start_shell()  # and in: the Shell now knows the extension, disabled
    code, err = d.run_agent_once()
    assert code == 2 and err.count("\n") == 1, (code, err)
    assert "gnome-extensions enable " + UUID in err and "log out" not in err, err
    # The user enables it with GNOME's own tool; the Shell loads it at once.
    result = d.start_as_user(["gnome-extensions", "enable", UUID])
    assert result.wait(timeout=60) == 0
    reader = Reader(d, READER)
    d.start_agent()
    teach(d, reader, "next", "01-teaching")
    turn(d, reader, "Right", +1)


CASES = {
    "teach_and_turn": case_teach_and_turn,
    "modifiers_pass": case_modifiers_pass,
    "unprofiled_window_gets_its_arrows": case_unprofiled_window_gets_its_arrows,
    "grabs_released_after_sigkill": ending(signal.SIGKILL),
    "grabs_released_after_quit": ending("quit"),
    "switched_off_arrows_pass": case_switched_off_arrows_pass,
    "extension_switched_off_and_on": case_extension_switched_off_and_on,
    "real_reader_atril": case_real_reader_atril,
    "atril_page_entry_keeps_its_arrows": case_atril_page_entry_keeps_its_arrows,
    "held_arrow_turns_page_after_page": case_held_arrow_turns_page_after_page,
    "offscreen_button_retypes_the_arrow": case_offscreen_button_retypes_the_arrow,
    "second_agent_stays_out": case_second_agent_stays_out,
    "first_start_says_how_to_enable": case_first_start_says_how_to_enable,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--agent")
    parser.add_argument("--reader")
    parser.add_argument("--shots")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    shots = os.path.join(args.shots, args.case)
    shutil.rmtree(shots, ignore_errors=True)
    desktop = Desktop(args.agent, args.reader, shots,
                      enabled=not args.case.startswith("first_start"))
    try:
        CASES[args.case](desktop)
    except BaseException:
        try:
            desktop.screenshot("zz-at-failure")
        except Exception:
            pass
        print("screenshots in", shots, file=sys.stderr)
        print(desktop.agent_log(), file=sys.stderr)
        print(desktop.shell_errors(), file=sys.stderr)
        raise
    finally:
        desktop.close()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
