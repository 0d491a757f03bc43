"""End-to-end cases of a browser's profile for one site: chromium, on the accessibility bus of a
desktop of the case's own, shows two pages of the same little comic from two sites
(http://localhost:P/ and http://127.0.0.1:P/, one server on the loopback address). Taught on the
first, RIGHT turns its pages there, passes on the second after a tab switch, and turns them
again back on the first; in the page's text field the arrows move the text cursor.

Run as cases.py is (same options):

    browser_cases.py --agent ... --probe ... --menu-reference ... CASE

Exits with 77 (skipped) where chromium, dbus-daemon or at-spi-bus-launcher is missing.
"""

import os
import shutil
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
import text_field_cases  # noqa: E402
from agent import Agent, MENU_TEACH_NEXT  # noqa: E402
from conditions import E2EError, wait_until  # noqa: E402
from text_field_cases import log_lines, start_session_bus, wait_focus_line  # noqa: E402

SKIPPED = 77
CHROMIUM_CLASS = "Chromium"

# A comic of nine pages, each its own colour and title; "previous" and "next" buttons low in
# the page, and a text field whose text the title shows too.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Sayfa 1</title><style>
body { margin: 0; }
#page { position: fixed; left: 0; top: 0; width: 100%; height: 70%; }
button { position: fixed; top: 80%; width: 160px; height: 60px; font-size: 24px; }
#previous { left: 10%; }
#next { right: 10%; }
#field { position: fixed; top: 5%; left: 30%; width: 300px; height: 40px; font-size: 24px; }
</style></head><body>
<div id="page"></div>
<input id="field" value="12345">
<button id="previous">previous</button><button id="next">next</button>
<script>
const colours = ["#e02020", "#20a020", "#2040e0", "#e0c000", "#c020c0", "#00b0b0", "#804000",
                 "#606060", "#202020"];
let shown = 0;
function show() {
    document.getElementById("page").style.background = colours[shown];
    document.title = "Sayfa " + (shown + 1) + " [" + document.getElementById("field").value + "] - " +
        (location.hostname === "localhost" ? "Birinci Site" : "Ikinci Site");
}
document.getElementById("previous").onclick = () => { shown = Math.max(0, shown - 1); show(); };
document.getElementById("next").onclick = () => { shown = Math.min(8, shown + 1); show(); };
document.getElementById("field").oninput = show;
show();
</script></body></html>
"""


def missing():
    needed = [tool for tool in ("chromium", "dbus-daemon", "dbus-send")
              if shutil.which(tool) is None]
    if not os.path.exists(text_field_cases.BUS_LAUNCHER):
        needed.append(text_field_cases.BUS_LAUNCHER + " (at-spi2-core)")
    return needed


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Chromium:
    """chromium showing the comic of site A in its first tab and of site B in its second, the
    first in front."""

    def __init__(self, c, accessible=True):
        desktop = c.desktop
        folder = os.path.join(c.workdir, "comic")
        os.makedirs(folder)
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(PAGE)
        port = free_port()
        desktop.spawn("http", [sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                               "--directory", folder, str(port)])
        wait_until(lambda: self._serving(port), 20, "the comic's server")
        self.sites = {"A": "http://localhost:%d/" % port, "B": "http://127.0.0.1:%d/" % port}
        profile = os.path.join(c.workdir, "chromium-profile")
        # The page's accessibles are on the bus only with a renderer told to put them there (a
        # user's session turns this on for every program with its accessibility switch).
        self.proc = desktop.spawn("chromium", [
            "chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
            "--disable-gpu", "--disable-features=Translate", "--password-store=basic",
            "--user-data-dir=" + profile, "--window-position=40,40", "--window-size=1000,700"] +
            (["--force-renderer-accessibility"] if accessible else []) +
            [self.sites["A"], self.sites["B"]])
        self.window = desktop.find_client(CHROMIUM_CLASS, timeout=60)
        self.desktop = desktop
        desktop.activate(self.window)
        self.tab(1)
        wait_until(lambda: self.title().startswith("Sayfa 1"), 30, "chromium to show the comic")
        self.viewport = wait_until(self._viewport, 20, "the comic's page in chromium")

    @staticmethod
    def _serving(port):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            return False

    def title(self):
        result = subprocess.run(["xdotool", "getwindowname", str(self.window)],
                                capture_output=True, text=True, env=self.desktop.env)
        return result.stdout.strip()

    def page_number(self):
        title = self.title()
        return int(title.split()[1]) if title.startswith("Sayfa ") else None

    def tab(self, number):
        self.desktop.key("ctrl+%d" % number)

    def _viewport(self):
        """The page's area on screen: from the first row of the page's colour down to the
        window's bottom edge."""
        x, y, width, height = self.desktop.geometry(self.window)
        image = self.desktop.screenshot()
        column = x + width // 2
        for row in range(y, y + height // 2):
            r, g, b = image.pixel(column, row)
            if r > 200 and g < 60 and b < 60:
                return x, row, width, y + height - row
        return None

    def point(self, fx, fy):
        x, y, width, height = self.viewport
        return x + int(width * fx), y + int(height * fy)

    def next_button(self):
        x, y, width, height = self.viewport
        return x + int(width * 0.9) - 80, y + int(height * 0.8) + 30

    def page_point(self):
        return self.point(0.5, 0.4)

    def field_point(self):
        x, y, width, height = self.viewport
        return x + int(width * 0.3) + 150, y + int(height * 0.05) + 20

    def wait_page(self, number, what):
        wait_until(lambda: self.page_number() == number, 20, what)


def wait_site_line(agent, seen, site, what):
    def said():
        lines = log_lines(agent)
        for index in range(seen, len(lines)):
            if lines[index].startswith("lumart-yon: process ") and \
                    lines[index].endswith(" shows a page of " + site):
                return index + 1
        return None
    return wait_until(said, 30, what)


def clicks(agent):
    return [line for line in log_lines(agent) if " clicked " in line]


def taught_chromium(c):
    """chromium with both sites open and RIGHT taught on site A through the menu; ends on A's
    page 2 (the teaching click pressed the button too)."""
    start_session_bus(c)
    c.agent = Agent(c.desktop, c.args.agent, ["--verbose"])
    browser = Chromium(c)
    c.desktop.click(*browser.page_point())
    seen = wait_site_line(c.agent, 0, "localhost", "the agent to hear site A is in front")
    c.teach(MENU_TEACH_NEXT, *browser.next_button(), "Chromium @ localhost",
            app_name="Chromium Web Browser (localhost)")
    browser.wait_page(2, "the teaching click to show A's page 2")
    c.desktop.move_pointer(1200, 780)
    return browser, seen


def case_a_site_taught_in_chromium_turns_pages_there_alone(c):
    """Taught on A: RIGHT turns A's page, passes on B after a tab switch (B stays on its first
    page), and turns A's page again back on A."""
    browser, seen = taught_chromium(c)
    c.desktop.key("Right")
    browser.wait_page(3, "RIGHT to show A's page 3")
    c.shot("01-right-on-site-a")
    browser.tab(2)
    seen = wait_site_line(c.agent, seen, "127.0.0.1", "the agent to hear site B is in front")
    browser.wait_page(1, "the tab of site B")
    before = len(clicks(c.agent))
    c.desktop.key("Right")
    c.desktop.key("Right")
    c.shot("02-right-on-site-b")
    # Back to A: the keys go out in order, so a click for B's arrows would have come first.
    browser.tab(1)
    wait_site_line(c.agent, seen, "localhost", "the agent to hear site A is in front again")
    browser.wait_page(3, "the tab of site A, still on its page 3")
    c.desktop.key("Right")
    browser.wait_page(4, "RIGHT to show A's page 4")
    c.shot("03-right-back-on-site-a")
    browser.tab(2)
    browser.wait_page(1, "the tab of site B")
    after = clicks(c.agent)[before:]
    if len(after) != 1 or not after[0].startswith("lumart-yon: RIGHT clicked "):
        raise E2EError("the agent clicked %r since the switch to B; expected one RIGHT, on A"
                       % after)
    status = c.agent.stored_profiles()
    if "Chromium @ localhost" not in status or "Chromium" in status:
        raise E2EError("the stored table is %r" % status)


def case_a_site_known_by_its_title_when_chromium_is_off_the_bus(c):
    """With the session's accessibility off, chromium tells no page's address: the stable part of
    its window's title stands for the site. Taught on A, RIGHT turns A's page, passes on B after a
    tab switch, and turns A's page again back on A."""
    start_session_bus(c, accessibility=False)
    c.agent = Agent(c.desktop, c.args.agent, ["--verbose"])
    browser = Chromium(c, accessible=False)
    c.desktop.click(*browser.page_point())
    c.teach(MENU_TEACH_NEXT, *browser.next_button(), "Chromium @ Birinci Site",
            app_name="Chromium Web Browser (Birinci Site)")
    browser.wait_page(2, "the teaching click to show A's page 2")
    c.desktop.move_pointer(1200, 780)
    c.desktop.key("Right")
    browser.wait_page(3, "RIGHT to show A's page 3")
    browser.tab(2)
    browser.wait_page(1, "the tab of site B")
    before = len(clicks(c.agent))
    c.desktop.key("Right")
    c.shot("01-right-on-site-b")
    browser.tab(1)
    browser.wait_page(3, "the tab of site A, still on its page 3")
    c.desktop.key("Right")
    browser.wait_page(4, "RIGHT to show A's page 4")
    c.shot("02-right-back-on-site-a")
    browser.tab(2)
    browser.wait_page(1, "the tab of site B")
    after = clicks(c.agent)[before:]
    if len(after) != 1:
        raise E2EError("the agent clicked %r since the switch to B; expected one RIGHT, on A"
                       % after)


def case_arrows_in_a_field_of_a_taught_site_move_the_cursor(c):
    """On the taught site, the page's text field clicked: LEFT moves the text cursor (a letter
    typed then lands before the last digit) and turns no page; clicked back on the page, RIGHT
    turns it."""
    browser, seen = taught_chromium(c)
    c.desktop.click(*browser.field_point())
    c.desktop.key("End")
    wait_focus_line(c.agent, 0, True, "the agent to hear the field has the focus")
    c.desktop.key("Left")
    c.desktop.key("x")
    wait_until(lambda: browser.title().startswith("Sayfa 2 [1234x5]"), 20,
               "the letter typed after LEFT, before the field's last digit")
    c.shot("01-left-in-the-field")
    c.desktop.click(*browser.page_point())
    c.desktop.move_pointer(1200, 780)
    wait_focus_line(c.agent, 0, False, "the agent to hear the page has the focus")
    c.desktop.key("Right")
    browser.wait_page(3, "RIGHT to show page 3")
    c.shot("02-right-on-the-page")
    if len(clicks(c.agent)) != 1:
        raise E2EError("the agent clicked %r; expected RIGHT's click on the page alone"
                       % clicks(c.agent))


CASES = {name[len("case_"):]: fn for name, fn in sorted(globals().items())
         if name.startswith("case_")}

if __name__ == "__main__":
    if "--list" not in sys.argv and missing():
        print("skipped: needs %s (scripts/install-deps installs them)" % ", ".join(missing()))
        sys.exit(SKIPPED)
    sys.exit(cases.main(CASES))
