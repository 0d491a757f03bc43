#!/usr/bin/env python3
"""End-to-end latency of the Windows agent under Wine, on a private Xvfb desktop with openbox.

Every time here is on one clock: Wine's performance counter is the Linux CLOCK_MONOTONIC_RAW,
so the driver stamps each injection on it, the test reader (--times) stamps each message it
takes off its queue, and the bare clicker stamps each SendInput. One row per case, in
milliseconds, median / 99th percentile / maximum over --presses presses after 10 unmeasured:

- bare SendInput click: SendInput down and up at the taught point, from a process with no hook:
  the floor of every click the agent posts (stamp before SendInput -> the reader's press);
- bare XTest click: XTest button 1 at the point, through the X server and Wine's driver;
- agent, RIGHT -> click: RIGHT through XTest in the reader, which has a profile; the agent's
  keyboard hook swallows it and posts the click (stamp before the key -> the reader's press);
  every press is checked to land on the next-page button, and no RIGHT may reach the reader;
- RIGHT passed, agent running / agent stopped: RIGHT in the reader whose profile has no
  next-page point, so the key passes (stamp before the key -> the reader's key-down).

    bench/windows_latency.py --agent lumart-yon.exe --reader lumart-test-reader.exe \\
        --clicker lumart-bench-clicker.exe --prefix PREFIX [--presses N] [--markdown FILE]
"""

import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform",
                                "win32", "tests", "e2e"))

import wine_desktop as wd  # noqa: E402
from wine_desktop import E2EError, wait_until  # noqa: E402

WARMUP = 10


def now():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)


class XTest:
    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay((":%d" % display).encode())
        self.right = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(b"Right"))

    def key(self, down):
        self.xtst.XTestFakeKeyEvent(self.display, self.right, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XSync(self.display, 0)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1 if down else 0, 0)
        self.x11.XFlush(self.display)


def stamp(line):
    return int(line.rsplit("@", 1)[1])


def summary(samples):
    ordered = sorted(samples)
    p99 = ordered[min(len(ordered) - 1, int(round(0.99 * (len(ordered) - 1))))]
    return statistics.median(ordered) / 1e6, p99 / 1e6, ordered[-1] / 1e6


def measure(name, presses, act, arrived):
    """`act()` injects one event and gives its stamp; `arrived(mark)` the reader's line for it."""
    samples = []
    for i in range(WARMUP + presses):
        t0, mark = act()
        line = arrived(mark)
        if i >= WARMUP:
            samples.append(stamp(line) - t0)
    median, p99, worst = summary(samples)
    print("%-32s %8.3f %8.3f %8.3f" % (name, median, p99, worst), flush=True)
    return name, median, p99, worst


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--agent", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--clicker", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--presses", type=int, default=300)
    parser.add_argument("--markdown")
    args = parser.parse_args()

    desktop = wd.WineDesktop(args.prefix, args.reader)
    rows = []
    try:
        def store(with_next):
            entry = {"appName": wd.READER_NAME, "bundleIdentifier": wd.READER_BUNDLE,
                     "previous": {"x": 0.075, "y": 0.085}}
            if with_next:
                entry["next"] = {"x": 0.925, "y": 0.085}
            desktop.write_store(json.dumps({wd.READER_BUNDLE: entry}))

        reader = wd.Reader(desktop, args.reader, times=True)
        xtest = XTest(desktop.display)
        target = reader.button("next")

        def line_after(mark, kind, which=None):
            def found():
                for line in reader.since(mark):
                    if line.startswith(kind):
                        if which and line.split()[3] != which:
                            raise E2EError("a click off the button: %s" % line)
                        return line
                return None
            return wait_until(found, 10, kind, interval=0.0002)

        def settle(mark, kind):
            line_after(mark, kind)

        print("%-32s %8s %8s %8s   (ms)" % ("case", "median", "p99", "max"), flush=True)

        # Bare SendInput, from a process without a hook.
        clicker = subprocess.Popen(["wine", args.clicker], env=desktop.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

        def send_input():
            mark = reader.mark()
            clicker.stdin.write("%d %d\n" % target)
            clicker.stdin.flush()
            t0 = int(clicker.stdout.readline().strip()[1:])
            return t0, mark

        def click_arrived(mark):
            line = line_after(mark, "press", "next")
            settle(mark, "release")
            return line
        rows.append(measure("bare SendInput click", args.presses, send_input, click_arrived))
        clicker.stdin.close()
        clicker.wait(30)

        def xtest_click():
            xtest.move(*target)
            mark = reader.mark()
            t0 = now()
            xtest.button(True)
            xtest.button(False)
            return t0, mark
        rows.append(measure("bare XTest click", args.presses, xtest_click, click_arrived))

        def right():
            mark = reader.mark()
            t0 = now()
            xtest.key(True)
            return t0, mark

        def key_passed(mark):
            line = line_after(mark, "key-down 39")
            xtest.key(False)
            settle(mark, "key-up 39")
            return line

        def key_clicked(mark):
            line = line_after(mark, "press", "next")
            xtest.key(False)
            settle(mark, "release")
            if any(l.startswith("key-down 39") for l in reader.since(mark)):
                raise E2EError("RIGHT reached the reader: %s" % reader.since(mark))
            return line

        rows.append(measure("RIGHT, agent stopped", args.presses, right, key_passed))

        store(with_next=False)
        agent = wd.Agent(desktop, args.agent)
        reader.activate()
        rows.append(measure("RIGHT passed, agent running", args.presses, right, key_passed))
        agent.stop()

        store(with_next=True)
        reader = wd.Reader(desktop, args.reader, times=True)
        target = reader.button("next")
        agent = wd.Agent(desktop, args.agent)
        reader.activate()
        rows.append(measure("agent, RIGHT -> click", args.presses, right, key_clicked))
        # The bare click once more, with the agent's hook in place.
        clicker = subprocess.Popen(["wine", args.clicker], env=desktop.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        rows.append(measure("bare SendInput click, agent up", args.presses, send_input,
                            click_arrived))
        clicker.stdin.close()
        clicker.wait(30)
    finally:
        desktop.close()

    table = ["| case | median | p99 | max |", "|---|---:|---:|---:|"]
    table += ["| %s | %.3f | %.3f | %.3f |" % row for row in rows]
    bare = dict((r[0], r) for r in rows)
    if "agent, RIGHT -> click" in bare and "bare SendInput click" in bare:
        table.append("")
        table.append("agent / bare SendInput click (median): %.2f" % (
            bare["agent, RIGHT -> click"][1] / bare["bare SendInput click"][1]))
    text = "\n".join(table) + "\n"
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
