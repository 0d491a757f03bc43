#!/usr/bin/env python3
"""End-to-end cases of the teaching prompt: how soon it is on screen after the teach item is
picked, and a teaching click that comes right after the pick.

Run as cases.py is (same options):

    prompt_cases.py --agent ... --probe ... --menu-reference ... CASE

The prompt is watched from a connection of the test's own, through Xlib called with ctypes: the
top-level windows, their map state and the panel's pixels, read every few milliseconds, so that
the time it shows is that of the screen, not of a screenshot tool.
"""

import ctypes
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
from agent import MENU_TEACH_NEXT, MENU_TEACH_PREVIOUS  # noqa: E402
from cases import PROBE_CLASS, field, presses  # noqa: E402
from conditions import E2EError, wait_until  # noqa: E402
from images import Image  # noqa: E402

# The most the prompt may take to be on screen after the pick, by the test's own clock: the
# user must see it at once, on a loaded two-core machine too.
PROMPT_BOUND = 0.100

PANEL_SIZE = (440, 72)  # the message panel's size on this desktop (see agent.Agent.panel)
PROMPTS = {MENU_TEACH_NEXT: "Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın",
           MENU_TEACH_PREVIOUS: "Şimdi Lumart'taki ÖNCEKİ sayfa düğmesine tıklayın"}

IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class XImage(ctypes.Structure):  # the leading members, as far as the pixels
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class PanelWatch:
    """The message panel as the screen shows it, read through a connection of our own."""

    def __init__(self, desktop, res_class):
        self.res_class = res_class.encode()
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        x11.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(XClassHint)]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        # A window that goes away between two requests is no error of ours.
        self._ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        x11.XSetErrorHandler(self._ignore)
        self.display = x11.XOpenDisplay((":%d" % desktop.display).encode())
        if not self.display:
            raise E2EError("cannot open :%d to watch the panel" % desktop.display)
        self.root = x11.XDefaultRootWindow(self.display)
        self.panel_window = None

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def _is_panel(self, window):
        attributes = XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return False
        if (attributes.width, attributes.height) != PANEL_SIZE or not attributes.override_redirect:
            return False
        hint = XClassHint()
        if not self.x11.XGetClassHint(self.display, window, ctypes.byref(hint)):
            return False
        ours = bool(hint.res_class) and ctypes.string_at(hint.res_class) == self.res_class
        for text in (hint.res_name, hint.res_class):
            if text:
                self.x11.XFree(text)
        return ours

    def _find(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, self.root, ctypes.byref(root),
                                   ctypes.byref(parent), ctypes.byref(children),
                                   ctypes.byref(count)):
            return None
        try:
            for i in range(count.value):
                if self._is_panel(children[i]):
                    return children[i]
        finally:
            if children:
                self.x11.XFree(children)
        return None

    def is_viewable(self, window):
        attributes = XWindowAttributes()
        return bool(self.x11.XGetWindowAttributes(self.display, window,
                                                  ctypes.byref(attributes))
                    and attributes.map_state == IS_VIEWABLE)

    def viewable_image(self):
        """The panel's pixels while it is viewable, else None."""
        if self.panel_window is None:
            self.panel_window = self._find()
            if self.panel_window is None:
                return None
        attributes = XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, self.panel_window,
                                             ctypes.byref(attributes)):
            self.panel_window = None  # gone: Qt may make it again
            return None
        if attributes.map_state != IS_VIEWABLE:
            return None
        width, height = PANEL_SIZE
        image = self.x11.XGetImage(self.display, self.panel_window, 0, 0, width, height,
                                   ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            ximage = image.contents
            if ximage.bits_per_pixel != 32 or ximage.byte_order != 0:
                raise E2EError("the panel's pixels come %d bits a pixel, byte order %d"
                               % (ximage.bits_per_pixel, ximage.byte_order))
            raw = ctypes.string_at(ximage.data, ximage.bytes_per_line * height)
        finally:
            self.x11.XDestroyImage(image)
        rows = b"".join(raw[row * ximage.bytes_per_line:row * ximage.bytes_per_line + width * 4]
                        for row in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]
        return Image(width, height, bytes(rgb))


_DARK = bytes(1 if v < 60 else 0 for v in range(256))
_LIGHT = bytes(1 if v > 180 else 0 for v in range(256))


def has_text(image):
    """The panel as the agent draws it: mostly its black ground, with white glyphs on it (read
    on the green channel, the panel being grey)."""
    green = image.rgb[1::3]
    dark = green.translate(_DARK).count(1)
    light = green.translate(_LIGHT).count(1)
    return dark > len(green) * 0.6 and light > len(green) * 0.005


def pick_and_time_prompt(c, index, watch):
    """Picks the teach item `index` in the tray menu; returns the seconds from the click on the
    item to the panel being viewable with text drawn on it, read every few milliseconds, and
    the panel's pixels as they were then."""
    if watch.viewable_image() is not None:
        raise E2EError("the panel already shows before the teach item is picked")
    menu = c.open_menu()
    x, y = menu.row_center(index)
    pointer = c.desktop.pointer
    pointer.move(x, y)
    pointer.button(1, True)
    # Qt's menus act on the release: the clock starts just before it is sent.
    started = time.monotonic()
    pointer.button(1, False)
    deadline = started + 10
    while True:
        image = watch.viewable_image()
        now = time.monotonic()
        if image is not None and has_text(image):
            return now - started, image
        if now > deadline:
            raise E2EError("the teaching prompt did not show within 10 s of the pick")
        time.sleep(0.002)


def case_prompt_shows_at_once(c):
    """Each teach item's prompt is on the screen within 100 ms of the click that picks it, as
    the test's own clock reads it (the panel viewable, the prompt's text drawn); the text then
    reads the prompt and is what was drawn at that moment; a click after it teaches."""
    probe = c.probe()
    c.start_agent()
    watch = PanelWatch(c.desktop, c.agent.icon.res_class)
    try:
        timings = []
        for index in (MENU_TEACH_NEXT, MENU_TEACH_PREVIOUS):
            seconds, first = pick_and_time_prompt(c, index, watch)
            timings.append(seconds)
            print("prompt %d on screen %.1f ms after the pick" % (index, seconds * 1000))
            c.agent.wait_panel_text(PROMPTS[index])
            if watch.viewable_image().rgb != first.rgb:
                raise E2EError("the panel seen %.1f ms after the pick was not the whole prompt"
                               % (seconds * 1000))
            x, y, width, height = probe.geometry()
            c.desktop.click(x + width // 4, y + height // 2)
            action = "next" if index == MENU_TEACH_NEXT else "previous"
            wait_until(lambda: c.agent.stored_point(PROBE_CLASS, action), 10,
                       "the %s point to be stored" % action)
            wait_until(lambda: watch.viewable_image() is None, 10, "the confirmation to hide")
        slow = [t for t in timings if t > PROMPT_BOUND]
        if slow:
            raise E2EError("the prompt took %s ms to show after the pick (at most %d allowed)"
                           % (", ".join("%.1f" % (t * 1000) for t in timings),
                              PROMPT_BOUND * 1000))
    finally:
        watch.close()


def case_click_right_after_the_pick_teaches(c):
    """A click on the window right after the teach item's click, before the prompt is waited
    for, is the teaching click: the point is stored where it landed and the window gets it."""
    probe = c.probe()
    c.start_agent()
    watch = PanelWatch(c.desktop, c.agent.icon.res_class)
    try:
        click_after_each_pick(c, probe, watch)
    finally:
        watch.close()


def click_after_each_pick(c, probe, watch):
    x, y, width, height = probe.geometry()
    for index, (fx, fy) in ((MENU_TEACH_NEXT, (0.25, 0.5)), (MENU_TEACH_PREVIOUS, (0.75, 0.25))):
        action = "next" if index == MENU_TEACH_NEXT else "previous"
        menu = c.open_menu()
        mark = probe.mark()
        cx, cy = x + round(fx * width), y + round(fy * height)
        mx, my = menu.row_center(index)
        pointer = c.desktop.pointer
        pointer.move(mx, my)
        pointer.click(1)
        # The menu holds the pointer while it is open; the click goes out the moment it is gone.
        wait_until(lambda: not watch.is_viewable(menu.window.id), 5, "the menu to close",
                   interval=0.001)
        c.desktop.click(cx, cy)
        point = wait_until(lambda: c.agent.stored_point(PROBE_CLASS, action), 10,
                           "the %s point to be stored" % action)
        if abs(point["x"] * width - (cx - x)) > 1 or abs(point["y"] * height - (cy - y)) > 1:
            raise E2EError("stored %s point %r for a click at %d,%d of a %dx%d window"
                           % (action, point, cx - x, cy - y, width, height))
        clicks = presses(probe.since(mark), "button-press")
        if [(field(e, "root-x"), field(e, "root-y")) for e in clicks] != [(cx, cy)]:
            raise E2EError("the teaching click at %d,%d: the probe saw %s"
                           % (cx, cy, probe.since(mark)))
        wait_until(lambda: c.agent.panel() is None, 10, "the confirmation to hide")


CASES = {name[len("case_"):]: fn for name, fn in sorted(globals().items())
         if name.startswith("case_")}

if __name__ == "__main__":
    sys.exit(cases.main(CASES))
