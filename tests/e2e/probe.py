"""The probe window on the desktop (tests/x11_support/probe_window.cpp), read through its log."""

import re

from conditions import wait_until


class Probe:
    """The probe window: every key, click and focus change it receives, from its log."""

    def __init__(self, desktop, binary, geometry="400x300+300+200", wm_class="LumartProbe",
                 extra_args=(), managed=True):
        self.desktop = desktop
        self.wm_class = wm_class
        self.proc = desktop.spawn("probe", [binary, "--geometry", geometry, "--class", wm_class]
                                  + list(extra_args))
        ready = wait_until(lambda: re.search(r"^ready window=(0x[0-9a-f]+)", self.proc.log(),
                                             re.M), 10, "the probe window to map")
        self.window = int(ready.group(1), 16)
        if managed:  # without a window manager the window is where it asked to be
            wait_until(lambda: self.window in desktop.client_windows(), 10,
                       "the window manager to manage the probe")

    def events(self):
        return [line for line in self.proc.log().splitlines()
                if not line.startswith(("ready", "configure", "grabbed"))]

    def mark(self):
        """Where the log stands now; `since(mark)` gives what came later."""
        return len(self.events())

    def since(self, mark):
        return self.events()[mark:]

    def geometry(self):
        return self.desktop.geometry(self.window)
