"""End-to-end cases of the arrows while a text field has the focus: on a desktop with a session
bus and its accessibility bus, a reader on that bus (qpdfview) takes the arrows typed in its
page-number box as text, and turns its pages again once its page has the focus; one not on the
bus (xpdf) turns its pages as before. Where the session's accessibility is off, the agent says
once how to turn it on.

Run as cases.py is (same options):

    text_field_cases.py --agent ... --probe ... --menu-reference ... CASE

Exits with 77 (skipped) where qpdfview, dbus-daemon or at-spi-bus-launcher is missing.
"""

import os
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
import make_pdf  # noqa: E402
from agent import Agent  # noqa: E402
from conditions import E2EError, wait_until  # noqa: E402
from images import luminance  # noqa: E402
from reader import Reader  # noqa: E402

SKIPPED = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
QPDFVIEW_CLASS = "qpdfview"
EVINCE_CLASS = "Evince"
ACCESSIBILITY_OFF = ("lumart-yon: the session's accessibility is off, so most readers do not say "
                     "when a text field has the focus")


def missing():
    needed = [tool for tool in ("qpdfview", "dbus-daemon", "dbus-send")
              if shutil.which(tool) is None]
    if not os.path.exists(BUS_LAUNCHER):
        needed.append(BUS_LAUNCHER + " (at-spi2-core)")
    return needed


def start_session_bus(c, accessibility=True):
    """A session bus of the case's own, for every program started after it; its accessibility
    bus is started by D-Bus activation when first asked for, and switched on for this session
    alone when `accessibility` is true."""
    desktop = c.desktop
    path = os.path.join(desktop.workdir, "session-bus")
    desktop.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--address=unix:path=" + path])
    wait_until(lambda: os.path.exists(path), 20, "the session bus")
    desktop.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + path
    # No dconf here: the settings the accessibility bus reads are its defaults (off).
    desktop.env["GSETTINGS_BACKEND"] = "memory"
    if accessibility:
        desktop.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                     "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                     "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                    timeout=20)


class Qpdfview:
    """qpdfview showing a generated PDF; its toolbar's page-number box and page buttons are
    found on screen (the two green arrows, the box just before them)."""

    def __init__(self, c, geometry=(80, 50, 700, 700)):
        self.desktop = c.desktop
        pdf = os.path.join(c.workdir, "pages.pdf")
        with open(pdf, "wb") as f:
            f.write(make_pdf.make_pdf(9))
        self.proc = self.desktop.spawn("qpdfview", ["qpdfview", pdf])
        self.window = self.desktop.find_client(QPDFVIEW_CLASS, timeout=30)
        self.desktop.move_resize(self.window, *geometry)
        self.desktop.activate(self.window)
        self.previous, self.next = wait_until(self._arrows, 20, "qpdfview's page buttons")
        # The page-number box ends a few pixels before the previous-page button.
        self.box = (self.previous[0] - 40, self.previous[1])
        wait_until(self._page_drawn, 20, "qpdfview to draw the page")

    def geometry(self):
        return self.desktop.geometry(self.window)

    def _arrows(self):
        """The centres of the two green arrows of the toolbar, left to right."""
        x, y, width, _ = self.geometry()
        image = self.desktop.screenshot()
        for row in range(y + 25, y + 60):
            runs, start = [], None
            for col in range(x, x + min(width, 400)):
                r, g, b = image.pixel(col, row)
                green = g > 110 and g > r + 40 and g > b + 40
                if green and start is None:
                    start = col
                elif not green and start is not None:
                    runs.append((start, col))
                    start = None
            runs = [run for run in runs if run[1] - run[0] >= 6]
            if len(runs) == 2:
                return [((a + b) // 2, row) for a, b in runs]
        return None

    def page_region(self):
        x, y, width, height = self.geometry()
        return x + width // 4, y + height // 4, width // 2, height // 2

    def page_image(self):
        return self.desktop.screenshot().crop(*self.page_region())

    def _page_drawn(self):
        image = self.page_image()
        return any(luminance(image.pixel(px, py)) < 60
                   for py in range(0, image.height, 7) for px in range(0, image.width, 7))

    def page_point(self):
        """A point on the page, away from the toolbar."""
        x, y, width, height = self.page_region()
        return x + width // 2, y + height - 10


def fractions(window_geometry, point):
    x, y, width, height = window_geometry
    return ((point[0] - x + 0.5) / width, (point[1] - y + 0.5) / height)


def log_lines(agent):
    return [line for line in agent.proc.log().splitlines() if line.startswith("lumart-yon: ")]


def wait_focus_line(agent, seen, text_field, what, timeout=30, must=True):
    """Waits for the agent to say, after the first `seen` lines of its log, that the focus is (or
    is not) in a text field; gives the count of lines then (with `must` false, None when it
    has not said so within `timeout`)."""
    wanted = "in a text field" if text_field else "in no text field"

    def said():
        lines = log_lines(agent)
        for index in range(seen, len(lines)):
            if lines[index].startswith("lumart-yon: the focus is %s of process " % wanted):
                return index + 1
        return None
    if not must:
        try:
            return wait_until(said, timeout, what)
        except E2EError:
            return None
    return wait_until(said, timeout, what)


def new_image(read, *old, what):
    return wait_until(lambda: (lambda i: i if all(i.rgb != o.rgb for o in old) else None)(read()),
                      20, what)


def qpdfview_with_agent(c):
    """qpdfview on the accessibility bus with both page buttons taught, the agent with its log,
    the page focused, and the pictures of its pages 1 to 3 taken by turning them with the
    arrows. Ends on page 2."""
    start_session_bus(c)
    # The agent starts with the session, before the reader, as it does from autostart: a Qt 5
    # application asks once, as it starts, which events are listened to on the bus, and sends
    # no focus event of its own to a listener that came later.
    c.agent = Agent(c.desktop, c.args.agent)
    reader = Qpdfview(c)
    geometry = reader.geometry()
    c.write_profile(QPDFVIEW_CLASS, previous=fractions(geometry, reader.previous),
                    next=fractions(geometry, reader.next))
    c.agent.stop()
    c.agent = Agent(c.desktop, c.args.agent, ["--verbose"])
    c.desktop.click(*reader.page_point())
    c.desktop.move_pointer(1000, 700)
    pages = [reader.page_image()]
    c.desktop.key("Right")
    pages.append(new_image(reader.page_image, pages[0], what="RIGHT to show page 2"))
    c.desktop.key("Right")
    pages.append(new_image(reader.page_image, *pages, what="RIGHT to show page 3"))
    c.desktop.key("Left")
    wait_until(lambda: reader.page_image().rgb == pages[1].rgb, 20, "LEFT to show page 2")
    return reader, pages


def case_arrows_in_the_page_number_box_turn_no_page(c):
    """LEFT in qpdfview's page-number box turns no page (it goes to the box); clicked back on the
    page, RIGHT turns it. Had LEFT clicked the previous-page button, RIGHT would show page 2
    again, not page 3: the agent's clicks go out in the order of the keys."""
    reader, pages = qpdfview_with_agent(c)
    seen = len(log_lines(c.agent))
    c.desktop.click(*reader.box)
    seen = wait_focus_line(c.agent, seen, True, "the agent to hear the box has the focus")
    c.desktop.key("Left")
    c.desktop.key("Left")
    c.shot("01-left-in-the-box")
    c.desktop.click(*reader.page_point())
    c.desktop.move_pointer(1000, 700)
    seen = wait_focus_line(c.agent, seen, False, "the agent to hear the page has the focus")
    c.desktop.key("Right")
    wait_until(lambda: reader.page_image().rgb == pages[2].rgb, 20, "RIGHT to show page 3")
    c.shot("02-right-on-the-page")
    clicks = [line for line in log_lines(c.agent) if " clicked " in line]
    if [line.split()[1] for line in clicks] != ["RIGHT", "RIGHT", "LEFT", "RIGHT"]:
        raise E2EError("the agent clicked for %r; expected no click for the arrows in the box"
                       % clicks)


def case_arrows_in_evinces_page_box_are_left_to_it(c):
    """evince (GTK) on the accessibility bus: with its page-number entry clicked, LEFT is left to
    the entry (the agent takes no decision on it, so clicks nothing); with its page clicked,
    RIGHT clicks the point taught for it again."""
    if shutil.which("evince") is None:
        print("evince: not installed; the case checks nothing")
        return
    start_session_bus(c)
    c.write_profile(EVINCE_CLASS, previous=(0.6, 0.8), next=(0.6, 0.8))
    c.agent = Agent(c.desktop, c.args.agent, ["--verbose"])
    pdf = os.path.join(c.workdir, "pages.pdf")
    with open(pdf, "wb") as f:
        f.write(make_pdf.make_pdf(9))
    c.desktop.spawn("evince", ["evince", pdf])
    window = c.desktop.find_client(EVINCE_CLASS, timeout=30)
    c.desktop.move_resize(window, 80, 50, 700, 700)
    c.desktop.activate(window)
    x, y, width, height = c.desktop.geometry(window)

    def page_drawn():
        image = c.desktop.screenshot().crop(x + width // 3, y + height // 4, width // 3,
                                            height // 2)
        return any(luminance(image.pixel(px, py)) < 60
                   for py in range(0, image.height, 7) for px in range(0, image.width, 7))
    wait_until(page_drawn, 30, "evince to draw the page")
    page = (x + width * 6 // 10, y + height * 8 // 10)
    c.desktop.click(*page)
    seen = wait_focus_line(c.agent, 0, False, "the agent to hear evince's page has the focus")
    # The page-number entry at the left of evince's header bar, after the sidebar button. evince
    # still busy with its thumbnails may drop a click on it: clicked again until it has the
    # focus (a click into a focused entry only moves its cursor).
    def entry_focused():
        c.desktop.click(x + 72, y + 26)
        return wait_focus_line(c.agent, seen, True, "the entry's focus", timeout=2, must=False)
    seen = wait_until(entry_focused, 30, "the agent to hear the entry has the focus")
    c.desktop.key("Left")
    c.shot("01-left-in-the-entry")
    c.desktop.click(*page)
    wait_focus_line(c.agent, seen, False, "the agent to hear the page has the focus again")
    c.desktop.key("Right")
    wait_until(lambda: any(" RIGHT clicked " in line for line in log_lines(c.agent)), 20,
               "the agent's click for RIGHT")
    decided = [line for line in log_lines(c.agent) if " clicked " in line or " passed" in line]
    if len(decided) != 1 or " RIGHT clicked " not in decided[0]:
        raise E2EError("the agent decided %r; expected RIGHT's click alone" % decided)


def case_a_stopped_reader_keeps_no_arrow_waiting(c):
    """qpdfview stopped (SIGSTOP) with its page focused: RIGHT is still decided, from what the
    agent keeps, and the page turns once the reader runs again. The agent logs a decision only
    when it was made within the key thread's bound (a later one lets the key go on undecided),
    so the line itself says it came in time."""
    reader, pages = qpdfview_with_agent(c)
    os.kill(reader.proc.popen.pid, signal.SIGSTOP)
    try:
        seen = len(log_lines(c.agent))
        c.desktop.key("Right")
        wait_until(lambda: any(line.startswith("lumart-yon: RIGHT clicked ")
                               for line in log_lines(c.agent)[seen:]), 20,
                   "the agent's decision on RIGHT with the reader stopped")
        # The keyboard was let go at once: a key typed now reaches the desktop's other windows.
        probe = c.probe(geometry="200x150+900+100")
        mark = probe.mark()
        c.desktop.key("a")
        wait_until(lambda: cases.presses(probe.since(mark), "key-release keysym=a "), 20,
                   "a key typed after the arrow, in another window")
    finally:
        os.kill(reader.proc.popen.pid, signal.SIGCONT)
    c.desktop.activate(reader.window)
    wait_until(lambda: reader.page_image().rgb == pages[2].rgb, 20,
               "the page to turn once the reader runs again")


def case_xpdf_off_the_bus_turns_pages_as_before(c):
    """xpdf is not on the accessibility bus: with the bus up, its page-number field clicked,
    RIGHT still clicks its next-page button."""
    start_session_bus(c)
    pdf = os.path.join(c.workdir, "pages.pdf")
    with open(pdf, "wb") as f:
        f.write(make_pdf.make_pdf(9))
    reader = Reader(c.desktop, pdf)
    c.desktop.activate(reader.window)
    geometry = c.desktop.geometry(reader.window)
    c.write_profile(cases.READER_CLASS, next=fractions(geometry, reader.next_button().center()))
    c.agent = Agent(c.desktop, c.args.agent, ["--verbose"])
    page1 = reader.page_image()
    # xpdf's page-number field: after its six page buttons and the "Page" label.
    field_x, field_y = reader._toolbar_buttons()[7].center()
    c.desktop.click(field_x, field_y)
    c.desktop.move_pointer(1000, 700)
    c.desktop.key("Right")
    new_image(reader.page_image, page1, what="RIGHT to show xpdf's page 2")
    if not any(line.startswith("lumart-yon: RIGHT clicked ") for line in log_lines(c.agent)):
        raise E2EError("no click in the log: %r" % log_lines(c.agent))


def case_accessibility_off_is_said_once(c):
    """With the session's accessibility off, the agent says once on stderr how to turn it on,
    and turns pages as before."""
    start_session_bus(c, accessibility=False)
    probe = c.probe()
    c.agent = Agent(c.desktop, c.args.agent)
    wait_until(lambda: ACCESSIBILITY_OFF in c.agent.proc.log(), 20, "the agent's word on it")
    _, _, width, height = probe.geometry()
    c.write_profile(cases.PROBE_CLASS, next=(0.5, 0.5))
    c.agent = c.restart_agent()
    wait_until(lambda: ACCESSIBILITY_OFF in c.agent.proc.log(), 20, "the word after a restart")
    mark = probe.mark()
    c.desktop.key("Right")
    cases.expect_click(cases.settle(probe, mark, clicks=1), width // 2, height // 2, "RIGHT")
    said = c.agent.proc.log().count(ACCESSIBILITY_OFF)
    if said != 1:
        raise E2EError("the agent said it %d times: %r" % (said, c.agent.proc.log()))


CASES = {name[len("case_"):]: fn for name, fn in sorted(globals().items())
         if name.startswith("case_")}

if __name__ == "__main__":
    if "--list" not in sys.argv and missing():
        print("skipped: needs %s (scripts/install-deps installs them)" % ", ".join(missing()))
        sys.exit(SKIPPED)
    sys.exit(cases.main(CASES))
