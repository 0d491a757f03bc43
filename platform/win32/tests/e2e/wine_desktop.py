"""A private X desktop running Windows programs under Wine, for the Windows end-to-end tests and
the Windows demo.

`WineDesktop` is the X11 suite's private desktop (from the launcher every suite shares: Xvfb on a
free display, openbox, a fresh HOME) without an X tray, so Wine shows tray icons in its own "Wine System Tray" window, plus a Wine
prefix of its own: a copy of the prefix booted once per test run (see ../wine-run), so that
cases run side by side, each with its own wineserver. `Agent` is the real lumart-yon.exe on it,
`Reader` our test reader (which logs every key and click it gets), `Notepad` Wine's own.
What Windows itself can tell (an edit control's text, whether a program's thread is inside a
menu) is asked of it through the test reader's --ask rather than read off the screen; the tray
menu, whose 8-point text OCR reads differently in every font, is compared pixel for pixel with
a menu of the expected items that the test reader's --menu shows; OCR is left for the large
text of the message panel and the reader's page.

Quirks of Wine 8 that the helpers here absorb:
- the keyboard reaches an open tray menu only once its popup window has the X focus;
- the tray window takes the focus when the first icon is added: the reader is activated again
  before anything is typed;
- Down in a menu lands on greyed items too, so an item is picked by its row among all rows.
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "..", "tests", "e2e"))

import desktop as x11_e2e  # noqa: E402
from conditions import E2EError, wait_until  # noqa: E402
from images import luminance  # noqa: E402
from ocr import same_text  # noqa: E402

STORE_NAME = "LumartYon.profiles.v1"
READER_BUNDLE = "lumart-test-reader.exe"
READER_NAME = "Test Reader"
READER_CLASS = "LumartTestReader"  # the Windows class of its window
AGENT_CLASS = "lumart-yon.exe"
# The Windows class of the agent's own window, which owns its tray icon and its menu.
AGENT_WINDOW_CLASS = "LumartYon.StatusItem"

# The tray menu's rows, top to bottom (separators are not rows).
MENU_STATUS = 0
MENU_TEACH_NEXT = 1
MENU_TEACH_PREVIOUS = 2
MENU_TOGGLE = 3
MENU_REMOVE = 4
MENU_CHECK_PERMISSION = 5
MENU_QUIT = 6
MENU_ROWS = 7

TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xwd", "tesseract", "wine",
         "wineserver"]


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def clone_prefix(template, destination):
    """A copy of a booted prefix: hard links for what Wine only reads, copies of the registry."""
    if not os.path.isfile(os.path.join(template, "system.reg")):
        raise E2EError("no booted Wine prefix at %s (the wine-prefix fixture makes it)" % template)
    # Hard links exist only within one file system: with the template on another one (a /tmp on
    # tmpfs, a home on its own partition) the case gets a full copy instead.
    if subprocess.run(["cp", "-al", template + "/.", destination + "/"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        shutil.rmtree(destination, ignore_errors=True)
        os.makedirs(destination)
        subprocess.run(["cp", "-a", template + "/.", destination + "/"], check=True)
    for name in os.listdir(template):
        if name.endswith(".reg"):
            os.remove(os.path.join(destination, name))
            shutil.copy2(os.path.join(template, name), os.path.join(destination, name))
    try:
        os.remove(os.path.join(destination, "wineserver"))
    except FileNotFoundError:
        pass


def _enlarged(levels, scale):
    """A grey image (rows of 0..255) `scale` times larger, interpolated linearly between the
    pixels' centres: rows of the result as bytes, top to bottom."""
    if scale == 1:
        return b"".join(bytes(row) for row in levels)
    height, width = len(levels), len(levels[0]) if levels else 0

    def taps(n):
        # For each enlarged coordinate: the two source pixels around it and the weight of the
        # second, in 1/256ths.
        out = []
        for i in range(n * scale):
            f = (i + 0.5) / scale - 0.5
            lo = min(max(int(f // 1), 0), n - 1)
            hi = min(lo + 1, n - 1)
            out.append((lo, hi, int(min(max(f - lo, 0.0), 1.0) * 256)))
        return out
    columns = taps(width)
    wide = [bytes((row[lo] * (256 - w) + row[hi] * w) >> 8 for lo, hi, w in columns)
            for row in levels]
    return b"".join(
        bytes((a * (256 - w) + b * w) >> 8 for a, b in zip(wide[lo], wide[hi]))
        for lo, hi, w in taps(height))


def menu_items(status, removable=False):
    """The agent's tray menu with the status line `status`, its remove item greyed unless
    `removable`, translation on, in the test reader's --menu notation."""
    return ["~" + status, "-",
            "Sonraki sayfa düğmesini öğret…", "Önceki sayfa düğmesini öğret…", "-",
            "Yön tuşlarını kapat", ("" if removable else "~") + "Bu uygulamanın ayarını sil", "-",
            "Erişilebilirlik iznini kontrol et", "Lumart Yön'den çık\tCtrl+Q"]


def reference_menu(desktop, items, at=(700, 420)):
    """The pixels of a menu holding `items`, shown by the test reader's --menu at `at` (clear
    of the pointer, which would light up a row) and closed again."""
    path = os.path.join(desktop.workdir, "menu-items.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(items))
    before = {w.id for w in desktop.top_level()}
    proc = desktop.wine("menu-reference", [desktop.reader_binary, "--menu", str(at[0]),
                                           str(at[1]), windows_path(path)])

    def shown():
        for window in desktop.top_level():
            if (window.id not in before and window.res_class == READER_BUNDLE and
                    window.width > 150 and window.height > 100 and desktop.viewable(window)):
                return window
        return None
    menu = Menu(desktop, wait_until(shown, 60, "the reference menu to open"))
    image = menu.image()
    menu.close()
    wait_until(lambda: not proc.alive(), 30, "the reference menu's reader to exit")
    return image


def windows_path(path):
    """The path of a Linux file as Windows programs under Wine name it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineDesktop(x11_e2e.Desktop):
    def __init__(self, template, reader_binary, workdir=None, keep=False, size=(1280, 800)):
        super().__init__(workdir=workdir, size=size, tray=False, keep=keep)
        self.reader_binary = reader_binary
        try:
            self.prefix = os.path.join(self.workdir, "prefix")
            os.makedirs(self.prefix, exist_ok=True)
            clone_prefix(template, self.prefix)
            self.env.update({
                "WINEPREFIX": self.prefix,
                "WINEARCH": "win64",
                "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=",
            })
            user = os.environ.get("USER") or os.environ.get("LOGNAME") or "root"
            if not os.path.isdir(os.path.join(self.prefix, "drive_c", "users", user)):
                users = [u for u in os.listdir(os.path.join(self.prefix, "drive_c", "users"))
                         if u != "Public"]
                user = users[0] if users else user
            self.appdata = os.path.join(self.prefix, "drive_c", "users", user, "AppData",
                                        "Roaming")
        except BaseException:
            self.close()
            raise

    def close(self):
        prefix = getattr(self, "prefix", None)
        if prefix and self.env is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
        super().close()

    def activate(self, wid, window_class=None, timeout=30):
        """Brings a window to the front and waits until the window manager names it active
        and, given its Windows class, until Windows too has it in front: the agent turns
        arrows only for the application Windows names frontmost, and Wine's own windows can
        take the foreground after the manager has activated another (Wine's tray window does
        when the window in front closes). xdotool's --sync can wait for ever when the manager
        does not answer the first request (Wine's windows come and go under it), so the
        request is repeated now and then until both hold."""
        asked = [0.0]

        def active():
            if time.monotonic() - asked[0] > 2:
                self.run(["xdotool", "windowactivate", str(wid)], check=False, timeout=10)
                asked[0] = time.monotonic()
            return self.active_window() == wid and \
                (window_class is None or self.ask("foreground") == window_class)
        wait_until(active, timeout, "window 0x%x to become active%s" % (
            wid, " and, for Windows, foreground" if window_class else ""), interval=0.05)

    def wine(self, name, argv):
        return self.spawn(name, ["wine"] + argv)

    def store_path(self):
        return os.path.join(self.appdata, "Lumart Yön", STORE_NAME)

    def write_store(self, data):
        os.makedirs(os.path.dirname(self.store_path()), exist_ok=True)
        with open(self.store_path(), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def stored(self):
        try:
            with open(self.store_path(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def top_windows_of(self, res_class):
        return [w for w in self.top_level() if w.res_class == res_class]

    def viewable(self, window):
        return self.map_state(window.id) == "IsViewable"

    def focus(self, wid, timeout=30):
        """Gives a window the X focus and waits until the server names it focused; the request
        is repeated now and then, as in activate."""
        asked = [0.0]

        def focused():
            if time.monotonic() - asked[0] > 2:
                self.run(["xdotool", "windowfocus", str(wid)], check=False, timeout=10)
                asked[0] = time.monotonic()
            return self.run(["xdotool", "getwindowfocus"], check=False).strip() == str(wid)
        wait_until(focused, timeout, "window 0x%x to have the focus" % wid, interval=0.05)

    def ask(self, *question):
        """What Windows knows of a program's windows, through the test reader's --ask (see
        test_reader.cpp): its one-line answer, or None when there is no such window."""
        path = os.path.join(self.workdir, "answer.txt")
        result = subprocess.run(["wine", self.reader_binary, "--ask", windows_path(path)] +
                                list(question), env=self.env, capture_output=True, timeout=60)
        if result.returncode == 1:
            return None
        if result.returncode != 0:
            raise E2EError("the test reader could not answer %r (%d): %s" % (
                question, result.returncode, result.stderr.decode(errors="replace")))
        with open(path, encoding="utf-8") as f:
            return f.read().rstrip("\n")

    def ocr(self, image, name="ocr", scale=2):
        """The text in `image` (tesseract, Turkish). Light text on dark is inverted first, and
        the darkest and the lightest grey stretched to black and white; small text is enlarged
        smoothly: letters blown up pixel by pixel have stair-step edges that tesseract takes
        for other letters."""
        levels = [[luminance(image.pixel(x, y)) for x in range(image.width)]
                  for y in range(image.height)]
        flat = [v for row in levels for v in row[::max(1, image.width // 16)]]
        invert = sum(flat) / max(1, len(flat)) < 128
        darkest = min(min(row) for row in levels) if levels else 0
        lightest = max(max(row) for row in levels) if levels else 255
        span = max(1, lightest - darkest)
        levels = [[(255 - (v - darkest) * 255 // span) if invert else (v - darkest) * 255 // span
                   for v in row] for row in levels]
        path = os.path.join(self.workdir, "%s.pgm" % name)
        with open(path, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (image.width * scale, image.height * scale))
            f.write(_enlarged(levels, scale))
        result = subprocess.run(["tesseract", path, "-", "-l", "tur", "--psm", "6"],
                                capture_output=True, timeout=60,
                                env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        if result.returncode != 0:
            raise E2EError("tesseract failed: %s" % result.stderr.decode(errors="replace"))
        return result.stdout.decode(errors="replace")

    def save_screenshot(self, name):
        path = os.path.join(self.workdir, name + ".png")
        self.screenshot().save_png(path)
        return path


class Reader:
    """The test reader and its log."""

    BAR = 44
    BUTTON_WIDTH = 96
    BUTTON_HEIGHT = 32
    INSET = 6

    def __init__(self, desktop, binary, x=120, y=160, width=720, height=480, times=False,
                 palette=False, topmost=False, page_box=False, read_only_box=False,
                 title=None, program=None):
        """`program` runs the reader under another file name ("chrome.exe": the agent takes it
        for that browser) and `title` gives its window that title instead of "Test Reader"."""
        self.desktop = desktop
        self.log_path = os.path.join(desktop.workdir, "reader-%d.log" % time.monotonic_ns())
        open(self.log_path, "w").close()
        self.bundle = READER_BUNDLE
        if program:
            copy = os.path.join(desktop.workdir, program)
            shutil.copyfile(binary, copy)
            binary, self.bundle = copy, program.lower()
        self.proc = desktop.wine("reader", [binary, windows_path(self.log_path), str(x), str(y),
                                            str(width), str(height)] +
                                 (["--topmost"] if topmost else []) +
                                 (["--read-only-box"] if read_only_box else []) +
                                 (["--page-box"] if page_box or read_only_box else []) +
                                 (["--palette"] if palette else []) +
                                 (["--times"] if times else []) +
                                 (["--title", title] if title else []))
        wait_until(lambda: "ready" in self.text(), 60, "the test reader to start")
        self.window = wait_until(lambda: self._find_window(title or READER_NAME), 30,
                                 "the test reader's window")
        self.palette = wait_until(lambda: self._find_window("Test Palette", 100), 30,
                                  "the test reader's palette") if palette else None

    def _find_window(self, name, min_width=200):
        for window in self.desktop.windows():
            for w in window.walk():
                if w.name == name and w.res_class == self.bundle and \
                        w.width > min_width and self.desktop.viewable(w):
                    return w.id
        return None

    def text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def lines(self):
        return self.text().splitlines()

    def mark(self):
        return len(self.lines())

    def since(self, mark):
        return self.lines()[mark:]

    def pid(self):
        """The reader's Windows process id, from its "ready" line."""
        return int(next(l for l in self.lines() if l.startswith("ready ")).split()[1])

    def page_box(self):
        """The centre of the page-number box (--page-box) in root coordinates: the middle of
        the top bar, where the reader made it."""
        x, y, width, _ = self.client()
        return x + width // 2, y + 9 + 13

    def client(self):
        """The client area in root coordinates: (x, y, width, height)."""
        return self.desktop.geometry(self.window)

    def button(self, which, bar=0):
        """The centre of a button in root coordinates; `which` is "prev" or "next", `bar` 0 for
        the top bar, 1 for the bottom one."""
        x, y, width, height = self.client()
        top = (self.BAR - self.BUTTON_HEIGHT) // 2 if bar == 0 else \
            height - self.BAR + (self.BAR - self.BUTTON_HEIGHT) // 2
        left = self.INSET if which == "prev" else width - self.INSET - self.BUTTON_WIDTH
        return x + left + self.BUTTON_WIDTH // 2, y + top + self.BUTTON_HEIGHT // 2

    def button_rect(self, which, bar=0):
        """A button in client coordinates: (left, top, right, bottom), right and bottom out."""
        _, _, width, height = self.client()
        top = (self.BAR - self.BUTTON_HEIGHT) // 2 if bar == 0 else \
            height - self.BAR + (self.BAR - self.BUTTON_HEIGHT) // 2
        left = self.INSET if which == "prev" else width - self.INSET - self.BUTTON_WIDTH
        return left, top, left + self.BUTTON_WIDTH, top + self.BUTTON_HEIGHT

    def retitle(self, title):
        """Retitles the window, as a browser does at a tab switch."""
        if self.desktop.ask("retitle", READER_CLASS, title) != "retitled":
            raise E2EError("the test reader's window could not be retitled")

    def page(self):
        pages = [int(line.split()[1]) for line in self.lines() if line.startswith("page ")]
        return pages[-1] if pages else 1

    def wait_page(self, page, timeout=20):
        wait_until(lambda: self.page() == page, timeout, "the reader to show page %d" % page)

    def page_on_screen(self):
        """The page number as the screen shows it, read by OCR from the page area."""
        x, y, width, height = self.client()
        image = self.desktop.screenshot().crop(x + width // 4, y + height // 2 - 50,
                                               width // 2, 100)
        text = self.desktop.ocr(image, "page", scale=1)
        m = re.search(r"Sayfa\s+(\d+)", text)
        return int(m.group(1)) if m else None

    def wait_page_on_screen(self, page, timeout=20):
        seen = []

        def shows():
            seen.append(self.page_on_screen())
            return seen[-1] == page
        try:
            wait_until(shows, timeout, "page %d on the screen" % page, interval=0.2)
        except E2EError:
            raise E2EError("the reader never showed page %d; OCR read %r" % (page, seen[-3:]))

    def activate(self):
        self.desktop.activate(self.window, READER_CLASS)

    def wait_placed(self, timeout=20):
        """Waits until the reader itself knows the place and size the X server gives its window
        (its last move and size lines): a move or a resize reaches a Windows program only when
        Wine has handled the server's notice of it, after the server already shows it."""
        def placed():
            x, y, width, height = self.client()
            lines = self.lines()
            moves = [l for l in lines if l.startswith("move ")]
            sizes = [l for l in lines if l.startswith("size ")]
            return (moves and sizes and moves[-1] == "move %d %d" % (x, y) and
                    sizes[-1] == "size %d %d" % (width, height))
        wait_until(placed, timeout, "the reader to learn its new place and size")

    def wait_line(self, mark, predicate, what, timeout=20):
        return wait_until(lambda: next((l for l in self.since(mark) if predicate(l)), None),
                          timeout, what)


class Agent:
    """The real lumart-yon.exe, its tray icon, menu and message panel."""

    def __init__(self, desktop, binary):
        self.desktop = desktop
        self.binary = binary
        self.proc = desktop.wine("agent", [binary])
        self.tray = wait_until(self._find_tray, 60, "the tray icon")

    def _find_tray(self):
        for window in self.desktop.top_level():
            for w in window.walk():
                if w.name == "Wine System Tray" and w.width >= 20 and self.desktop.viewable(w):
                    return w.id
        return None

    def icon(self):
        """The centre of our icon, the first in Wine's tray window."""
        x, y, _, height = self.desktop.geometry(self.tray)
        return x + height // 2, y + height // 2

    def wait_icon_gone(self, timeout=30):
        """Waits until Wine's tray window, which shows while it holds an icon, has gone with
        the agent's."""
        wait_until(lambda: self._find_tray() is None, timeout, "the agent's tray icon to go")

    def exited(self, timeout=30):
        wait_until(lambda: not self.proc.alive(), timeout, "the agent to exit")
        return self.proc.popen.returncode

    def stop(self):
        self.proc.stop()
        if self.proc in self.desktop.processes:
            self.desktop.processes.remove(self.proc)
        subprocess.run(["wineserver", "-k"], env=self.desktop.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def _menu_window(self):
        for window in self.desktop.top_level():
            if (window.res_class == AGENT_CLASS and window.width > 150 and window.height > 100
                    and self.desktop.viewable(window)):
                return window
        return None

    def in_loop(self):
        """Whether the agent's main thread is back in its own message loop: no menu of ours on
        the screen, and Windows says the thread tracks none. A menu's window goes before its
        tracking ends; a tray click taken inside the old menu's loop would open a menu while
        that one is still tracked."""
        return self._menu_window() is None and \
            self.desktop.ask("menu", AGENT_WINDOW_CLASS) == "idle"

    def open_menu(self):
        wait_until(self.in_loop, 20, "the agent to be back in its message loop")
        x, y = self.icon()
        self.desktop.click(x, y, button=3)
        window = wait_until(self._menu_window, 20, "the tray menu to open")
        return Menu(self.desktop, window)

    def choose(self, row):
        menu = self.open_menu()
        menu.choose(row)

    def panel(self):
        for window in self.desktop.top_level():
            if (window.res_class == AGENT_CLASS and window.name == "Lumart Yön" and
                    window.width == 440 and window.height == 72 and
                    self.desktop.viewable(window)):
                return window
        return None

    def panel_text(self):
        window = self.panel()
        if window is None:
            return None
        image = self.desktop.screenshot().crop(window.x, window.y, window.width, window.height)
        return self.desktop.ocr(image, "panel")

    def wait_panel_text(self, expected, timeout=20):
        seen = []

        def reads():
            seen.append(self.panel_text())
            return seen[-1] is not None and same_text(seen[-1], expected)
        try:
            wait_until(reads, timeout, "the message panel to read %r" % expected, interval=0.2)
        except E2EError:
            raise E2EError("the message panel never read %r; it read %r" % (expected, seen[-3:]))

    def wait_panel_hidden(self, timeout=20):
        wait_until(lambda: self.panel() is None, timeout, "the message panel to hide")

    def teach(self, row, reader, which, confirmation=None):
        """Teaches a button through the menu: the teach item, then a click on the button; the
        panel then reads `confirmation` (by default the plain one)."""
        self.choose(row)
        self.wait_panel_text("Şimdi Lumart'taki %s sayfa düğmesine tıklayın"
                             % ("SONRAKİ" if which == "next" else "ÖNCEKİ"))
        mark = reader.mark()
        self.desktop.click(*reader.button(which))
        reader.wait_line(mark, lambda l: l.startswith("release") and l.endswith(which),
                         "the taught click to reach the reader")
        self.wait_panel_text(confirmation or "%s için %s kaydedildi" % (
            READER_NAME, "→" if which == "next" else "←"))


class Menu:
    """An open tray menu: its rows as the screen shows them, picked with the keyboard."""

    def __init__(self, desktop, window):
        self.desktop = desktop
        self.window = window
        # Wine maps the menu's window before it draws the rows in it, top to bottom, each
        # row's label before its key equivalent: the menu is read once all the rows are there
        # and the last one has its "Ctrl+Q".
        wait_until(self._drawn, 20, "the tray menu to be drawn")

    def _drawn(self):
        image = self.image()
        rows = self.rows(image)
        if len(rows) != MENU_ROWS:
            return False
        top, bottom = rows[-1]
        return any(luminance(image.pixel(x, y)) < 200 for y in range(top, bottom)
                   for x in range(image.width * 2 // 3, image.width - 12))

    def image(self):
        w = self.window
        return self.desktop.screenshot().crop(w.x, w.y, w.width, w.height)

    def rows(self, image=None):
        """The rows of text, top to bottom: (top, bottom) in menu pixels, by the ink on them."""
        image = image or self.image()
        ink = []
        for y in range(image.height):
            row = image.row(y)
            dark = any(luminance(tuple(row[i:i + 3])) < 200
                       for i in range(3 * 12, len(row) - 3 * 40, 3))
            ink.append(dark)
        rows, start = [], None
        for y, dark in enumerate(ink + [False]):
            if dark and start is None:
                start = y
            elif not dark and start is not None:
                if y - start >= 5:  # separators are a line or two
                    rows.append((start, y))
                start = None
        return rows

    def assert_shows(self, image, items):
        """Checks that `image`, this menu as it was drawn, has the pixels of a menu holding
        `items` (see menu_items) as the test reader's --menu draws it; both are kept beside
        the case's screenshots when they differ."""
        expected = reference_menu(self.desktop, items)
        if (image.width, image.height) == (expected.width, expected.height) and \
                image.differing_pixels(expected) == 0:
            return
        image.save_png(os.path.join(self.desktop.workdir, "menu-drawn.png"))
        expected.save_png(os.path.join(self.desktop.workdir, "menu-expected.png"))
        raise E2EError("the tray menu (%dx%d, menu-drawn.png) does not show %r (%dx%d, "
                       "menu-expected.png)" % (image.width, image.height, items,
                                               expected.width, expected.height))

    def row_is_grey(self, index):
        """Greyed text has no pixel darker than mid-grey."""
        image = self.image()
        top, bottom = self.rows()[index]
        darkest = min(luminance(image.pixel(x, y))
                      for y in range(top, bottom) for x in range(12, image.width - 40))
        return darkest > 90

    def choose(self, row):
        # The keyboard reaches the menu only once its popup has the X focus; Down lands on
        # greyed rows too, so row N is N + 1 presses of Down.
        self.desktop.focus(self.window.id)
        self.desktop.run(["xdotool", "key", "--delay", "40"] + ["Down"] * (row + 1) +
                         ["Return"])
        wait_until(lambda: not self.desktop.viewable(self.window), 20, "the menu to close")

    def close(self):
        self.desktop.focus(self.window.id)
        self.desktop.key("Escape")
        wait_until(lambda: not self.desktop.viewable(self.window), 20, "the menu to close")
