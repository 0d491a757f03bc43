#!/usr/bin/env python3
"""Private X desktops: Xvfb on a free display, a window manager and a tray host on it.

Every suite that needs a real X server, the demo and the X11 benchmarks start their desktop here,
so that any number of them can run side by side on one machine (parallel ctest, several
checkouts, several users) without two ever sharing a server.

A display number N is ours once both hold:
  - we hold an flock on /tmp/.lumart-x11-display-N.lock, taken without waiting, for the whole
    life of the desktop (so two of our launchers never try the same number at once), and
  - the X server answering on :N is the Xvfb we started, as Xvfb's own lock file
    /tmp/.XN-lock says (so a server started by anyone else is never taken for ours).
Numbers come from LUMART_X11_DISPLAYS ("50-99" unless set; "A-B" or a single number).

Readiness is waited for, never slept for: the server once it answers; openbox once it manages a
window of ours (it names its check window before it is ready, and a map request sent while it
starts may be dropped, so a probe window is mapped until it is listed, then destroyed); the tray
once someone owns the system-tray selection.

From Python:
    with x11_desktop.PrivateDesktop(tray=True) as desktop:
        subprocess.run(program, env=desktop.environment())
From a shell or any program:
    tests/x11_support/x11_desktop.py [--size WxH] [--tray] [--no-window-manager] -- PROGRAM ARGS...
        runs PROGRAM with DISPLAY set, stops the desktop after it, exits with its status;
    tests/x11_support/x11_desktop.py [OPTIONS] --serve
        prints "DISPLAY=:N" once the desktop is ready, and keeps it until its standard input
        closes or it is sent SIGTERM (how the C++ server tests hold one for a whole suite).
    Without a desktop either form exits with 77 when a program is missing, else with 3, and
    --serve prints "ERROR <why>" instead of the display.

Needs the Python standard library, libX11 and the Debian packages xvfb and openbox (trayer for
the tray).
"""

import argparse
import ctypes
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import time

DISPLAYS_VARIABLE = "LUMART_X11_DISPLAYS"
DEFAULT_DISPLAYS = "50-99"

# How long each part may take to come up on a loaded two-core machine before we give up on it.
SERVER_TIMEOUT = 30
WINDOW_MANAGER_TIMEOUT = 30
TRAY_TIMEOUT = 30

TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
          "24", "--SetDockType", "true", "--SetPartialStrut", "true"]


class DesktopError(RuntimeError):
    """The desktop could not be started; the message says which part and why."""


class MissingPrograms(DesktopError):
    """A program the desktop needs is not installed."""


def display_range():
    """The display numbers we may take, from LUMART_X11_DISPLAYS."""
    spec = os.environ.get(DISPLAYS_VARIABLE, "").strip() or DEFAULT_DISPLAYS
    first, _, last = spec.partition("-")
    try:
        numbers = range(int(first), int(last or first) + 1)
    except ValueError:
        numbers = range(0)
    if not numbers or numbers.start < 0:
        raise DesktopError("%s=%r is not a display range such as 50-99" % (DISPLAYS_VARIABLE,
                                                                         spec))
    return numbers


def missing_programs(window_manager=True, tray=False):
    wanted = ["Xvfb"] + (["openbox"] if window_manager else []) + (["trayer"] if tray else [])
    return [program for program in wanted if shutil.which(program) is None]


def wait_for(condition, timeout, interval=0.02):
    """Polls `condition` until it gives something truthy (returned) or `timeout` passes (None)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def _die_with_parent():
    """In a child before exec: SIGTERM once the launcher dies, even by SIGKILL (a ctest
    timeout), so no X server outlives its desktop."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def _server_lock_owner(number):
    """The pid written in Xvfb's lock file of display `number`, or None."""
    try:
        with open("/tmp/.X%d-lock" % number) as f:
            return int(f.read().strip() or 0) or None
    except (OSError, ValueError):
        return None


def _process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


class _Xlib:
    """The few Xlib calls the readiness checks need, on one connection of the launcher's."""

    def __init__(self):
        self.lib = lib = ctypes.CDLL("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        self.display = None

    def open(self, name):
        self.display = self.lib.XOpenDisplay(name.encode())
        return bool(self.display)

    def close(self):
        if self.display:
            self.lib.XCloseDisplay(self.display)
            self.display = None

    def atom(self, name):
        return self.lib.XInternAtom(self.display, name.encode(), 0)

    def root_windows(self, property_name):
        """A window-list property of the root window, as ids."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self.lib.XGetWindowProperty(
            self.display, self.lib.XDefaultRootWindow(self.display), self.atom(property_name), 0,
            4096, 0, 33, ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
            ctypes.byref(after), ctypes.byref(data))  # 33: XA_WINDOW
        if status != 0 or not data.value:
            return []
        try:
            if fmt.value != 32:
                return []
            return list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
        finally:
            self.lib.XFree(data)


class PrivateDesktop:
    """Xvfb on a display of our own, and openbox and trayer on it when asked; all stopped by
    close(). `env` is the environment the window manager and tray get (DISPLAY is set on it);
    with `log_dir`, each program's output goes to a file there."""

    def __init__(self, size=(1280, 800), window_manager=True, tray=False, env=None,
                 log_dir=None):
        missing = missing_programs(window_manager, tray)
        if missing:
            raise MissingPrograms("missing %s (scripts/install-deps installs them)"
                               % ", ".join(missing))
        self.size = size
        self.number = None
        self.name = None
        self._base_env = dict(os.environ if env is None else env)
        self._log_dir = log_dir
        self._claim = None
        self._processes = []  # (name, Popen), oldest first
        self._xlib = _Xlib()
        try:
            self._start_server()
            if window_manager:
                self.start("openbox", ["openbox", "--sm-disable"])
                self._wait_for_window_manager()
            if tray:
                self.start("trayer", TRAYER)
                if not wait_for(self._tray_owned, TRAY_TIMEOUT):
                    raise DesktopError("trayer took no system-tray selection on %s within %d s"
                                       % (self.name, TRAY_TIMEOUT))
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def environment(self, env=None):
        """`env` (this process's environment by default) with DISPLAY naming this desktop."""
        result = dict(os.environ if env is None else env)
        result["DISPLAY"] = self.name
        return result

    def start(self, name, argv):
        """Starts a program of the desktop itself (it is stopped with the desktop)."""
        output = subprocess.DEVNULL
        if self._log_dir:
            output = open(os.path.join(self._log_dir, "%s.log" % name), "ab")
        try:
            popen = subprocess.Popen(argv, env=self.environment(self._base_env), stdout=output,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     start_new_session=True, preexec_fn=_die_with_parent)
        finally:
            if output is not subprocess.DEVNULL:
                output.close()
        self._processes.append((name, popen))
        return popen

    def program(self, name):
        """The running program of the desktop started as `name` ("xvfb", "openbox", "trayer"),
        as a Popen, or None."""
        return next((popen for own, popen in self._processes if own == name), None)

    def forget(self, name):
        """Leaves the program `name` out of what close() stops: a caller that stopped it itself,
        to see what happens when it goes away."""
        self._processes = [(own, popen) for own, popen in self._processes if own != name]

    def disconnect(self):
        """Closes the launcher's own connection to the server (held for the window manager
        check), before a caller takes the server away."""
        self._xlib.close()

    def alive(self):
        """Whether every program of the desktop is still running."""
        return all(popen.poll() is None for _, popen in self._processes)

    def close(self):
        """Stops the tray, the window manager and the server, newest first, and lets go of the
        display number."""
        self._xlib.close()
        for _, popen in reversed(self._processes):
            _stop(popen)
        self._processes = []
        if self._claim is not None:
            self._claim.close()
            self._claim = None

    # --- starting ---

    def _start_server(self):
        width, height = self.size
        numbers = display_range()
        for number in numbers:
            # Read-only, so that a lock file another user made serves us too.
            try:
                claim = os.fdopen(os.open("/tmp/.lumart-x11-display-%d.lock" % number,
                                          os.O_RDONLY | os.O_CREAT | os.O_CLOEXEC, 0o644))
            except OSError:
                continue
            try:
                fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                claim.close()
                continue
            owner = _server_lock_owner(number)
            # A live server there, or a socket without a lock (a server that keeps no lock, or
            # one of another /tmp): not ours to take. A lock whose owner is gone Xvfb clears.
            if ((owner is not None and _process_alive(owner)) or
                    (owner is None and os.path.exists("/tmp/.X11-unix/X%d" % number))):
                claim.close()
                continue
            self.number, self.name = number, ":%d" % number
            server = self.start("xvfb", ["Xvfb", self.name, "-screen", "0",
                                         "%dx%dx24" % (width, height), "-nolisten", "tcp",
                                         "-noreset"])
            if wait_for(lambda: server.poll() is not None or self._server_is_ours(server),
                        SERVER_TIMEOUT) and server.poll() is None:
                self._claim = claim
                return
            # Another server won the number, or ours did not come up: try the next one.
            self._xlib.close()
            _stop(server)
            self._processes.remove(("xvfb", server))
            claim.close()
            self.number = self.name = None
        raise DesktopError("no free X display in %d-%d (%s)" % (numbers.start, numbers.stop - 1,
                                                              DISPLAYS_VARIABLE))

    def _server_is_ours(self, server):
        if _server_lock_owner(self.number) != server.pid:
            return False
        return self._xlib.open(self.name)

    def _wait_for_window_manager(self):
        x = self._xlib
        root = x.lib.XDefaultRootWindow(x.display)
        # The probe's connection stays open as long as the desktop: the server would give a
        # later connection the same window ids, and a window made with the probe's id before
        # the manager has forgotten the probe would take the probe's size.
        probe = x.lib.XCreateSimpleWindow(x.display, root, 0, 0, 50, 50, 0, 0, 0)

        def listed():
            x.lib.XMapWindow(x.display, probe)
            x.lib.XSync(x.display, 0)
            return probe in x.root_windows("_NET_CLIENT_LIST_STACKING")
        managed = wait_for(listed, WINDOW_MANAGER_TIMEOUT)
        x.lib.XDestroyWindow(x.display, probe)
        x.lib.XSync(x.display, 0)
        if not managed or not wait_for(
                lambda: probe not in x.root_windows("_NET_CLIENT_LIST_STACKING"),
                WINDOW_MANAGER_TIMEOUT):
            raise DesktopError("openbox did not manage a window on %s within %d s"
                               % (self.name, WINDOW_MANAGER_TIMEOUT))

    def _tray_owned(self):
        x = self._xlib
        return x.lib.XGetSelectionOwner(x.display, x.atom("_NET_SYSTEM_TRAY_S0")) != 0


def _stop(popen, grace=3.0):
    """SIGTERM to the process group the program leads, SIGKILL to what is left after `grace`."""
    if popen.poll() is None:
        try:
            os.killpg(popen.pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            popen.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(popen.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        popen.wait(grace)
    except subprocess.TimeoutExpired:
        pass


def _size(text):
    width, _, height = text.partition("x")
    try:
        return int(width), int(height)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a size such as 1280x800" % text)


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Runs a program on a private X desktop (Xvfb, openbox, optionally trayer).",
        usage="%(prog)s [--size WxH] [--tray] [--no-window-manager] (--serve | -- PROGRAM ...)")
    parser.add_argument("--size", type=_size, default=(1280, 800), help="screen size, WxH")
    parser.add_argument("--tray", action="store_true", help="start trayer as the tray host")
    parser.add_argument("--no-window-manager", action="store_true", help="no openbox")
    parser.add_argument("--logs", help="a folder for the server's, manager's and tray's output")
    parser.add_argument("--serve", action="store_true",
                        help='print "DISPLAY=:N", keep the desktop until stdin closes')
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    program = args.program[1:] if args.program[:1] == ["--"] else args.program
    if bool(program) == args.serve:
        parser.error("give either --serve or a program to run")

    # The desktop is stopped however we are asked to end.
    def stop(signum, frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)

    try:
        desktop = PrivateDesktop(size=args.size, window_manager=not args.no_window_manager,
                                 tray=args.tray, log_dir=args.logs)
    except DesktopError as error:
        print("x11-desktop: %s" % error, file=sys.stderr)
        if args.serve:
            print("ERROR %s" % error, flush=True)
        return 77 if isinstance(error, MissingPrograms) else 3
    child = None
    try:
        if args.serve:
            print("DISPLAY=%s" % desktop.name, flush=True)
            while sys.stdin.buffer.read(4096):
                pass
            return 0
        child = subprocess.Popen(program, env=desktop.environment())
        return child.wait()
    except KeyboardInterrupt:
        return 130
    finally:
        if child is not None and child.poll() is None:
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
