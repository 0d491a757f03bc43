"""The real lumart-yon on the desktop: its tray icon and menu, its message panel (read by OCR) and
its stored table."""

import json
import os
import time

import ocr
from conditions import E2EError, wait_until
from menu import Menu

# The agent's tray menu, read as its text rows top to bottom (separators are not rows).
MENU_STATUS = 0
MENU_TEACH_NEXT = 1
MENU_TEACH_PREVIOUS = 2
MENU_TOGGLE = 3
MENU_REMOVE = 4
MENU_CHECK_PERMISSION = 5
MENU_QUIT = 6

STORE_NAME = "LumartYon.profiles.v1"


class Agent:
    """The real lumart-yon on the desktop, found through its icon in trayer's panel."""

    def __init__(self, desktop, binary, extra_args=()):
        self.desktop = desktop
        self.proc = desktop.spawn("agent", [binary] + list(extra_args))
        self.icon = wait_until(self._find_icon, 30, "the agent's icon in the tray")
        wait_until(self._settled, 30, "the agent to finish starting")

    def _settled(self):
        """True once the agent's main thread sleeps in its event loop at three looks 20 ms apart.
        Until then an arrow may find it busy for longer than the key thread waits for it (30
        ms), which lets the arrow go on unchanged, as it must; on a loaded machine the start-up
        can take that long after the icon shows."""
        for _ in range(3):
            try:
                with open("/proc/%d/stat" % self.proc.popen.pid) as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                self._check_alive()
                return False
            if state != "S":
                return False
            time.sleep(0.02)
        return True

    def _check_alive(self):
        if not self.proc.alive():
            raise E2EError("the agent exited with %s:\n%s" % (self.proc.popen.returncode,
                                                              self.proc.log()))

    def _find_icon(self):
        self._check_alive()
        panel = self.desktop.tray_panel()
        if panel is None:
            return None
        for window in panel.walk():
            if window is not panel and window.res_class and window.res_class != "trayer":
                return window
        return None

    def store_path(self):
        return os.path.join(self.desktop.config, "lumart-yon", STORE_NAME)

    def stored(self):
        try:
            with open(self.store_path(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def open_menu(self):
        """Right-clicks the tray icon and waits for the new menu window; returns a Menu."""
        before = {w.id for w in self.desktop.top_level()}
        self.icon = wait_until(self._find_icon, 5, "the agent's icon in the tray")
        # A person whose click brought no menu clicks again: once, under heavy load (chromium
        # starting beside the agent, every core busy), a right click on the icon brought none
        # within 10 s. The icon is clicked again only while no menu has shown at all.
        for attempt in range(3):
            self.desktop.click(*self.icon.center(), button=3)
            try:
                window = self.desktop.wait_new_window(before, "the tray menu to open",
                                                      timeout=10)
                return Menu(self.desktop, window)
            except E2EError:
                if attempt == 2:
                    raise

    def stop(self):
        self.proc.stop()
        self.desktop.processes.remove(self.proc)

    def panel(self):
        """The agent's message panel (440 x 72, on top) when it is on screen."""
        for window in self.desktop.top_level():
            if (window.res_class == self.icon.res_class and
                    (window.width, window.height) == (440, 72) and
                    self.desktop.map_state(window.id) == "IsViewable"):
                return window
        return None

    def panel_image(self):
        window = self.panel()
        if window is None:
            return None
        return self.desktop.screenshot().crop(window.x, window.y, window.width, window.height)

    def wait_panel_text(self, expected, timeout=10):
        """Waits until the message panel reads `expected` (see same_text); gives the panel's
        window as it was then (a message hides by itself, maybe before the caller looks)."""
        seen = []

        def reads():
            window = self.panel()
            if window is None:
                seen.append(None)
                return None
            image = self.desktop.screenshot().crop(window.x, window.y, window.width,
                                                   window.height)
            text = ocr.read_text(image, os.path.join(self.desktop.workdir, "panel-ocr.png"))
            seen.append(text)
            return window if ocr.same_text(text, expected) else None
        try:
            return wait_until(reads, timeout, "the message panel to read %r" % expected,
                              interval=0.1)
        except E2EError:
            raise E2EError("the message panel never read %r; it read %r" % (
                expected, [t for t in seen[-3:]]))

    def stored_profiles(self):
        """The stored table as JSON, or {} when there is none or it cannot be read."""
        data = self.stored()
        if data is None:
            return {}
        try:
            table = json.loads(data)
        except ValueError:
            return {}
        return table if isinstance(table, dict) else {}

    def stored_point(self, app_class, action):
        profile = self.stored_profiles().get(app_class)
        return profile.get(action) if isinstance(profile, dict) else None

    def teach(self, index, x, y, app_class, on_prompt=None, where=None):
        """Picks a teach command in the menu, waits for the prompt, clicks at (x, y) (or where
        `where()` says once the prompt shows) as the user does, and returns the point the agent
        then stores for the application."""
        action = "next" if index == MENU_TEACH_NEXT else "previous"
        before = self.stored_point(app_class, action)
        # The panel may still show an earlier message: the prompt is the panel showing something
        # else, so the click below cannot come before the agent took the command.
        earlier = self.panel_image()
        self.open_menu().choose(index)
        wait_until(lambda: (lambda now: now is not None and (earlier is None or
                                                             now.rgb != earlier.rgb))(
            self.panel_image()), 10, "the teaching prompt")
        if on_prompt:
            on_prompt()
        if where:
            x, y = where()
        self.desktop.click(x, y)
        return wait_until(
            lambda: (lambda p: p if p and p != before else None)(
                self.stored_point(app_class, action)), 10,
            "the taught %s point of %s in the stored table" % (action, app_class))


def write_store(desktop, document):
    """Writes a stored table by hand where the agent reads it: compact JSON or raw bytes."""
    folder = os.path.join(desktop.config, "lumart-yon")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, STORE_NAME)
    data = document if isinstance(document, bytes) else json.dumps(
        document, separators=(",", ":"), ensure_ascii=False).encode()
    with open(path, "wb") as f:
        f.write(data)
    return path
