#!/usr/bin/env python3
"""Windows end-to-end cases: the real lumart-yon.exe under Wine on a private X desktop, used as
a person would use it, through the X server (xdotool keys, XTest pointer).

Each case gets its own Xvfb with openbox, a copy of the run's Wine prefix and a fresh HOME, and
stops everything it started when it ends, pass or fail. ctest runs one case per test:

    cases.py --agent lumart-yon.exe --reader lumart-test-reader.exe --prefix PREFIX CASE

`cases.py --list` names the cases. LUMART_E2E_KEEP=1 keeps each case's folder (logs, the
screenshots of each step) and prints where it is.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wine_desktop as wd  # noqa: E402
from wine_desktop import E2EError, wait_until  # noqa: E402

VK_A = 65
VK_LEFT = 37
VK_RIGHT = 39


def profile_document(previous=None, next_=None):
    entry = {"appName": wd.READER_NAME, "bundleIdentifier": wd.READER_BUNDLE}
    if previous:
        entry["previous"] = {"x": previous[0], "y": previous[1]}
    if next_:
        entry["next"] = {"x": next_[0], "y": next_[1]}
    return json.dumps({wd.READER_BUNDLE: entry}, separators=(",", ":"))


class Case:
    def __init__(self, args, workdir):
        self.args = args
        self.desktop = wd.WineDesktop(args.prefix, args.reader, workdir=workdir)
        self.agent = None
        self.reader = None

    def close(self):
        self.desktop.close()

    def start_agent(self):
        self.agent = wd.Agent(self.desktop, self.args.agent)
        return self.agent

    def start_reader(self, **geometry):
        self.reader = wd.Reader(self.desktop, self.args.reader, **geometry)
        return self.reader

    def front_reader(self):
        """The reader in front, whatever took the focus (Wine's tray window takes it when the
        first icon comes)."""
        self.reader.activate()

    def marker(self):
        """Types "a" into the reader and waits for it: everything typed before it has arrived
        by then."""
        mark = self.reader.mark()
        self.desktop.key("a")
        self.reader.wait_line(mark, lambda l: l.startswith("key-up %d" % VK_A),
                              "the marker key to reach the reader")
        return mark

    def press_and_mark(self, keys):
        """Presses `keys`, then the marker; the reader's log lines in between."""
        mark = self.reader.mark()
        self.desktop.key(keys)
        self.marker()
        lines = self.reader.since(mark)
        end = next(i for i, l in enumerate(lines) if l.startswith("key-down %d" % VK_A))
        return lines[:end]

    def teach_both(self):
        self.agent.teach(wd.MENU_TEACH_NEXT, self.reader, "next")
        self.agent.teach(wd.MENU_TEACH_PREVIOUS, self.reader, "prev")
        self.front_reader()

    def shot(self, name):
        self.desktop.save_screenshot(name)


def arrow_lines(lines, vk):
    return [l for l in lines if l.split()[1:2] == [str(vk)] and "key" in l.split()[0]]


# --- the cases ----------------------------------------------------------------------------------

def case_teach_and_turn(c):
    """Teaching both buttons through the tray menu, then RIGHT and LEFT turning pages on the
    screen; the swallowed arrows reach the reader as neither a press nor a release."""
    c.start_reader()
    c.start_agent()
    c.front_reader()
    c.shot("1-started")
    c.agent.teach(wd.MENU_TEACH_NEXT, c.reader, "next")
    c.reader.wait_page(2)
    c.agent.teach(wd.MENU_TEACH_PREVIOUS, c.reader, "prev")
    c.reader.wait_page(1)
    stored = json.loads(c.desktop.stored())
    assert set(stored) == {wd.READER_BUNDLE}, stored
    assert stored[wd.READER_BUNDLE]["appName"] == wd.READER_NAME, stored
    assert {"previous", "next"} <= set(stored[wd.READER_BUNDLE]), stored

    c.front_reader()
    for keys, page in (("Right", 2), ("Right", 3), ("Left", 2)):
        lines = c.press_and_mark(keys)
        c.reader.wait_page(page)
        c.reader.wait_page_on_screen(page)
        assert not arrow_lines(lines, VK_RIGHT) and not arrow_lines(lines, VK_LEFT), lines
        presses = [l for l in lines if l.startswith("press")]
        assert len(presses) == 1, lines
    c.shot("2-page-2")


def case_held_arrow(c):
    """A held RIGHT clicks once per key repeat; neither its presses nor its release reach the
    reader."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.start_reader()
    c.start_agent()
    c.front_reader()
    mark = c.reader.mark()
    c.desktop.run(["xdotool", "keydown", "Right"])
    try:
        # The repeats come every 40 ms or so, and a poll on a loaded machine can come after
        # page 4 has already gone by; the reader stays on its last page once it gets there.
        wait_until(lambda: c.reader.page() >= 4, 30, "the reader to reach page 4")
    finally:
        c.desktop.run(["xdotool", "keyup", "Right"])
    c.marker()
    lines = c.reader.since(mark)
    lines = lines[:next(i for i, l in enumerate(lines) if l.startswith("key-down %d" % VK_A))]
    assert not arrow_lines(lines, VK_RIGHT), lines
    presses = [l for l in lines if l.startswith("press")]
    pages = [l for l in lines if l.startswith("page")]
    assert len(presses) >= 3 and len(presses) == len(pages), lines


def pointer_location(desktop):
    out = desktop.run(["xdotool", "getmouselocation"])
    return int(re.search(r"x:(-?\d+)", out).group(1)), int(re.search(r"y:(-?\d+)", out).group(1))


def case_pointer_goes_back_after_the_click(c):
    """After RIGHT has clicked the next-page button, the pointer is back where it was when the
    key went down, whether that was over the reader or beside it."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.start_reader()
    c.start_agent()
    c.front_reader()
    for what, spot in (("over the reader", (500, 420)), ("beside the reader", (1000, 700))):
        c.desktop.move_pointer(*spot)
        wait_until(lambda: pointer_location(c.desktop) == spot, 20, "the pointer at %r" % (spot,))
        # Beside the reader the pointer is over no window of Wine's, which then knows where it
        # is only once it has asked the X server again.
        wait_until(lambda: c.desktop.ask("cursor") == "%d %d" % spot, 20,
                   "Windows to see the pointer at %r" % (spot,))
        page = c.reader.page()
        mark = c.reader.mark()
        c.desktop.key("Right")
        line = c.reader.wait_line(mark, lambda l: l.startswith("release"),
                                  "RIGHT's click (%s)" % what)
        assert line.split()[3] == "next", line
        c.reader.wait_page(page + 1)
        try:
            wait_until(lambda: pointer_location(c.desktop) == spot, 20,
                       "the pointer to go back to %r" % (spot,))
        except E2EError:
            raise E2EError("%s: the pointer stayed at %r after the click, not back at %r"
                           % (what, pointer_location(c.desktop), spot))


def case_hook_removed_behind_the_agents_back(c):
    """Windows removes a hook that overran its timeout without a word (Wine never does: the
    agent's test switch unhooks it the same way). The arrows then reach the reader; typing on
    goes unheard by the hook, the agent notices, puts a fresh hook in and RIGHT turns pages
    again, one page a key."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.desktop.env["LUMART_TEST_SWITCHES"] = "1"
    c.start_reader()
    c.start_agent()
    c.front_reader()
    c.press_and_mark("Right")
    c.reader.wait_page(2)
    assert c.desktop.ask("post", "LumartYon.KeyWatch", "LumartYon.TestDropKeyboardHook") == \
        "posted"
    # The agent takes the message in its own time: an arrow may still turn a page before it.
    # The first arrow that reaches the reader shows the hook gone, and turns nothing.
    def passes():
        page = c.reader.page()
        if "key-down %d none" % VK_RIGHT not in c.press_and_mark("Right"):
            c.reader.wait_page(page + 1)  # swallowed: its click lands before the next try
            return False
        assert c.reader.page() == page, "an arrow that reached the reader also turned the page"
        return True
    wait_until(passes, 30, "RIGHT to reach the reader with the hook gone")

    def swallowed_again():
        page = c.reader.page()
        if arrow_lines(c.press_and_mark("Right"), VK_RIGHT):
            return False
        c.reader.wait_page(page + 1)
        return True
    wait_until(swallowed_again, 60, "RIGHT to turn the page again")
    for _ in range(2):
        page = c.reader.page() + 1
        lines = c.press_and_mark("Right")
        c.reader.wait_page(page)
        assert not arrow_lines(lines, VK_RIGHT), lines
        assert len([l for l in lines if l.startswith("press")]) == 1, lines


def case_keys_pass_untouched(c):
    """A hand-written table loads at start; arrows with Shift, Control and Alt reach the reader
    untouched and turn nothing; a plain arrow still turns the page."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.start_reader()
    c.start_agent()
    c.front_reader()
    for keys, kind, mods in (("shift+Right", "key", "shift"), ("ctrl+Right", "key", "ctrl"),
                             ("alt+Right", "syskey", "alt"), ("ctrl+Left", "key", "ctrl")):
        vk = VK_RIGHT if keys.endswith("Right") else VK_LEFT
        lines = c.press_and_mark(keys)
        # xdotool lets go of the modifier first, so the arrow's release comes without it.
        assert "%s-down %d %s" % (kind, vk, mods) in lines, (keys, lines)
        assert [l for l in lines if l.split()[:2] in (["key-up", str(vk)],
                                                      ["syskey-up", str(vk)])], (keys, lines)
        assert not [l for l in lines if l.startswith("press")], (keys, lines)
    assert c.reader.page() == 1
    lines = c.press_and_mark("Right")
    c.reader.wait_page(2)
    assert not arrow_lines(lines, VK_RIGHT), lines


def case_no_profile_and_switched_off(c):
    """Without a profile the arrows reach the application (Wine's notepad: the caret moves);
    with translation switched off they reach the reader and turn nothing; switched on again
    they turn pages."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.start_reader()
    c.start_agent()

    notepad = c.desktop.wine("notepad", ["notepad"])
    window = wait_until(lambda: next((w for w in c.desktop.client_windows()
                                      if "Notepad" in (c.desktop.run(
                                          ["xdotool", "getwindowname", str(w)],
                                          check=False))), None), 60, "notepad's window")
    # Notepad's text is asked of its edit control (Windows class "Edit" in the "Notepad"
    # window): an empty answer says the control is there to type into.
    wait_until(lambda: c.desktop.ask("text", "Notepad", "Edit") == "", 30,
               "notepad's empty page")
    c.desktop.activate(window, "Notepad")
    c.desktop.run(["xdotool", "type", "--delay", "60", "ab"])
    c.desktop.key("Left")
    c.desktop.run(["xdotool", "type", "--delay", "60", "X"])
    seen = []

    def typed():
        seen.append(c.desktop.ask("text", "Notepad", "Edit"))
        return seen[-1] == "aXb"
    try:
        wait_until(typed, 30, "notepad to hold aXb")
    except E2EError:
        raise E2EError("notepad never held 'aXb': it held %r" % seen[-3:])
    c.shot("1-notepad")
    notepad.stop()

    c.front_reader()
    c.agent.choose(wd.MENU_TOGGLE)
    c.agent.wait_panel_text("Yön tuşları kapatıldı")
    c.front_reader()
    lines = c.press_and_mark("Right")
    assert "key-down %d none" % VK_RIGHT in lines and "key-up %d none" % VK_RIGHT in lines, lines
    assert c.reader.page() == 1
    c.agent.choose(wd.MENU_TOGGLE)
    c.agent.wait_panel_text("Yön tuşları açıldı")
    c.front_reader()
    c.press_and_mark("Right")
    c.reader.wait_page(2)


def case_arrows_in_the_page_number_box(c):
    """While the reader's page-number box (a standard edit control) has the focus, LEFT moves
    the text cursor in it and turns no page; once a click on the page has taken the focus back,
    RIGHT turns the page. The agent hears of the focus from the windows' focus events and the
    system's own note of the focused window (Wine's UI Automation sends no focus events); the
    test waits for the agent's answer through its test switch before each key."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.desktop.env["LUMART_TEST_SWITCHES"] = "1"
    c.start_reader(page_box=True)
    c.start_agent()
    c.front_reader()
    pid = c.reader.pid()

    def answer():
        return c.desktop.ask("send", "LumartYon.TextFocus", "LumartYon.TestTextFocus", str(pid))

    c.desktop.click(*c.reader.page_box())
    wait_until(lambda: answer() == "2", 30, "the agent to hear that the box has the focus")
    page = c.reader.page()
    for keys in ("Left", "Right"):
        mark = c.reader.mark()
        c.desktop.key(keys)
        vk = VK_LEFT if keys == "Left" else VK_RIGHT
        # The box took the key: the agent let it pass, and a passed arrow clicks nothing.
        c.reader.wait_line(mark, lambda l, vk=vk: l == "box-key-down %d" % vk,
                           "%s to reach the page-number box" % keys)
        assert not [l for l in c.reader.since(mark) if l.startswith("press")], \
            c.reader.since(mark)
    assert c.reader.page() == page
    c.shot("1-in-the-box")

    # Back on the page: the focus is the reader's own window, of which nothing is known.
    x, y, width, height = c.reader.client()
    c.desktop.click(x + width // 2, y + height // 2)
    wait_until(lambda: answer() != "2", 30, "the agent to hear that the box lost the focus")
    c.press_and_mark("Right")
    c.reader.wait_page(page + 1)
    c.shot("2-on-the-page")


def case_arrows_in_a_read_only_box_turn_pages(c):
    """A read-only box with the focus (a reader's page count) is no place to type: the agent
    answers no, and RIGHT and LEFT turn the pages."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.desktop.env["LUMART_TEST_SWITCHES"] = "1"
    c.start_reader(read_only_box=True)
    c.start_agent()
    c.front_reader()
    pid = c.reader.pid()
    c.desktop.click(*c.reader.page_box())
    wait_until(lambda: c.desktop.ask("send", "LumartYon.TextFocus", "LumartYon.TestTextFocus",
                                     str(pid)) == "1",
               30, "the agent to hear that a read-only box has the focus")
    page = c.reader.page()
    # The reader's buttons leave the focus in the box, as a toolbar's do: both keys meet it.
    for keys, turned in (("Right", page + 1), ("Left", page)):
        assert c.desktop.ask("send", "LumartYon.TextFocus", "LumartYon.TestTextFocus",
                             str(pid)) == "1"
        mark = c.reader.mark()
        c.desktop.key(keys)
        c.reader.wait_line(mark, lambda l: l.startswith("release"), "the click after %s" % keys)
        c.reader.wait_page(turned)
        assert not [l for l in c.reader.since(mark) if l.startswith("box-key-down")], \
            c.reader.since(mark)


def case_a_browsers_site(c):
    """A browser's profile for one site: taught while the window's title names the site, RIGHT
    clicks there, passes once the title names another site (a tab switch), and clicks again when
    the site is back. The reader runs as chrome.exe with a browser's titles (Wine has no UI
    Automation to tell a page's address: the agent reads the title); the test waits for the
    agent to have heard each title through its test switch before it presses a key."""
    c.desktop.env["LUMART_TEST_SWITCHES"] = "1"
    site, other = "Çizgi Roman", "Başka Site"
    c.start_reader(program="chrome.exe", title="Sayfa 1 - %s - Google Chrome" % site)
    c.start_agent()
    c.front_reader()
    pid = c.reader.pid()

    def shows(name):
        return c.desktop.ask("send", "LumartYon.TextFocus", "LumartYon.TestPageSite", str(pid),
                             name) == "2"

    wait_until(lambda: shows(site), 30, "the agent to hear the site in the title")
    c.agent.teach(wd.MENU_TEACH_NEXT, c.reader, "next",
                  "%s (%s) için → kaydedildi" % (wd.READER_NAME, site))
    c.reader.wait_page(2)
    stored = json.loads(c.desktop.stored())
    assert set(stored) == {"chrome.exe @ " + site}, stored
    c.front_reader()

    # The page's own change leaves the site as it was; another site's title makes RIGHT pass.
    # The menu's status line names the site in front.
    taught = ("%s (%s): ← eksik, → hazır" % (wd.READER_NAME, site), True)
    for title, name, clicks, status in (
            ("Sayfa 2 - %s - Google Chrome" % site, site, True, None),
            ("Ana Sayfa - %s - Google Chrome" % other, other, False,
             ("%s (%s): henüz tanıtılmadı" % (wd.READER_NAME, other), False)),
            ("Sayfa 3 - %s - Google Chrome" % site, site, True, taught)):
        c.reader.retitle(title)
        wait_until(lambda name=name: shows(name), 30, "the agent to hear %r" % title)
        page = c.reader.page()
        lines = c.press_and_mark("Right")
        presses = [l for l in lines if l.startswith("press")]
        if clicks:
            c.reader.wait_page(page + 1)
            assert len(presses) == 1 and not arrow_lines(lines, VK_RIGHT), lines
        else:
            assert not presses and arrow_lines(lines, VK_RIGHT), lines
            assert c.reader.page() == page
        if status:
            menu = c.agent.open_menu()
            drawn = menu.image()
            menu.close()
            menu.assert_shows(drawn, wd.menu_items(status[0], removable=status[1]))
            c.front_reader()
    c.shot("1-back-on-the-site")


def case_moved_and_resized(c):
    """After the reader is moved and resized, the click lands on the button at its new place:
    the button at the right end of the bar moves with the right edge."""
    c.start_reader()
    c.start_agent()
    c.front_reader()
    c.teach_both()
    c.reader.wait_page(1)
    for x, y, width, height in ((300, 250, 900, 420), (40, 120, 520, 600)):
        c.desktop.move_resize(c.reader.window, x, y, width, height)
        wait_until(lambda: c.reader.client()[2] == width, 20, "the resize")
        c.reader.wait_placed()
        c.front_reader()
        for keys, which in (("Right", "next"), ("Left", "prev")):
            mark = c.reader.mark()
            page = c.reader.page()
            c.desktop.key(keys)
            line = c.reader.wait_line(mark, lambda l: l.startswith("release"),
                                      "the click after %s" % keys)
            _, cx, cy, target = line.split()
            left, top, right, bottom = c.reader.button_rect(which)
            assert target == which and left <= int(cx) < right and top <= int(cy) < bottom, \
                (line, (left, top, right, bottom))
            c.reader.wait_page(page + (1 if which == "next" else -1))
    c.shot("1-resized")


def case_delete_profile(c):
    """Deleting the profile from the menu: the table no longer holds it, the status line says
    so, and the arrows reach the reader again."""
    c.start_reader()
    c.start_agent()
    c.front_reader()
    c.agent.teach(wd.MENU_TEACH_NEXT, c.reader, "next")
    c.front_reader()
    menu = c.agent.open_menu()
    assert not menu.row_is_grey(wd.MENU_REMOVE), "remove is greyed with a profile"
    assert menu.row_is_grey(wd.MENU_STATUS), "the status line is not greyed"
    menu.choose(wd.MENU_REMOVE)
    c.agent.wait_panel_text("Bu uygulamanın tuş ayarları silindi")
    assert json.loads(c.desktop.stored()) == {}, c.desktop.stored()
    c.front_reader()
    lines = c.press_and_mark("Right")
    assert "key-down %d none" % VK_RIGHT in lines, lines
    menu = c.agent.open_menu()
    drawn = menu.image()
    assert menu.row_is_grey(wd.MENU_REMOVE), "remove is not greyed without a profile"
    c.shot("1-menu-without-profile")
    menu.close()
    menu.assert_shows(drawn, wd.menu_items("%s: henüz tanıtılmadı" % wd.READER_NAME))


def case_restart_keeps_profile(c):
    """Quitting from the menu ends the agent with status 0; started again it still turns the
    reader's pages."""
    c.start_reader()
    c.start_agent()
    c.front_reader()
    c.teach_both()
    # The quit item's key equivalent, Ctrl+Q, picks it while the menu is open.
    menu = c.agent.open_menu()
    c.desktop.focus(menu.window.id)
    c.desktop.key("ctrl+q")
    assert c.agent.exited() == 0
    # The new agent is known to be up by its icon, so the old one's must be gone first.
    c.agent.wait_icon_gone()
    c.start_agent()
    c.front_reader()
    c.press_and_mark("Right")
    c.reader.wait_page(2)
    c.press_and_mark("Left")
    c.reader.wait_page(1)


def case_unreadable_table_kept(c):
    """A stored table that is not a valid one is left byte for byte until the next change; the
    arrows pass meanwhile; teaching then keeps it beside under a name of its own, says so in the
    panel and on stderr, and writes a valid table."""
    garbage = b'{"lumart-test-reader.exe": {"next": \xff\xfe not json'
    c.desktop.write_store(garbage)
    c.start_reader()
    c.start_agent()
    c.front_reader()
    lines = c.press_and_mark("Right")
    assert "key-down %d none" % VK_RIGHT in lines, lines
    assert c.desktop.stored() == garbage
    c.agent.teach(wd.MENU_TEACH_NEXT, c.reader, "next",
                  "%s için → kaydedildi\nOkunamayan eski ayarlar ayrı saklandı" % wd.READER_NAME)
    c.shot("1-unreadable-kept")
    stored = json.loads(c.desktop.stored())
    assert "next" in stored[wd.READER_BUNDLE], stored
    folder = os.path.dirname(c.desktop.store_path())
    kept = [n for n in os.listdir(folder) if n.startswith(wd.STORE_NAME + ".unreadable-")]
    assert len(kept) == 1, os.listdir(folder)
    with open(os.path.join(folder, kept[0]), "rb") as f:
        assert f.read() == garbage, kept[0]
    assert kept[0] in c.agent.proc.log(), c.agent.proc.log()


def case_second_instance(c):
    """A second start says in the message panel that one already runs and exits with status 1;
    the first goes on with one click per key."""
    c.desktop.write_store(profile_document(previous=(0.075, 0.085), next_=(0.925, 0.085)))
    c.start_reader()
    c.start_agent()
    second = c.desktop.wine("second", [c.args.agent])
    c.agent.wait_panel_text("Lumart Yön zaten çalışıyor")
    c.shot("1-second-instance")
    wait_until(lambda: not second.alive(), 30, "the second agent to exit")
    assert second.popen.returncode == 1, second.popen.returncode
    c.front_reader()
    for page in (2, 3):
        lines = c.press_and_mark("Right")
        c.reader.wait_page(page)
        assert len([l for l in lines if l.startswith("press")]) == 1, lines


def case_menu_panel_and_permission(c):
    """The menu as the screen shows it (the status line greyed, "Ctrl+Q" beside the quit item);
    the permission item says the listener is ready and opens no alert; the message panel lets a
    click through to the window beneath it, leaves that window in front, and hides by itself."""
    c.start_reader(x=300, y=0, width=700, height=400)
    c.start_agent()
    c.front_reader()
    menu = c.agent.open_menu()
    drawn = menu.image()
    assert menu.row_is_grey(wd.MENU_STATUS) and menu.row_is_grey(wd.MENU_REMOVE)
    assert not menu.row_is_grey(wd.MENU_TEACH_NEXT)
    c.shot("1-menu")
    menu.close()
    # Every row's text and state, and "Ctrl+Q" beside the quit item, as Wine draws them.
    menu.assert_shows(drawn, wd.menu_items("%s: henüz tanıtılmadı" % wd.READER_NAME))
    c.agent.choose(wd.MENU_CHECK_PERMISSION)
    c.agent.wait_panel_text("Erişilebilirlik izni hazır")
    assert not [w for w in c.desktop.top_windows_of(wd.AGENT_CLASS)
                if w.name == "Lumart Yön" and w.width > 200 and w.height > 100 and
                c.desktop.viewable(w)], "an alert opened"
    c.agent.wait_panel_hidden()

    c.front_reader()
    c.agent.choose(wd.MENU_TOGGLE)
    c.agent.wait_panel_text("Yön tuşları kapatıldı")
    c.front_reader()
    panel = c.agent.panel()
    assert panel is not None
    c.shot("2-panel-over-reader")
    mark = c.reader.mark()
    c.desktop.click(panel.x + panel.width // 2, panel.y + panel.height // 2)
    line = c.reader.wait_line(mark, lambda l: l.startswith("press"),
                              "the click on the panel to reach the reader")
    x, y, _, _ = c.reader.client()
    assert line.split()[1:3] == [str(panel.x + panel.width // 2 - x),
                                 str(panel.y + panel.height // 2 - y)], line
    assert c.desktop.active_window() == c.reader.window, "the panel took the focus"
    c.agent.wait_panel_hidden()


def case_teaching_click_outside_any_window(c):
    """A teaching click where no window can be a target finds none: the panel says so and
    nothing is stored; the reader's arrows still pass."""
    c.start_reader()
    c.start_agent()
    c.front_reader()
    c.agent.choose(wd.MENU_TEACH_NEXT)
    c.agent.wait_panel_text("Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın")
    # Wine sees no click on the bare X root, so the click goes to a window too small to be a
    # target: the empty end of Wine's tray window.
    x, y, width, height = c.desktop.geometry(c.agent.tray)
    c.desktop.click(x + width - 10, y + height // 2)
    c.agent.wait_panel_text("Pencere bulunamadı; yeniden deneyin")
    assert c.desktop.stored() is None, c.desktop.stored()
    c.front_reader()
    lines = c.press_and_mark("Right")
    assert "key-down %d none" % VK_RIGHT in lines, lines


def case_always_on_top_reader(c):
    """A reader window kept always on top is taught through the tray menu like any other, and
    RIGHT and LEFT turn its pages."""
    c.start_reader(topmost=True)
    c.start_agent()
    c.front_reader()
    c.agent.teach(wd.MENU_TEACH_NEXT, c.reader, "next")
    c.reader.wait_page(2)
    c.agent.teach(wd.MENU_TEACH_PREVIOUS, c.reader, "prev")
    c.reader.wait_page(1)
    assert {"previous", "next"} <= set(json.loads(c.desktop.stored())[wd.READER_BUNDLE])
    c.front_reader()
    for keys, page in (("Right", 2), ("Left", 1)):
        lines = c.press_and_mark(keys)
        c.reader.wait_page(page)
        assert not arrow_lines(lines, VK_RIGHT) and not arrow_lines(lines, VK_LEFT), lines


def case_teaching_click_on_a_floating_window(c):
    """A teaching click on a topmost tool window floating over the reader lands on that window,
    which is no target: the panel says no window was found and nothing is stored, rather than
    the reader beneath being taught a point it never saw clicked."""
    c.start_reader(palette=True)
    c.start_agent()
    c.front_reader()
    c.agent.choose(wd.MENU_TEACH_NEXT)
    c.agent.wait_panel_text("Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın")
    x, y, width, height = c.desktop.geometry(c.reader.palette)
    c.shot("1-palette")
    c.desktop.click(x + width // 2, y + height // 2)
    c.agent.wait_panel_text("Pencere bulunamadı; yeniden deneyin")
    wd.wait_until(lambda: "palette-press" in c.reader.lines(), 30, "the click on the palette")
    assert c.desktop.stored() is None, c.desktop.stored()
    c.front_reader()
    lines = c.press_and_mark("Right")
    assert "key-down %d none" % VK_RIGHT in lines, lines
    assert not [l for l in c.reader.lines() if l.startswith(("press", "page"))], c.reader.lines()


def case_command_line(c):
    """--version and --help answer on the standard output they were started with, a wrong
    option on standard error with status 2; none of them starts an agent."""
    def run(*arguments):
        return subprocess.run(["wine", c.args.agent] + list(arguments), env=c.desktop.env,
                              capture_output=True, timeout=120)
    version = run("--version")
    assert version.returncode == 0 and version.stdout.decode().startswith("lumart-yon "), version
    usage = run("--help")
    assert usage.returncode == 0 and "Usage: lumart-yon [OPTION]" in usage.stdout.decode(), usage
    assert "%APPDATA%\\Lumart Yön\\" in usage.stdout.decode("utf-8"), usage.stdout
    wrong = run("--bogus")
    assert wrong.returncode == 2, wrong
    assert "unrecognized option '--bogus'" in wrong.stderr.decode(), wrong
    assert not [w for w in c.desktop.windows() if w.name == "Wine System Tray"], \
        "an agent started"


def reg_query(c, key, value):
    """The data of a registry value as `reg query` prints it, or None when there is none."""
    out = c.desktop.run(["wine", "reg", "query", key, "/v", value], check=False, timeout=60)
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == value and parts[1].startswith("REG_"):
            return parts[2].strip()
    return None


def case_installer(c):
    """The installer, run silently as a user, puts the agent, a Start-menu entry, a start at
    sign-in and an uninstaller in place; the installed agent runs; the uninstaller removes all
    of it and keeps the learned positions."""
    run_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
    local = os.path.join(os.path.dirname(c.desktop.appdata), "Local", "Programs", "Lumart Yön")
    shortcut = os.path.join(c.desktop.appdata, "Microsoft", "Windows", "Start Menu", "Programs",
                            "Lumart Yön.lnk")
    setup = c.desktop.wine("setup", [c.args.setup, "/S"])
    wait_until(lambda: not setup.alive(), 120, "the installer to finish")
    assert setup.popen.returncode == 0, setup.log()
    for path in (os.path.join(local, "lumart-yon.exe"), os.path.join(local, "uninstall.exe"),
                 shortcut):
        assert os.path.isfile(path), path
    installed = reg_query(c, run_key, "LumartYon")
    assert installed and installed.strip('"').endswith("\\lumart-yon.exe"), installed

    c.desktop.write_store(profile_document(next_=(0.925, 0.085)))
    c.start_reader()
    c.args.agent = os.path.join(local, "lumart-yon.exe")
    c.start_agent()
    c.front_reader()
    c.press_and_mark("Right")
    c.reader.wait_page(2)
    stored = c.desktop.stored()

    uninstall = c.desktop.wine("uninstall", [os.path.join(local, "uninstall.exe"), "/S"])
    # The uninstaller goes on from a copy of itself in the temporary folder once the one it was
    # started as has exited: its work is waited for, not its process.
    wait_until(lambda: not uninstall.alive(), 60, "the uninstaller to start its copy")
    wait_until(lambda: not os.path.exists(local), 120, "the uninstaller to remove the agent")
    wait_until(lambda: not os.path.exists(shortcut), 60, "the Start-menu entry to go")
    wait_until(lambda: reg_query(c, run_key, "LumartYon") is None, 60,
               "the start at sign-in to go")
    assert c.desktop.stored() == stored, "the learned positions went with the agent"


def case_first_start_after_installation(c):
    """The first start after installing says once, in the message panel, where the icon is, and
    keeps the icon beside the clock as the installer's box asked, through the entry Windows 11
    keeps for it (made here as Explorer makes it); the next start says nothing of it."""
    agent_key = r"HKCU\Software\LumartYon"
    entry = r"HKCU\Control Panel\NotifyIconSettings\4242424242424242"
    setup = c.desktop.wine("setup", [c.args.setup, "/S"])
    wait_until(lambda: not setup.alive(), 120, "the installer to finish")
    assert setup.popen.returncode == 0, setup.log()
    assert reg_query(c, agent_key, "FirstStart") == "0x1"
    assert reg_query(c, agent_key, "KeepIconVisible") == "0x1"
    c.desktop.run(["wine", "reg", "add", entry, "/v", "ExecutablePath", "/t", "REG_SZ", "/d",
                   r"{5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}\Lumart Yon\lumart-yon.exe", "/f"],
                  timeout=60)
    c.start_reader()
    local = os.path.join(os.path.dirname(c.desktop.appdata), "Local", "Programs", "Lumart Yön")
    c.args.agent = os.path.join(local, "lumart-yon.exe")
    c.start_agent()
    c.agent.wait_panel_text("Lumart Yön çalışıyor\nSimgesi saatin yanındaki bildirim alanında")
    c.shot("1-first-start")
    assert reg_query(c, agent_key, "FirstStart") is None
    wait_until(lambda: reg_query(c, entry, "IsPromoted") == "0x1", 30,
               "the icon's entry to be promoted")
    assert reg_query(c, agent_key, "KeepIconVisible") is None

    # Quit and start again: the mark is spent. The core's own first message is what shows.
    menu = c.agent.open_menu()
    c.desktop.focus(menu.window.id)
    c.desktop.key("ctrl+q")
    assert c.agent.exited() == 0
    c.agent.wait_icon_gone()
    c.start_agent()
    c.front_reader()
    c.agent.choose(wd.MENU_TOGGLE)
    c.agent.wait_panel_text("Yön tuşları kapatıldı")


def case_installer_upgrade_asks_the_agent_to_quit(c):
    """Installing over a running agent asks it to quit before the program is replaced: it takes
    its icon away and exits with status 0 as quitting from the menu does, not killed; the new
    agent then starts and turns pages."""
    local = os.path.join(os.path.dirname(c.desktop.appdata), "Local", "Programs", "Lumart Yön")
    for attempt in ("install", "upgrade"):
        setup = c.desktop.wine("setup-" + attempt, [c.args.setup, "/S"])
        if attempt == "upgrade":
            assert c.agent.exited(120) == 0
            assert "asked to quit by another program" in c.agent.proc.log(), \
                "the running agent was killed, not asked to quit: %s" % c.agent.proc.log()
            c.agent.wait_icon_gone()
        wait_until(lambda: not setup.alive(), 120, "the installer to finish (%s)" % attempt)
        assert setup.popen.returncode == 0, setup.log()
        if attempt == "install":
            c.desktop.write_store(profile_document(next_=(0.925, 0.085)))
            c.start_reader()
            c.args.agent = os.path.join(local, "lumart-yon.exe")
            c.start_agent()
    c.start_agent()
    c.front_reader()
    c.press_and_mark("Right")
    c.reader.wait_page(2)


CASES = {name[len("case_"):]: fn for name, fn in sorted(globals().items())
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--agent")
    parser.add_argument("--reader")
    parser.add_argument("--prefix")
    parser.add_argument("--setup")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    missing = wd.missing_tools()
    if missing:
        print("missing tools: %s (scripts/install-deps installs them)" % " ".join(missing))
        return 1
    keep = os.environ.get("LUMART_E2E_KEEP") == "1"
    workdir = tempfile.mkdtemp(prefix="lumart-e2e-win-%s-" % args.case)
    case = None
    try:
        case = Case(args, workdir)
        CASES[args.case](case)
        print("PASS %s" % args.case)
        return 0
    except Exception:
        traceback.print_exc()
        if case is not None:
            try:
                case.shot("failure")
            except Exception:
                pass
        for name in sorted(os.listdir(workdir)):
            if name.endswith(".log"):
                with open(os.path.join(workdir, name), errors="replace") as f:
                    print("--- %s\n%s" % (name, f.read()[-3000:]))
        keep = True
        return 1
    finally:
        if case is not None:
            case.close()
        if keep:
            print("case folder kept: %s" % workdir)
        else:
            import shutil
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
