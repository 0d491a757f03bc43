"""Pointer input through the XTest extension, called through ctypes (no Python X library is
needed)."""

import ctypes

from conditions import E2EError


class XTestPointer:
    """Pointer motion and buttons through the XTest extension on a connection of our own."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise E2EError("cannot open %s for XTest" % display_name)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.x11.XSync(self.display, 0)

    def button(self, button, down):
        self.xtst.XTestFakeButtonEvent(self.display, button, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)

    def click(self, button=1):
        self.button(button, True)
        self.button(button, False)

    def close(self):
        for button in (1, 3):
            self.button(button, False)
        self.x11.XCloseDisplay(self.display)


def key_grabbed_by_another(display_name, window, keysym_name="Right"):
    """Whether another client holds a passive grab of the bare key on `window`: our own grab of
    it is refused (BadAccess) then. A grab we do get is let go at once."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                             ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x11.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    refused = []
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

    def on_error(display, event):
        refused.append(True)
        return 0
    handler = handler_type(on_error)
    x11.XSetErrorHandler.argtypes = [handler_type]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise E2EError("cannot open %s" % display_name)
    previous = x11.XSetErrorHandler(handler)
    try:
        keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(keysym_name.encode()))
        x11.XGrabKey(display, keycode, 0, window, 0, 1, 1)  # GrabModeAsync for both
        x11.XSync(display, 0)
        if not refused:
            x11.XUngrabKey(display, keycode, 0, window)
            x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)
        x11.XSetErrorHandler(ctypes.cast(previous, handler_type) if previous else handler_type())
    return bool(refused)
