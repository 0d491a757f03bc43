#!/usr/bin/env python3
"""End-to-end latency of the Windows agent under Wine, on a private Xvfb desktop with openbox.

Every time here is on one clock: Wine's performance counter is the Linux CLOCK_MONOTONIC_RAW,
so the driver stamps each injection on it, the test reader (--times) stamps each message it
takes off its queue, and the bare clicker stamps each SendInput. The reader's profile has a
next-page point and no previous-page point, so RIGHT is clicked and LEFT passes:

- bare SendInput click: SendInput down and up at the taught point, from a process with no hook:
  the floor of every click the agent posts (stamp before SendInput -> the reader's press);
- bare XTest click: XTest button 1 at the point, through the X server and Wine's driver;
- LEFT, agent stopped: the key itself (stamp before the key -> the reader's key-down);
- agent, RIGHT -> click: the agent's keyboard hook swallows RIGHT and posts the click (stamp
  before the key -> the reader's press); every press is checked to land on the next-page
  button, and no RIGHT may reach the reader;
- bare SendInput click, agent up: the floor again with the agent's hook in place;
- LEFT passed, agent running: the hook looks the key up and lets it go;
- hook + SendInput, no lookup (after the hook / in the hook): with the agent stopped, a
  low-level hook of our own (bench/windows_hook_peer.cpp) swallows RIGHT and clicks a point known
  in advance, from its message loop once the hook has returned (as the agent does) or from inside
  the hook: the least any agent built on a low-level keyboard hook can cost here;
- LEFT passed by a bare hook: the same hook letting LEFT go (CallNextHookEx): the least a key
  passed by any such agent can cost.

A shared machine's load swings more between minutes than the cases differ, so the cases are
measured in paired rounds, as bench/x11-latency does: every round measures a block of each case
(--presses after 10 unmeasured), the agent-stopped ones first, then the agent is started and,
once its window copy can be trusted (a few seconds), its blocks follow, the agent's right after
the bare click's. A round restarts Wine. The ratio of the agent to the bare SendInput click and
the passed key's cost over the key alone are given of the pooled medians and as the median (and
range) of each round's own.

    bench/windows_latency.py --agent lumart-yon.exe --reader lumart-test-reader.exe \\
        --clicker lumart-bench-clicker.exe --prefix PREFIX [--rounds N] [--presses N]
        [--markdown FILE]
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
        self.keys = {name: self.x11.XKeysymToKeycode(self.display,
                                                     self.x11.XStringToKeysym(name.encode()))
                     for name in ("Left", "Right")}

    def key(self, name, down):
        self.xtst.XTestFakeKeyEvent(self.display, self.keys[name], 1 if down else 0, 0)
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


def paired(a, b, difference):
    """The pooled comparison of two cases, and the median, low and high of the rounds' own."""
    combine = (lambda x, y: x - y) if difference else (lambda x, y: x / y)
    pooled = combine(statistics.median(a["all"]), statistics.median(b["all"]))
    rounds = [combine(x, y) for x, y in zip(a["rounds"], b["rounds"])]
    return pooled, statistics.median(rounds), min(rounds), max(rounds)


# Long enough for the agent's window copy to have matched a direct list twice (it checks once a
# second): before that every arrow lists the windows itself.
AGENT_SETTLE_SECONDS = 3.5


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--agent", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--clicker", required=True)
    parser.add_argument("--hook-peer")
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--presses", type=int, default=80)
    parser.add_argument("--markdown")
    parser.add_argument("--site", action="store_true",
                        help="the reader runs as chrome.exe titled as a browser's page, with a "
                        "profile for that page's site alone: each arrow asks for the site")
    args = parser.parse_args()

    order = ["bare SendInput click", "bare XTest click", "LEFT, agent stopped",
             "hook + SendInput after the hook, no lookup",
             "hook + SendInput in the hook, no lookup", "LEFT passed by a bare hook",
             "agent, RIGHT -> click", "bare SendInput click, agent up",
             "LEFT passed, agent running"]
    if not args.hook_peer:
        order = [name for name in order if "no lookup" not in name and "bare hook" not in name]
    results = {name: {"all": [], "rounds": []} for name in order}

    desktop = wd.WineDesktop(args.prefix, args.reader)
    try:
        bundle = "chrome.exe" if args.site else wd.READER_BUNDLE
        entry = {"appName": wd.READER_NAME, "bundleIdentifier": bundle,
                 "next": {"x": 0.925, "y": 0.085}}
        desktop.write_store(json.dumps({bundle + " @ Example Site" if args.site else bundle:
                                        entry}))
        browser = {"program": "chrome.exe",
                   "title": "Sayfa 1 - Example Site - Google Chrome"} if args.site else {}
        xtest = XTest(desktop.display)

        def measure(name, reader, act, arrived):
            samples = []
            for i in range(WARMUP + args.presses):
                t0, mark = act()
                line = arrived(mark)
                if i >= WARMUP:
                    samples.append(stamp(line) - t0)
            results[name]["all"] += samples
            results[name]["rounds"].append(statistics.median(samples))
            print("  %-32s %8.3f" % (name, statistics.median(samples) / 1e6), flush=True)

        for round_ in range(args.rounds):
            print("round %d" % (round_ + 1), flush=True)
            reader = wd.Reader(desktop, args.reader, times=True, **browser)
            target = reader.button("next")
            reader.activate()

            def complete_since(mark):
                # A line the reader is still writing is not read yet: its stamp may be cut.
                return reader.text().split("\n")[:-1][mark:]

            def line_after(mark, kind, which=None):
                def found():
                    for line in complete_since(mark):
                        if line.startswith(kind):
                            if which and line.split()[3] != which:
                                raise E2EError("a click off the button: %s" % line)
                            return line
                    return None
                return wait_until(found, 10, kind, interval=0.0002)

            def bare_clicks(name):
                clicker = subprocess.Popen(["wine", args.clicker], env=desktop.env,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           text=True)

                def send_input():
                    mark = reader.mark()
                    clicker.stdin.write("%d %d\n" % target)
                    clicker.stdin.flush()
                    return int(clicker.stdout.readline().strip()[1:]), mark
                measure(name, reader, send_input, click_arrived)
                clicker.stdin.close()
                clicker.wait(30)

            def click_arrived(mark):
                line = line_after(mark, "press", "next")
                line_after(mark, "release")
                return line

            def xtest_click():
                xtest.move(*target)
                mark = reader.mark()
                t0 = now()
                xtest.button(True)
                xtest.button(False)
                return t0, mark

            def press(key):
                def act():
                    mark = reader.mark()
                    t0 = now()
                    xtest.key(key, True)
                    return t0, mark
                return act

            def left_passed(mark):
                line = line_after(mark, "key-down 37")
                xtest.key("Left", False)
                line_after(mark, "key-up 37")
                return line

            def right_clicked(mark):
                line = line_after(mark, "press", "next")
                xtest.key("Right", False)
                line_after(mark, "release")
                if any(l.startswith("key-down 39") for l in reader.since(mark)):
                    raise E2EError("RIGHT reached the reader: %s" % reader.since(mark))
                return line

            bare_clicks("bare SendInput click")
            measure("bare XTest click", reader, xtest_click, click_arrived)
            measure("LEFT, agent stopped", reader, press("Left"), left_passed)
            for mode, name in (([], "hook + SendInput after the hook, no lookup"),
                               (["--in-hook"], "hook + SendInput in the hook, no lookup")):
                if not args.hook_peer:
                    continue
                peer = subprocess.Popen(["wine", args.hook_peer, str(target[0]), str(target[1])]
                                        + mode, env=desktop.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
                if peer.stdout.readline().strip() != "ready":
                    raise E2EError("the hook peer did not start")
                measure(name, reader, press("Right"), right_clicked)
                if not mode:
                    measure("LEFT passed by a bare hook", reader, press("Left"), left_passed)
                peer.stdin.close()
                peer.wait(30)

            agent = wd.Agent(desktop, args.agent)
            reader.activate()
            time.sleep(AGENT_SETTLE_SECONDS)
            measure("agent, RIGHT -> click", reader, press("Right"), right_clicked)
            bare_clicks("bare SendInput click, agent up")
            measure("LEFT passed, agent running", reader, press("Left"), left_passed)
            agent.stop()  # and Wine with it: the next round starts afresh
    finally:
        desktop.close()

    table = ["%d paired rounds of %d presses per case (after %d unmeasured each); ms, median / "
             "p99 / max of all rounds' presses." % (args.rounds, args.presses, WARMUP), "",
             "| case | median | p99 | max |", "|---|---:|---:|---:|"]
    for name in order:
        median, p99, worst = summary(results[name]["all"])
        table.append("| %s | %.3f | %.3f | %.3f |" % (name, median, p99, worst))
    ratio = paired(results["agent, RIGHT -> click"], results["bare SendInput click"], False)
    up = paired(results["bare SendInput click, agent up"], results["bare SendInput click"],
                False)
    delta = paired(results["LEFT passed, agent running"], results["LEFT, agent stopped"], True)
    peers = [(name, paired(results[name], results["bare SendInput click"], False))
             for name in order if "no lookup" in name]
    table += ["",
              "| pair | pooled | per round (range) |", "|---|---:|---:|",
              "| agent RIGHT -> click / bare SendInput click | %.2f | %.2f (%.2f–%.2f) |" % ratio,
              "| bare click agent up / bare | %.2f | %.2f (%.2f–%.2f) |" % up,
              "| LEFT passed − LEFT alone (ms) | %+.3f | %+.3f (%+.3f to %+.3f) |" %
              tuple(x / 1e6 for x in delta)]
    table += ["| %s / bare SendInput click | %.2f | %.2f (%.2f–%.2f) |" % ((name,) + ratio_)
              for name, ratio_ in peers]
    if "LEFT passed by a bare hook" in results:
        table.append("| LEFT passed by a bare hook − LEFT alone (ms) | %+.3f | %+.3f (%+.3f to "
                     "%+.3f) |" % tuple(x / 1e6 for x in paired(
                         results["LEFT passed by a bare hook"], results["LEFT, agent stopped"],
                         True)))
    text = "\n".join(table) + "\n"
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
