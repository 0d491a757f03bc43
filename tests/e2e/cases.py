#!/usr/bin/env python3
"""End-to-end cases: the real lumart-yon on a private X desktop, used as a person would use it.

Each case gets its own Xvfb with openbox and trayer, a fresh HOME and XDG_CONFIG_HOME, and stops
everything it started when it ends, pass or fail. ctest runs one case per test:

    cases.py --agent lumart-yon --probe lumart_probe_window --menu-reference lumart_e2e_menu_reference CASE

`cases.py --list` names the cases. LUMART_E2E_KEEP=1 keeps each case's folder (logs and the
screenshots of a failure) and prints where it is.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_pdf  # noqa: E402
from agent import (MENU_CHECK_PERMISSION, MENU_QUIT, MENU_REMOVE, MENU_TEACH_NEXT,  # noqa: E402
                   MENU_TEACH_PREVIOUS, MENU_TOGGLE, Agent, write_store)
from conditions import E2EError, wait_until  # noqa: E402
from desktop import Desktop, missing_tools  # noqa: E402
from menu import compare_menus, expected_menu_items, reference_menu  # noqa: E402
from probe import Probe  # noqa: E402
from reader import Reader  # noqa: E402

PROBE_CLASS = "LumartProbe"
READER_CLASS = "Xpdf"
READER_NAME = "xpdf"  # the Name of Debian's xpdf.desktop

# Nothing is decided by waiting for a quiet moment: every outcome is waited for as a condition
# (with limits generous enough for a loaded two-core machine), and "nothing else happened" is
# read off a marker that must arrive after anything that could have happened (see settle()).
# Seconds one case may take in all (ctest allows 120).
CASE_TIME_LIMIT = 90


class Case:
    def __init__(self, args, workdir, size=(1280, 800), window_manager=True):
        self.args = args
        self.workdir = workdir
        self.desktop = Desktop(workdir=workdir, size=size, window_manager=window_manager)
        self.agent = None

    def close(self):
        self.desktop.close()

    # --- the programs ---

    def start_agent(self):
        self.agent = Agent(self.desktop, self.args.agent)
        return self.agent

    def restart_agent(self):
        self.agent.stop()
        return self.start_agent()

    def probe(self, geometry="400x300+300+200", extra_args=()):
        probe = Probe(self.desktop, self.args.probe, geometry, PROBE_CLASS, extra_args)
        self.desktop.activate(probe.window)
        return probe

    def marker_window(self):
        """A window of another application, mapped and managed (see its use)."""
        return Probe(self.desktop, self.args.probe, "120x80+1100+600", "LumartMarker")

    def close_marker_window(self, marker):
        marker.proc.stop()
        self.desktop.processes.remove(marker.proc)

    def reader(self):
        pdf = os.path.join(self.workdir, "pages.pdf")
        with open(pdf, "wb") as f:
            f.write(make_pdf.make_pdf(9))
        reader = Reader(self.desktop, pdf)
        self.desktop.activate(reader.window)
        return reader

    # --- what the user sees and does ---

    def shot(self, name):
        """Keeps a screenshot of the whole screen in the case's folder."""
        self.desktop.screenshot().save_png(os.path.join(self.workdir, name + ".png"))

    def open_menu(self):
        return self.agent.open_menu()

    def choose(self, index):
        self.open_menu().choose(index)

    def check_menu(self, status, remove_enabled, toggle="Yön tuşlarını kapat", name="menu"):
        """Opens the tray menu and compares it, pixel for pixel, with a plain Qt menu holding the
        texts and enabled states the agent should show; closes it again."""
        menu = self.open_menu()
        menu.image.save_png(os.path.join(self.workdir, name + ".png"))
        seen_grey = menu.is_grey(MENU_REMOVE) if len(menu.rows) == 7 else None
        menu.close()
        expected = reference_menu(
            self.desktop, self.args.menu_reference,
            expected_menu_items(status, remove_enabled, toggle))
        expected.image.save_png(os.path.join(self.workdir, name + "-expected.png"))
        problems = compare_menus(menu, expected)
        if seen_grey is not None and seen_grey == remove_enabled:
            problems.insert(0, '"Bu uygulamanın ayarını sil" is %s, expected %s' % (
                "grey" if seen_grey else "enabled", "enabled" if remove_enabled else "grey"))
        if problems:
            raise E2EError("the tray menu differs from one with status %r, remove %s, toggle %r "
                           "(see %s.png and %s-expected.png): %s" % (
                               status, "enabled" if remove_enabled else "disabled", toggle,
                               name, name, "; ".join(problems)))

    def teach(self, index, x, y, app_class, app_name=None):
        """Teaches a button through the menu; checks the prompt and the confirmation the
        message panel shows (by OCR), the latter with `app_name` (the class by default)."""
        word, arrow = ("SONRAKİ", "→") if index == MENU_TEACH_NEXT else ("ÖNCEKİ", "←")
        prompt = "Şimdi Lumart'taki %s sayfa düğmesine tıklayın" % word
        point = self.agent.teach(index, x, y, app_class,
                                 on_prompt=lambda: self.agent.wait_panel_text(prompt))
        self.agent.wait_panel_text("%s için %s kaydedildi" % (app_name or app_class, arrow))
        return point

    def stored_profiles(self):
        return self.agent.stored_profiles()

    def write_profile(self, app_class, previous=None, next=None):
        profile = {"bundleIdentifier": app_class, "appName": app_class}
        if previous:
            profile["previous"] = {"x": previous[0], "y": previous[1]}
        if next:
            profile["next"] = {"x": next[0], "y": next[1]}
        return write_store(self.desktop, {app_class: profile})


# --- checks on the probe's log -----------------------------------------------------------------

def settle(probe, mark, clicks=0, marker="a", passed=None):
    """What reached the probe since `mark` in answer to what was just typed.

    First waits for the `clicks` clicks expected: the agent posts a click from its queue after
    it has decided about the key; and for the release of the `passed` key, which the agent is
    expected to let through: once an arrow has been turned in a window, the agent takes the
    arrows there before the core keyboard has them and holds nothing back while it decides, so a
    marker typed at once could overtake one it then hands on. Then types a marker key and waits
    for it. The X server holds
    every key typed after an arrow until the agent has decided about that arrow, and delivers a
    window's events in order, so the marker comes after every key sent before it and after the
    agent's decision on each arrow; a passed arrow is one the agent posts no click for. The events
    before the marker are what happened; the marker's own are left out."""
    if clicks:
        wait_until(lambda: len(presses(probe.since(mark), "button-press")) >= clicks, 20,
                   "%d click(s) in the probe" % clicks)
    if passed:
        wait_until(lambda: presses(probe.since(mark), "key-release keysym=%s " % passed), 20,
                   "the release of %s in the probe" % passed)
    probe.desktop.key(marker)

    def before_marker():
        events = probe.since(mark)
        if not any(e.startswith("key-release keysym=%s " % marker) for e in events):
            return None
        end = next(i for i, e in enumerate(events)
                   if e.startswith("key-press keysym=%s " % marker))
        return (events[:end],)
    return wait_until(before_marker, 20, "the marker key in the probe")[0]


def settle_on_click(probe, mark, key, x, y):
    """Presses `key`, which the agent answers with a click at (x, y) of the probe, and gives
    what reached the probe since `mark` before that click. The agent posts its clicks one after
    another from one queue, so a click it posted for anything typed earlier arrives before this
    one: a marker for "no click" that no waiting can give."""
    probe.desktop.key(key)

    def before_marker():
        events = probe.since(mark)
        for index, event in enumerate(events):
            if (event.startswith("button-press") and abs(field(event, "x") - x) <= 1 and
                    abs(field(event, "y") - y) <= 1):
                return (events[:index],)
        return None
    return wait_until(before_marker, 20, "the agent's marker click at %d,%d" % (x, y))[0]


def presses(events, kind):
    return [e for e in events if e.startswith(kind)]


def field(event, name):
    for part in event.split():
        if part.startswith(name + "="):
            value = part[len(name) + 1:]
            return int(value, 16) if value.startswith("0x") else (
                int(value) if value.lstrip("-").isdigit() else value)
    raise E2EError("no %s in %r" % (name, event))


def expect_arrow_passed(events, keysym, state=0, what=""):
    keys = [e for e in presses(events, "key-press") if field(e, "keysym") == keysym]
    clicks = presses(events, "button-press")
    if not keys or clicks:
        raise E2EError("%s: expected the probe to receive %s and no click, it saw %s"
                       % (what, keysym, events))
    for key in keys:
        if field(key, "state") & ~0x10 != state:  # Num Lock (Mod2) may be on
            raise E2EError("%s: %s arrived with state 0x%x, expected 0x%x"
                           % (what, keysym, field(key, "state"), state))


def expect_click(events, x, y, what=""):
    """One left click near (x, y) in the probe's own coordinates, and no arrow key."""
    clicks = presses(events, "button-press")
    keys = [e for e in presses(events, "key-press") if field(e, "keysym") in ("Left", "Right")]
    if len(clicks) != 1 or keys:
        raise E2EError("%s: expected one click at %d,%d and no arrow, the probe saw %s"
                       % (what, x, y, events))
    cx, cy = field(clicks[0], "x"), field(clicks[0], "y")
    if field(clicks[0], "button") != 1 or abs(cx - x) > 1 or abs(cy - y) > 1:
        raise E2EError("%s: the click landed at %d,%d (button %d), expected %d,%d"
                       % (what, cx, cy, field(clicks[0], "button"), x, y))


# --- the cases ---------------------------------------------------------------------------------

def case_teach_and_turn_pages(c):
    """Teaching both of xpdf's page buttons through the tray menu, then RIGHT and LEFT turn its
    pages, as the page area on screen shows."""
    reader = c.reader()
    agent = c.start_agent()
    c.shot("01-reader-page-1")
    page1 = reader.page_image()

    nx, ny = reader.next_button().center()
    point = c.teach(MENU_TEACH_NEXT, nx, ny, READER_CLASS, READER_NAME)
    x, y, width, height = c.desktop.geometry(reader.window)
    if abs(point["x"] * width - (nx - x)) > 1 or abs(point["y"] * height - (ny - y)) > 1:
        raise E2EError("stored next point %r, expected the click at %d,%d of a %dx%d window"
                       % (point, nx - x, ny - y, width, height))
    # The taught click itself reached xpdf and turned the page.
    page2 = wait_until(lambda: (lambda i: i if i.rgb != page1.rgb else None)(reader.page_image()),
                       10, "the taught click to turn to page 2")
    c.shot("02-taught-next")

    px, py = reader.previous_button().center()
    c.teach(MENU_TEACH_PREVIOUS, px, py, READER_CLASS, READER_NAME)
    wait_until(lambda: reader.page_image().rgb == page1.rgb, 10, "the taught click to go back")
    c.shot("03-taught-previous")
    profile = c.stored_profiles()[READER_CLASS]
    if profile.get("bundleIdentifier") != READER_CLASS or set(profile) - {
            "bundleIdentifier", "appName", "previous", "next"}:
        raise E2EError("unexpected stored profile %r" % profile)

    # Pointer away from the buttons, so nothing but the agent's click can turn the page.
    c.desktop.move_pointer(700, 600)
    c.desktop.key("Right")
    wait_until(lambda: reader.page_image().rgb == page2.rgb, 10, "RIGHT to show page 2")
    c.shot("04-right-page-2")
    c.desktop.key("Right")
    page3 = wait_until(lambda: (lambda i: i if i.rgb not in (page1.rgb, page2.rgb) else None)(
        reader.page_image()), 10, "a second RIGHT to show page 3")
    c.shot("05-right-page-3")
    c.desktop.key("Left")
    wait_until(lambda: reader.page_image().rgb == page2.rgb, 10, "LEFT to show page 2 again")
    c.desktop.key("Left")
    wait_until(lambda: reader.page_image().rgb == page1.rgb, 10, "LEFT to show page 1 again")
    c.shot("06-left-page-1")
    # The confirmation of the last teaching hides by itself.
    wait_until(lambda: agent.panel() is None, 10, "the message panel to hide")
    del page3


def case_reader_without_profile_keeps_its_page(c):
    """With nothing taught for xpdf, RIGHT does not turn its page."""
    c.write_profile(PROBE_CLASS, next=(0.5, 0.5))  # a profile, but for another application
    reader = c.reader()
    c.start_agent()
    c.desktop.move_pointer(700, 600)
    # xpdf's own keys are the marker: "n" shows the next page, "p" the previous one.
    page1 = reader.page_image()
    c.desktop.key("n")
    page2 = wait_until(lambda: (lambda i: i if i.rgb != page1.rgb else None)(reader.page_image()),
                       20, "xpdf's n key to show page 2")
    c.desktop.key("p")
    wait_until(lambda: reader.page_image().rgb == page1.rgb, 20, "xpdf's p key to show page 1")
    # RIGHT, then "n": xpdf takes its keys in order, after the agent has decided about RIGHT, so
    # the page "n" shows is page 2 unless RIGHT turned a page first.
    c.desktop.key("Right")
    c.desktop.key("n")
    shown = wait_until(lambda: (lambda i: i if i.rgb != page1.rgb else None)(reader.page_image()),
                       20, "xpdf's n key to turn the page")
    if shown.rgb != page2.rgb:
        c.shot("page-changed")
        raise E2EError("RIGHT turned xpdf's page although xpdf has no profile")


def case_arrow_passes_untouched(c):
    """The probe receives the real arrow: with Shift held while it has a profile, and with no
    profile at all; and without Shift it gets the click instead."""
    probe = c.probe()
    c.start_agent()
    mark = probe.mark()
    c.desktop.key("Right")
    c.desktop.key("Left")
    events = settle(probe, mark)
    expect_arrow_passed(events, "Right", what="no profile, RIGHT")
    expect_arrow_passed(events, "Left", what="no profile, LEFT")
    if not presses(events, "key-release keysym=Right") or not presses(events,
                                                                      "key-release keysym=Left"):
        raise E2EError("the arrows' releases did not reach the probe: %s" % events)

    c.write_profile(PROBE_CLASS, previous=(0.25, 0.5), next=(0.75, 0.5))
    c.restart_agent()
    c.desktop.activate(probe.window)
    _, _, width, height = probe.geometry()
    # The first arrow turned in a window is taken by the grab on the window itself. Its
    # activation shows as a focus-out and focus-in pair (NotifyGrab, NotifyUngrab) on the window
    # (NotifyNonlinear: a grab on the root would move the focus to an ancestor, NotifyAncestor),
    # and the arrow's release still reaches the window, as it would on macOS.
    mark = probe.mark()
    c.desktop.key("Right")
    events = settle(probe, mark, clicks=1)
    expect_click(events, round(0.75 * width), round(0.5 * height), "the first RIGHT")
    if not presses(events, "key-release keysym=Right"):
        raise E2EError("the first swallowed RIGHT's release did not reach the probe: %s" % events)
    focus = [e.split()[0] + " mode=%d detail=%d" % (field(e, "mode"), field(e, "detail"))
             for e in events if e.startswith("focus-")]
    if ("focus-out mode=1 detail=3" not in focus or focus[-1] != "focus-in mode=2 detail=3" or
            focus.index("focus-out mode=1 detail=3") > len(focus) - 2):
        raise E2EError("expected the grab's focus-out, then a focus-in, on the probe itself "
                       "around the first RIGHT, saw %s" % focus)
    for chord, keysym in (("shift+Right", "Right"), ("shift+Left", "Left")):
        mark = probe.mark()
        c.desktop.key(chord)
        # The click LEFT gives comes after any the agent might have posted for the chord.
        expect_arrow_passed(settle_on_click(probe, mark, "Left", round(0.25 * width),
                                            round(0.5 * height)), keysym, state=0x1, what=chord)
    # From then on the arrows are taken before the core keyboard has them: the window sees no
    # focus change, and neither the press nor the release (the server drops a release whose
    # press the core keyboard never had).
    mark = probe.mark()
    c.desktop.key("Right")
    events = settle(probe, mark, clicks=1)
    expect_click(events, round(0.75 * width), round(0.5 * height), "RIGHT")
    seen = [e for e in events if e.startswith("focus-") or "keysym=Right" in e]
    if seen:
        raise E2EError("a later RIGHT: expected only the click at the probe, it also saw %s"
                       % seen)


def case_arrows_click_with_locks_on(c):
    """With Num Lock on, Caps Lock on, and both, RIGHT and LEFT still click the taught points:
    the grab holds for every lock state, and the locks count as no modifier."""
    c.write_profile(PROBE_CLASS, previous=(0.25, 0.5), next=(0.75, 0.5))
    probe = c.probe()
    c.start_agent()
    _, _, width, height = probe.geometry()
    for locks, state in ((["Num_Lock"], 0x10), (["Caps_Lock"], 0x2),
                         (["Num_Lock", "Caps_Lock"], 0x12)):
        for lock in locks:
            c.desktop.key(lock)  # on
        # A letter shows the locks are on as set.
        mark = probe.mark()
        c.desktop.key("x")
        typed = presses(settle(probe, mark), "key-press keysym=x")
        if not typed or field(typed[-1], "state") & 0x12 != state:
            raise E2EError("with %s on, the probe saw %s" % (" and ".join(locks), typed))
        for keysym, x in (("Right", 0.75), ("Left", 0.25)):
            what = "%s with %s on" % (keysym.upper(), " and ".join(locks))
            mark = probe.mark()
            c.desktop.key(keysym)
            # Keys held back while the arrow was frozen reach the probe before the click that
            # follows the release of the keyboard: the click is waited for first.
            events = settle(probe, mark, clicks=1)
            expect_click(events, round(x * width), round(0.5 * height), what)
            if presses(events, "key-press keysym=%s" % keysym):
                raise E2EError("%s reached the probe: %s" % (what, events))
        for lock in locks:
            c.desktop.key(lock)  # off again


def case_arrow_passes_when_switched_off(c):
    """"Yön tuşlarını kapat" lets the arrow through to a taught window; "Yön tuşlarını aç" turns
    translation back on."""
    c.write_profile(PROBE_CLASS, previous=(0.25, 0.5), next=(0.75, 0.5))
    probe = c.probe()
    c.start_agent()
    _, _, width, height = probe.geometry()
    c.choose(MENU_TOGGLE)
    c.agent.wait_panel_text("Yön tuşları kapatıldı")
    c.desktop.activate(probe.window)
    mark = probe.mark()
    c.desktop.key("Right")
    expect_arrow_passed(settle(probe, mark), "Right", what="translation off")
    c.check_menu("%s: ← hazır, → hazır" % PROBE_CLASS, True, toggle="Yön tuşlarını aç",
                 name="menu-switched-off")
    c.choose(MENU_TOGGLE)
    c.agent.wait_panel_text("Yön tuşları açıldı")
    c.desktop.activate(probe.window)
    mark = probe.mark()
    c.desktop.key("Left")
    expect_click(settle(probe, mark, clicks=1), round(0.25 * width), round(0.5 * height),
                 "LEFT after switching on")


def case_holding_an_arrow_repeats_the_click(c):
    """Holding RIGHT down turns a page per key repeat: the server's repeats each become a click,
    and the window gets no arrow press, only the release at the end."""
    c.write_profile(PROBE_CLASS, next=(0.5, 0.5))
    probe = c.probe()
    c.start_agent()
    _, _, width, height = probe.geometry()
    mark = probe.mark()
    c.desktop.run(["xdotool", "keydown", "Right"])
    time.sleep(1.2)  # the hold itself: past the repeat delay, then a few repeats
    c.desktop.run(["xdotool", "keyup", "Right"])
    events = settle(probe, mark, clicks=2)
    clicks = presses(events, "button-press")
    if len(clicks) < 2 or presses(events, "key-press keysym=Right"):
        raise E2EError("holding RIGHT: expected several clicks and no arrow press, saw %s"
                       % events)
    for click in clicks:
        if (abs(field(click, "x") - round(0.5 * width)) > 1 or
                abs(field(click, "y") - round(0.5 * height)) > 1):
            raise E2EError("a repeated click landed at %s" % click)
    if not presses(events, "key-release keysym=Right"):
        raise E2EError("the held RIGHT's release did not reach the probe: %s" % events)


def case_teaching_click_outside_any_window(c):
    """A teaching click on the bare desktop stores nothing and says so; the next teaching
    works."""
    probe = c.probe("400x300+300+200")
    c.start_agent()
    c.choose(MENU_TEACH_NEXT)
    c.agent.wait_panel_text("Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın")
    c.desktop.click(1000, 600)
    c.agent.wait_panel_text("Pencere bulunamadı; yeniden deneyin")
    if c.agent.stored() is not None:
        raise E2EError("a click outside any window stored %r" % c.agent.stored())
    c.desktop.activate(probe.window)
    x, y, _, _ = probe.geometry()
    c.teach(MENU_TEACH_NEXT, x + 200, y + 150, PROBE_CLASS)


def case_teaching_click_on_a_dock_over_the_window(c):
    """A teaching click on a dock that lies over the bottom of the probe is the dock's: the
    teaching ends with the miss message and stores nothing, and the dock gets the click. A click
    on the probe beside the dock is taught."""
    probe = c.probe("400x300+300+200")
    x, y, width, height = probe.geometry()
    dock = Probe(c.desktop, c.args.probe, "%dx40+%d+%d" % (width, x, y + height - 40),
                 "LumartDock", ["--dock"])
    dx, dy, dwidth, dheight = dock.geometry()
    if not (dx <= x + width // 2 < dx + dwidth and y < dy < y + height):
        raise E2EError("the dock at %d,%d %dx%d does not lie over the probe at %d,%d %dx%d"
                       % (dx, dy, dwidth, dheight, x, y, width, height))
    c.start_agent()
    c.desktop.activate(probe.window)
    mark = dock.mark()
    c.choose(MENU_TEACH_NEXT)
    c.agent.wait_panel_text("Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın")
    c.desktop.click(x + width // 2, dy + dheight // 2)
    c.agent.wait_panel_text("Pencere bulunamadı; yeniden deneyin")
    c.shot("dock-click-missed")
    wait_until(lambda: presses(dock.since(mark), "button-press"), 10, "the dock to get the click")
    if c.agent.stored() is not None:
        raise E2EError("a click on the dock stored %r" % c.agent.stored())
    c.desktop.activate(probe.window)
    point = c.teach(MENU_TEACH_NEXT, x + width // 2, y + 100, PROBE_CLASS)
    if abs(point["x"] * width - width // 2) > 1 or abs(point["y"] * height - 100) > 1:
        raise E2EError("stored %r for a click at %d,100 of %dx%d" % (point, width // 2, width,
                                                                     height))
    if set(c.stored_profiles()) != {PROBE_CLASS}:
        raise E2EError("the stored table is %r" % c.agent.stored())


def case_teaching_click_on_a_small_palette_teaches_the_window_beneath(c):
    """A small window of the reader's own (a palette, too small to be a target) in front of its
    main window: a teaching click on the palette teaches the main window beneath it, at the
    click's place there, and the palette gets the click."""
    probe = c.probe("500x400+300+200",
                    extra_args=["--and", "--geometry", "200x150+450+300", "--class", PROBE_CLASS,
                                "--name", "palette"])
    ready = wait_until(lambda: re.search(r"^ready window=(0x[0-9a-f]+) pid=\d+ index=1 ",
                                         probe.proc.log(), re.M), 10, "the palette to map")
    palette = int(ready.group(1), 16)
    c.desktop.activate(palette)
    x, y, width, height = probe.geometry()
    px, py, pwidth, pheight = c.desktop.geometry(palette)
    cx, cy = px + pwidth // 2, py + pheight // 2
    if not (x <= cx < x + width and y <= cy < y + height):
        raise E2EError("the palette at %d,%d %dx%d is not over the window at %d,%d %dx%d"
                       % (px, py, pwidth, pheight, x, y, width, height))
    c.start_agent()
    c.desktop.activate(palette)
    mark = probe.mark()
    point = c.teach(MENU_TEACH_NEXT, cx, cy, PROBE_CLASS)
    if abs(point["x"] * width - (cx - x)) > 1 or abs(point["y"] * height - (cy - y)) > 1:
        raise E2EError("stored %r for a click at %d,%d of the %dx%d window beneath the palette"
                       % (point, cx - x, cy - y, width, height))
    clicks = presses(probe.since(mark), "button-press")
    if not clicks or field(clicks[-1], "index") != 1:
        raise E2EError("the palette did not get the teaching click: %s" % probe.since(mark))


def case_teaching_click_on_the_prompt_without_a_window_manager(c):
    """Without a window manager the message panel is one of the screen's top-level windows, over
    the probe: a teaching click on the prompt itself goes through it to the probe, which is
    taught and gets the click."""
    probe = Probe(c.desktop, c.args.probe, "700x300+290+10", PROBE_CLASS, managed=False)
    x, y, width, height = probe.geometry()
    c.start_agent()
    spot = []

    def prompt_over_the_probe():
        panel = wait_until(c.agent.panel, 10, "the prompt's panel")
        px, py = panel.center()
        if not (x <= px < x + width and y <= py < y + height):
            raise E2EError("the panel %r is not over the probe at %d,%d" % (panel, x, y))
        c.shot("prompt-over-probe")
        spot.extend((px, py))

    # The panel's place is known only once it shows: the click goes where the prompt was found.
    mark = probe.mark()
    point = c.agent.teach(MENU_TEACH_NEXT, None, None, PROBE_CLASS,
                          on_prompt=prompt_over_the_probe, where=lambda: spot)
    px, py = spot
    if abs(point["x"] * width - (px - x)) > 1 or abs(point["y"] * height - (py - y)) > 1:
        raise E2EError("stored %r for a click at %d,%d of a %dx%d window"
                       % (point, px - x, py - y, width, height))
    clicks = presses(probe.since(mark), "button-press")
    if len(clicks) != 1 or (field(clicks[0], "root-x"), field(clicks[0], "root-y")) != (px, py):
        raise E2EError("the click on the prompt at %d,%d: the probe saw %s" % (
            px, py, probe.since(mark)))


case_teaching_click_on_the_prompt_without_a_window_manager.window_manager = False


def pointer_location(desktop):
    out = desktop.run(["xdotool", "getmouselocation"])
    return int(re.search(r"x:(-?\d+)", out).group(1)), int(re.search(r"y:(-?\d+)", out).group(1))


def case_pointer_goes_back_after_the_click(c):
    """After RIGHT has clicked the taught point, the pointer is back where it was when the key
    was pressed, whether that was over the window or beside it."""
    c.write_profile(PROBE_CLASS, next=(0.75, 0.5))
    probe = c.probe("400x300+300+200")
    c.start_agent()
    x, y, width, height = probe.geometry()
    for what, spot in (("over the window", (x + 40, y + 250)),
                       ("beside the window", (x + width + 200, y + 100))):
        c.desktop.activate(probe.window)
        c.desktop.move_pointer(*spot)
        wait_until(lambda: pointer_location(c.desktop) == spot, 10, "the pointer at %r" % (spot,))
        mark = probe.mark()
        c.desktop.key("Right")
        wait_until(lambda: presses(probe.since(mark), "button-release"), 10,
                   "RIGHT's click (%s)" % what)
        expect_click(probe.since(mark), round(0.75 * width), round(0.5 * height), what)
        try:
            wait_until(lambda: pointer_location(c.desktop) == spot, 10,
                       "the pointer to go back to %r" % (spot,))
        except E2EError:
            raise E2EError("%s: the pointer stayed at %r after the click, not back at %r"
                           % (what, pointer_location(c.desktop), spot))


def case_page_turns_for_a_reader_busy_at_the_click(c):
    """A reader that cannot take the click at once (stopped for 0.6 s, as a loaded machine or a
    page being drawn can hold it) still turns its page: the pointer stays on the button until
    the reader has taken the click, then goes back. xpdf's buttons look at the pointer when they
    take the release, so a pointer already gone would drop the page turn."""
    reader = c.reader()
    x, y, width, height = c.desktop.geometry(reader.window)
    nx, ny = reader.next_button().center()
    c.write_profile(READER_CLASS, next=((nx - x) / width, (ny - y) / height))
    c.start_agent()
    page1 = reader.page_image()
    home = (700, 600)
    c.desktop.move_pointer(*home)
    wait_until(lambda: pointer_location(c.desktop) == home, 10, "the pointer at %r" % (home,))
    os.kill(reader.proc.popen.pid, signal.SIGSTOP)
    try:
        c.desktop.key("Right")
        def on_button():
            px, py = pointer_location(c.desktop)
            return abs(px - nx) <= 1 and abs(py - ny) <= 1
        wait_until(on_button, 10, "RIGHT's click on the next-page button")
        # The reader stays stopped well past the moment the pointer went back before.
        time.sleep(0.6)
        if not on_button():
            raise E2EError("the pointer left the button while the reader could not take the "
                           "click: it is at %r" % (pointer_location(c.desktop),))
    finally:
        os.kill(reader.proc.popen.pid, signal.SIGCONT)
    wait_until(lambda: reader.page_image().rgb != page1.rgb, 10,
               "the reader to turn to page 2 once it runs again")
    wait_until(lambda: pointer_location(c.desktop) == home, 10,
               "the pointer to go back to %r" % (home,))


def case_message_panel_on_the_monitor_being_read(c):
    """With two monitors side by side, the message panel shows on the monitor of the active
    window, left or right; with no active window, on the one under the pointer (which the tray
    menu, at the top right, leaves on the right one), not on the primary one at the left."""
    half = c.desktop.size[0] // 2
    height = c.desktop.size[1]
    # Two RandR monitors over Xvfb's one screen, made before the agent starts: the left one
    # holds the screen's output and is the primary one.
    c.desktop.run(["xrandr", "--setmonitor", "left", "%d/340x%d/210+0+0" % (half, height),
                   "screen"])
    c.desktop.run(["xrandr", "--setmonitor", "right", "%d/340x%d/210+%d+0" % (half, height, half),
                   "none"])
    monitors = c.desktop.run(["xrandr", "--listmonitors"])
    if "Monitors: 2" not in monitors:
        raise E2EError("the server did not take two monitors: %s" % monitors)
    left = Probe(c.desktop, c.args.probe, "400x300+200+300", PROBE_CLASS)
    right = Probe(c.desktop, c.args.probe, "400x300+%d+300" % (half + 400), PROBE_CLASS)
    c.start_agent()

    def panel_side(panel, what):
        cx = panel.center()[0]
        # Centred on its monitor.
        for side, middle in (("left", half // 2), ("right", half + half // 2)):
            if abs(cx - middle) <= 1:
                return side
        raise E2EError("%s: the panel is centred at x=%d, on neither monitor's middle" % (what,
                                                                                        cx))

    steps = ((left, "Yön tuşları kapatıldı", "left"), (right, "Yön tuşları açıldı", "right"),
             (left, "Yön tuşları kapatıldı", "left"))
    for number, (probe, message, side) in enumerate(steps):
        c.desktop.activate(probe.window)
        c.choose(MENU_TOGGLE)
        panel = c.agent.wait_panel_text(message)
        c.shot("%d-active-%s" % (number, side))
        seen = panel_side(panel, "active window on the %s" % side)
        if seen != side:
            raise E2EError("the active window is on the %s monitor, the panel on the %s one"
                           % (side, seen))
    for probe in (left, right):
        probe.proc.stop()
        c.desktop.processes.remove(probe.proc)
    # openbox may leave _NET_ACTIVE_WINDOW naming a window that is gone: none is active then.
    wait_until(lambda: not {left.window, right.window} & set(c.desktop.client_windows()), 10,
               "the probes' windows to go")
    c.choose(MENU_TOGGLE)
    panel = c.agent.wait_panel_text("Yön tuşları açıldı")
    c.shot("3-pointer-right")
    seen = panel_side(panel, "no active window")
    if seen != "right":
        raise E2EError("with no active window and the pointer on the right monitor, the panel "
                       "is on the %s one" % seen)


case_message_panel_on_the_monitor_being_read.size = (2560, 800)


def case_click_follows_moved_and_resized_window(c):
    """The click lands at the stored fractions of the window wherever it is and whatever its
    size."""
    c.write_profile(PROBE_CLASS, previous=(0.2, 0.8), next=(0.9, 0.1))
    probe = c.probe("300x200+100+100")
    c.start_agent()
    for x, y, width, height in ((100, 100, 300, 200), (520, 300, 640, 420), (40, 60, 260, 500)):
        c.desktop.move_resize(probe.window, x, y, width, height)
        wait_until(lambda: probe.geometry()[2:] == (width, height), 10, "the resize")
        c.desktop.activate(probe.window)
        got = probe.geometry()
        for key, (fx, fy) in (("Right", (0.9, 0.1)), ("Left", (0.2, 0.8))):
            mark = probe.mark()
            c.desktop.key(key)
            expect_click(settle(probe, mark, clicks=1), round(fx * got[2]), round(fy * got[3]),
                         "%s in a %dx%d window at %d,%d" % (key, got[2], got[3], got[0], got[1]))
    # A window 250 wide or narrower is no reader's page window: the arrow reaches it.
    c.desktop.move_resize(probe.window, 100, 100, 250, 400)
    wait_until(lambda: probe.geometry()[2:] == (250, 400), 10, "the resize")
    mark = probe.mark()
    c.desktop.key("Right")
    expect_arrow_passed(settle(probe, mark, passed="Right"), "Right", what="a 250 wide window")


def case_button_below_the_screen_passes_the_arrow(c):
    """A window moved so far down that its taught button lies below the screen's bottom: RIGHT
    reaches the window as a key and nothing is clicked (the server would clamp the pointer to the
    screen's last row and click whatever lies there); the decision log says why."""
    c.write_profile(PROBE_CLASS, next=(0.5, 0.9))
    probe = c.probe("400x300+300+200")
    c.agent = Agent(c.desktop, c.args.agent, ["--verbose"])
    _, _, width, height = probe.geometry()
    mark = probe.mark()
    c.desktop.key("Right")
    expect_click(settle(probe, mark, clicks=1), round(0.5 * width), round(0.9 * height),
                 "RIGHT with the button on the screen")
    screen_height = c.desktop.size[1]
    # The button at 0.9 of the height falls below the bottom; the window's top rows stay on it.
    top = screen_height - height // 2
    c.desktop.run(["xdotool", "windowmove", "--sync", str(probe.window), "300", str(top)])
    wait_until(lambda: probe.geometry()[1] + round(0.9 * height) >= screen_height, 10,
               "the probe's button to be below the screen's bottom")
    c.desktop.activate(probe.window)
    x, y, _, _ = probe.geometry()
    mark = probe.mark()
    c.desktop.key("Right")
    expect_arrow_passed(settle(probe, mark, passed="Right"), "Right",
                        what="RIGHT with the button below the screen")
    said = "lumart-yon: RIGHT passed: the button taught for %s at (%d, %d) is on no screen" % (
        PROBE_CLASS, x + round(0.5 * width), y + round(0.9 * height))
    wait_until(lambda: said in c.agent.proc.log(), 10, "the agent to say %r" % said)


def maximise(c, window):
    """Maximises a window as a person does under openbox: a double click on its title bar."""
    x, y, width, _ = c.desktop.geometry(window)
    c.desktop.move_pointer(x + width // 3, y - 8)
    c.desktop.run(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"])


def resize_to(c, window, size):
    """Moves and resizes a window, or maximises it when `size` is "maximised"; waits until the
    window has its new size and is active again."""
    before = c.desktop.geometry(window)
    if size == "maximised":
        maximise(c, window)
        wait_until(lambda: c.desktop.geometry(window)[2] > 1200, 10, "the window to maximise")
    else:
        c.desktop.move_resize(window, *size)
        wait_until(lambda: c.desktop.geometry(window)[2:] == size[2:], 10, "the resize")
    c.desktop.activate(window)
    return before, c.desktop.geometry(window)


def settled_image(read, what):
    """The image `read` gives once two readings in a row agree: a window redraws after a resize."""
    last = [None]

    def same_twice():
        image = read()
        steady = last[0] is not None and image.rgb == last[0].rgb
        last[0] = image
        return image if steady else None
    return wait_until(same_twice, 10, what, interval=0.2)


def case_reader_turns_pages_after_resize(c):
    """xpdf's buttons taught once, at the size it opened with; made larger, smaller and
    maximised, RIGHT and LEFT still turn its pages, as the page area on screen shows."""
    reader = c.reader()
    c.start_agent()
    page1 = reader.page_image()
    c.teach(MENU_TEACH_NEXT, *reader.next_button().center(), READER_CLASS, READER_NAME)
    wait_until(lambda: reader.page_image().rgb != page1.rgb, 10, "the taught click to turn")
    c.teach(MENU_TEACH_PREVIOUS, *reader.previous_button().center(), READER_CLASS, READER_NAME)
    wait_until(lambda: reader.page_image().rgb == page1.rgb, 10, "the taught click to go back")
    stored = c.stored_profiles()[READER_CLASS]
    if "taught" not in stored["next"] or "taught" not in stored["previous"]:
        raise E2EError("the stored points keep no frame: %r" % stored)

    for name, size in (("larger", (20, 10, 1000, 760)), ("smaller", (300, 120, 460, 500)),
                       ("maximised", "maximised")):
        _, (x, y, width, height) = resize_to(c, reader.window, size)
        # The pointer away from the toolbar, so only the agent's click can turn the page.
        c.desktop.move_pointer(x + width // 2, y + height // 2)
        before = settled_image(reader.page_image, "xpdf to redraw at %dx%d" % (width, height))
        c.desktop.key("Right")
        wait_until(lambda: reader.page_image().rgb != before.rgb, 10,
                   "RIGHT to turn the page of xpdf %s (%dx%d)" % (name, width, height))
        settled_image(reader.page_image, "the next page to be drawn")
        c.shot("%s-right" % name)
        c.desktop.key("Left")
        wait_until(lambda: reader.page_image().rgb == before.rgb, 10,
                   "LEFT to turn back the page of xpdf %s (%dx%d)" % (name, width, height))
        c.shot("%s-left" % name)


def case_bar_buttons_found_after_resize(c):
    """Buttons at the left, the centre and the right of a top toolbar and of a bottom bar, each
    taught once in a window of one size, are clicked by their arrow after the window is made
    larger, smaller and maximised."""
    taught_size = (100, 100, 600, 400)
    probe = c.probe("600x400+100+100", extra_args=["--buttons"])
    c.start_agent()

    # The centre of one of the probe's six bar buttons, in its own coordinates at a size.
    def centre(button, width, height):
        row, column = button.split("-")
        bx = {"left": 10, "centre": (width - 40) // 2, "right": width - 50}[column]
        by = {"top": 5, "bottom": height - 25}[row]
        return bx + 20, by + 10

    for next_button, previous_button in (("top-left", "bottom-right"),
                                         ("top-centre", "bottom-centre"),
                                         ("top-right", "bottom-left")):
        if probe.geometry()[2:] != taught_size[2:]:
            resize_to(c, probe.window, taught_size)
        x, y, width, height = probe.geometry()
        for index, button in ((MENU_TEACH_NEXT, next_button),
                              (MENU_TEACH_PREVIOUS, previous_button)):
            mark = probe.mark()
            bx, by = centre(button, width, height)
            c.teach(index, x + bx, y + by, PROBE_CLASS)
            clicks = presses(probe.since(mark), "button-press")
            if not clicks or field(clicks[-1], "on") != button:
                raise E2EError("teaching %s: the probe saw %s" % (button, probe.since(mark)))
        for name, size in (("larger", (40, 30, 1100, 700)), ("smaller", (300, 200, 320, 260)),
                           ("maximised", "maximised")):
            _, (x, y, width, height) = resize_to(c, probe.window, size)
            for key, button in (("Right", next_button), ("Left", previous_button)):
                mark = probe.mark()
                c.desktop.key(key)
                events = settle(probe, mark, clicks=1)
                clicks = presses(events, "button-press")
                if len(clicks) != 1 or field(clicks[0], "on") != button:
                    raise E2EError("%s in the probe %s (%dx%d): expected one click on %s, the "
                                   "probe saw %s" % (key, name, width, height, button, events))
            c.shot("%s-%s-%s" % (next_button, previous_button, name))
        # Back from maximised, for the next pair's teaching at the first size.
        maximise(c, probe.window)
        wait_until(lambda: probe.geometry()[2] < 1200, 10, "the window to be restored")


def case_profile_survives_restart(c):
    """A button taught through the menu is stored, and a restarted agent clicks it."""
    probe = c.probe()
    c.start_agent()
    x, y, width, height = probe.geometry()
    point = c.teach(MENU_TEACH_NEXT, x + 100, y + 60, PROBE_CLASS)
    if abs(point["x"] * width - 100) > 1 or abs(point["y"] * height - 60) > 1:
        raise E2EError("stored %r for a click at 100,60 of %dx%d" % (point, width, height))
    # Quit as the user does, from the menu; the agent ends with status 0.
    c.choose(MENU_QUIT)
    wait_until(lambda: not c.agent.proc.alive(), 10, "the agent to quit")
    if c.agent.proc.popen.returncode != 0:
        raise E2EError("the agent quit with status %d" % c.agent.proc.popen.returncode)
    c.desktop.processes.remove(c.agent.proc)
    c.start_agent()
    c.desktop.activate(probe.window)
    mark = probe.mark()
    c.desktop.key("Right")
    expect_click(settle(probe, mark, clicks=1), 100, 60, "RIGHT after the restart")
    c.check_menu("%s: ← eksik, → hazır" % PROBE_CLASS, True, name="menu-after-restart")


def case_hand_written_store_loads(c):
    """A stored table written by hand (compact JSON, with an unknown member and integer
    coordinates) loads at start."""
    write_store(c.desktop, {
        "Other": {"bundleIdentifier": "Other", "appName": "Other", "next": {"x": 0, "y": 0}},
        PROBE_CLASS: {"bundleIdentifier": PROBE_CLASS, "appName": "Old name", "comment": "x",
                      "previous": {"x": 0.125, "y": 0.5}, "next": None},
    })
    probe = c.probe("400x300+300+200")
    c.start_agent()
    mark = probe.mark()
    c.desktop.key("Left")
    expect_click(settle(probe, mark, clicks=1), 50, 150, "LEFT from the hand-written table")
    mark = probe.mark()
    c.desktop.key("Right")
    expect_arrow_passed(settle_on_click(probe, mark, "Left", 50, 150), "Right",
                        what="RIGHT with no next point")
    # The menu names the running application, not the stored "appName".
    c.check_menu("%s: ← hazır, → eksik" % PROBE_CLASS, True, name="menu-hand-written")


def case_unreadable_store_left_untouched(c):
    """A stored file that is not a valid table loads as nothing and stays byte for byte as it
    was until the user's next change, which keeps it beside under a name of its own first."""
    bad = b'{"LumartProbe":{"bundleIdentifier":"LumartProbe","next":{"x":0.5,"y":0.5}}} \n'
    path = write_store(c.desktop, bad)
    probe = c.probe()
    c.start_agent()
    mark = probe.mark()
    c.desktop.key("Right")
    expect_arrow_passed(settle(probe, mark), "Right", what="RIGHT with an unreadable table")
    c.check_menu("%s: henüz tanıtılmadı" % PROBE_CLASS, False, name="menu-unreadable")
    c.choose(MENU_TOGGLE)  # commands that change no profile save nothing
    c.choose(MENU_TOGGLE)
    with open(path, "rb") as f:
        if f.read() != bad:
            raise E2EError("the unreadable stored file was changed")
    x, y, _, _ = probe.geometry()
    prompt = "Şimdi Lumart'taki ÖNCEKİ sayfa düğmesine tıklayın"
    c.agent.teach(MENU_TEACH_PREVIOUS, x + 40, y + 40, PROBE_CLASS,
                  on_prompt=lambda: c.agent.wait_panel_text(prompt))
    # The unreadable file is kept beside the new one before that replaces it, and both the
    # panel and the agent's standard error say so.
    c.agent.wait_panel_text("%s için ← kaydedildi\nOkunamayan eski ayarlar ayrı saklandı"
                            % PROBE_CLASS)
    c.shot("unreadable-kept")
    kept = [name for name in os.listdir(os.path.dirname(path))
            if name.startswith(os.path.basename(path) + ".unreadable-")]
    if len(kept) != 1:
        raise E2EError("beside the stored file there is %r, not one kept copy" % kept)
    with open(os.path.join(os.path.dirname(path), kept[0]), "rb") as f:
        if f.read() != bad:
            raise E2EError("the kept copy %s is not the unreadable file byte for byte" % kept[0])
    if os.path.join(os.path.dirname(path), kept[0]) not in c.agent.proc.log():
        raise E2EError("the agent did not say on stderr where the unreadable file is kept")
    if set(c.stored_profiles()) != {PROBE_CLASS}:
        raise E2EError("after teaching, the stored table is %r" % c.agent.stored())


def case_menu_shows_status_and_remove_state(c):
    """The status line and the enabled state of "Bu uygulamanın ayarını sil", as the menu
    draws them, follow the profile of the window in front."""
    probe = c.probe()
    c.start_agent()
    c.check_menu("%s: henüz tanıtılmadı" % PROBE_CLASS, False, name="menu-1-nothing")
    x, y, _, _ = probe.geometry()
    c.teach(MENU_TEACH_PREVIOUS, x + 30, y + 30, PROBE_CLASS)
    c.desktop.activate(probe.window)
    c.check_menu("%s: ← hazır, → eksik" % PROBE_CLASS, True, name="menu-2-previous")
    c.teach(MENU_TEACH_NEXT, x + 300, y + 30, PROBE_CLASS)
    c.desktop.activate(probe.window)
    c.check_menu("%s: ← hazır, → hazır" % PROBE_CLASS, True, name="menu-3-both")
    c.choose(MENU_REMOVE)
    c.agent.wait_panel_text("Bu uygulamanın tuş ayarları silindi")
    wait_until(lambda: c.agent.stored() == b"{}", 10, "the emptied table to be stored")
    c.desktop.activate(probe.window)
    c.check_menu("%s: henüz tanıtılmadı" % PROBE_CLASS, False, name="menu-4-removed")


def case_permission_check_needs_no_alert(c):
    """X11 has no input permission: "Erişilebilirlik iznini kontrol et" answers in the message
    panel, no alert window opens, and the arrows are translated from the start."""
    c.write_profile(PROBE_CLASS, next=(0.5, 0.5))
    probe = c.probe()
    c.start_agent()
    clients = set(c.desktop.client_windows())
    c.choose(MENU_CHECK_PERMISSION)
    c.agent.wait_panel_text("Erişilebilirlik izni hazır")
    # A window mapped now is managed after any window the agent asked for before its message
    # showed: once the window manager lists this one, it lists an alert too.
    marker = c.marker_window()
    opened = set(c.desktop.client_windows()) - clients - {marker.window}
    c.close_marker_window(marker)
    if opened:
        c.shot("alert")
        raise E2EError("a window opened after the permission check (an alert?)")
    wait_until(lambda: c.agent.panel() is None, 10, "the message panel to hide")
    c.desktop.activate(probe.window)
    _, _, width, height = probe.geometry()
    mark = probe.mark()
    c.desktop.key("Right")
    expect_click(settle(probe, mark, clicks=1), round(0.5 * width), round(0.5 * height), "RIGHT")


def case_arrow_keys_held_by_another_program(c):
    """While another program holds the arrow keys' grab the agent cannot listen: teaching does
    not start. Once that program is gone, "Erişilebilirlik iznini kontrol et" starts listening
    and the arrows are translated."""
    c.write_profile(PROBE_CLASS, next=(0.5, 0.5))
    holder = Probe(c.desktop, c.args.probe, "300x200+800+500", "LumartHolder",
                           ["--grab-arrows"])
    if "grabbed" not in holder.proc.log():
        raise E2EError("the holder could not grab the arrows")
    probe = c.probe()
    c.start_agent()
    x, y, _, _ = probe.geometry()
    c.choose(MENU_TEACH_PREVIOUS)
    c.agent.wait_panel_text("Tuş dinleyicisi başlatılamadı; uygulamayı kapatıp açın")
    c.shot("keys-held-elsewhere")
    c.desktop.click(x + 40, y + 40)
    wait_until(lambda: "another program holds the Left or Right arrow key" in c.agent.proc.log(),
               20, "the agent to say on stderr why it cannot listen")

    holder.proc.stop()
    c.desktop.processes.remove(holder.proc)
    wait_until(lambda: c.agent.panel() is None, 10, "the message panel to hide")
    c.choose(MENU_CHECK_PERMISSION)
    c.agent.wait_panel_text("Erişilebilirlik izni hazır")
    c.shot("keys-free-again")
    # The agent takes in the clicks it watches before any click on its own menu, so by now a
    # teaching would have stored the click above.
    if c.agent.stored_point(PROBE_CLASS, "previous"):
        raise E2EError("a teaching started although the agent cannot listen to the keys")
    c.desktop.activate(probe.window)
    _, _, width, height = probe.geometry()
    mark = probe.mark()
    c.desktop.key("Right")
    expect_click(settle(probe, mark, clicks=1), round(0.5 * width), round(0.5 * height),
                 "RIGHT once the grab is free")


def case_message_panel_takes_no_click_or_focus(c):
    """A click on the message panel goes to the window beneath it, and the panel's showing
    leaves the keyboard focus where it was."""
    probe = c.probe("700x300+290+30")  # under the panel, near the top of the screen
    c.start_agent()
    c.choose(MENU_TOGGLE)
    panel = c.agent.wait_panel_text("Yön tuşları kapatıldı")
    px, py = panel.center()
    x, y, _, _ = probe.geometry()
    if not (x < px < x + 700 and y < py < y + 300):
        raise E2EError("the panel %r is not over the probe at %d,%d" % (panel, x, y))
    c.desktop.activate(probe.window)
    mark = probe.mark()
    c.choose(MENU_TOGGLE)
    c.agent.wait_panel_text("Yön tuşları açıldı")
    c.shot("panel-over-probe")
    c.desktop.click(px, py)
    events = settle(probe, mark, clicks=1)
    clicks = presses(events, "button-press")
    if len(clicks) != 1 or (field(clicks[0], "root-x"), field(clicks[0], "root-y")) != (px, py):
        raise E2EError("a click on the panel at %d,%d: the probe saw %s" % (px, py, events))
    if c.desktop.active_window() != probe.window:
        raise E2EError("the probe lost the focus while the panel showed")


def case_needs_a_display_and_runs_once(c):
    """Without DISPLAY the agent says why on one line and exits with 2; a second agent on the
    same display exits and leaves the first one running."""
    env = dict(c.desktop.env)
    del env["DISPLAY"]
    result = subprocess.run([c.args.agent], env=env, capture_output=True, timeout=20)
    expected = b"lumart-yon: needs an X11 session: DISPLAY is not set\n"
    if result.returncode != 2 or result.stderr != expected:
        raise E2EError("without DISPLAY: status %d, stderr %r; expected 2 and %r"
                       % (result.returncode, result.stderr, expected))
    first = c.start_agent()
    second = c.desktop.spawn("second-agent", [c.args.agent])
    wait_until(lambda: not second.alive(), 10, "the second agent to exit")
    if second.popen.returncode == 0 or "already" not in second.log():
        raise E2EError("the second agent exited with %d saying %r" % (second.popen.returncode,
                                                                     second.log()))
    # The first agent answering its menu after that is the marker that it lived through it.
    first.open_menu().close()
    if not first.proc.alive():
        raise E2EError("the first agent stopped when a second one started")


CASES = {name[len("case_"):]: fn for name, fn in sorted(globals().items())
         if name.startswith("case_")}


def main(cases=None, extra_options=()):
    """Runs one case of `cases` (these by default); `extra_options` are further --options the
    cases read from c.args."""
    global CASES
    CASES = CASES if cases is None else cases
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--agent")
    parser.add_argument("--probe")
    parser.add_argument("--menu-reference")
    for option in extra_options:
        parser.add_argument(option)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if missing_tools() and not getattr(args, "list", False):
        print("missing: %s (scripts/install-deps installs them)"
              % ", ".join(missing_tools()), file=sys.stderr)
        return 1
    if args.list:
        print("\n".join(CASES))
        return 0
    if args.case not in CASES or not (args.agent and args.probe and args.menu_reference):
        parser.error("need --agent, --probe, --menu-reference and one of: " + ", ".join(CASES))

    # A case that hangs fails on its own, well before ctest's timeout, and still cleans up.
    def overdue(signum, frame):
        raise E2EError("the case took longer than %d s" % CASE_TIME_LIMIT)
    signal.signal(signal.SIGALRM, overdue)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(1))
    signal.alarm(CASE_TIME_LIMIT)

    keep = os.environ.get("LUMART_E2E_KEEP") == "1"
    workdir = tempfile.mkdtemp(prefix="lumart-e2e-%s-" % args.case)
    started = time.monotonic()
    case = None
    status = 0
    try:
        # A case may ask for a screen of another size (a `size` attribute) or for no window
        # manager (`window_manager = False`).
        fn = CASES[args.case]
        case = Case(args, workdir, size=getattr(fn, "size", (1280, 800)),
                    window_manager=getattr(fn, "window_manager", True))
        CASES[args.case](case)
        print("%s: passed in %.1f s" % (args.case, time.monotonic() - started))
    except Exception as error:  # a failed check or a harness failure: report, clean up
        status = 1
        if case is not None:
            try:
                case.shot("failure")
            except Exception:
                pass
        print("%s: FAILED after %.1f s: %s" % (args.case, time.monotonic() - started, error))
        if not isinstance(error, E2EError):
            traceback.print_exc()
        keep = True
    finally:
        if case is not None:
            if status:
                for proc in case.desktop.processes:
                    if proc.name in ("agent", "probe"):
                        print("--- %s log:\n%s" % (proc.name, proc.log()[-3000:]))
            case.close()
    if keep:
        print("case folder: %s" % workdir)
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
