#!/usr/bin/python3
"""The Wayland agent's main job on a private headless sway, with a screenshot of every step.

scripts/run --wayland starts this: sway (as an unprivileged user when run as root, as the
end-to-end tests start it) with its bar and the bar's tray, atril showing a generated nine-page
PDF, and the agent. The menu is opened from the agent's icon in the bar, both of atril's page
buttons are taught from it with a click on each, and RIGHT, RIGHT and LEFT turn the pages; each
step is checked on the screen and kept as a PNG (grim) in OUTPUT. Everything the demo started is
stopped at the end.

    demo.py --agent A --poke P --reader R OUTPUT

It exits with 0 when every step showed on the screen as it should, else with 1.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.append(os.path.join(os.path.dirname(HERE), "e2e"))  # make_pdf

from cases import ATRIL_BUTTONS, ATRIL_PAGE_BOX, panel_shown, same_number  # noqa: E402
from desktop import WIDTH, Desktop, wait_for  # noqa: E402
from make_pdf import make_pdf  # noqa: E402

# The menu's entries in its own window: the status line, a separator, then the two teaching
# entries (the rows Qt's Fusion style lays out).
MENU_ROWS = {"next": 36, "prev": 60}
# Where atril's window starts when it is tiled alone without a bar (sway's 2-pixel border): the
# origin of ATRIL_BUTTONS and ATRIL_PAGE_BOX.
ATRIL_ALONE = (2, 2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--agent", required=True)
    parser.add_argument("--poke", required=True)
    parser.add_argument("--reader", required=True, help="the tests' reader (not shown)")
    parser.add_argument("--replace", action="store_true",
                        help="empty OUTPUT first (the e2e test of the demo reuses one folder)")
    parser.add_argument("output")
    args = parser.parse_args()
    if not shutil.which("atril"):
        print("missing: atril (scripts/install-deps installs it)", file=sys.stderr)
        return 1
    output = os.path.abspath(args.output)
    if args.replace:
        shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output, exist_ok=True)
    desktop = Desktop(args.agent, args.poke, args.reader, output, swaybar=True)
    step = 0

    def shot(name, text):
        nonlocal step
        step += 1
        name = "%02d-%s" % (step, name)
        desktop.screenshot(name)
        print("  %2d. %s\n      %s" % (step, text, os.path.join(output, name + ".png")),
              flush=True)

    try:
        book = os.path.join(desktop.root, "book.pdf")
        with open(book, "wb") as f:
            f.write(make_pdf(9))
        home = os.path.join(desktop.root, "atril-home")
        os.mkdir(home)
        env = dict(desktop.env, GDK_BACKEND="wayland", NO_AT_BRIDGE="1", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        desktop._start(["atril", book], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        print("Private headless sway (its socket in %s); atril on a nine-page PDF."
              % desktop.runtime, flush=True)
        frame = wait_for("atril's window", lambda: desktop.window("atril"))["frame"]
        dx, dy = frame[0] - ATRIL_ALONE[0], frame[1] - ATRIL_ALONE[1]

        def page_drawing():
            picture = desktop.screenshot()
            x0, y0, x1, y1 = ATRIL_PAGE_BOX
            dark = frozenset((x, y) for y in range(y0, y1) for x in range(x0, x1)
                             if max(picture.pixel(x + dx, y + dy)) < 80)
            return dark or None

        seen = []

        def first_page():
            seen.append(page_drawing())
            return len(seen) > 1 and same_number(seen[-1], seen[-2]) and seen[-1]
        pages = [wait_for("atril's first page", first_page)]

        def turned(to):
            if to <= len(pages):
                wait_for("atril on page %d" % to,
                         lambda: same_number(page_drawing(), pages[to - 1]))
                return

            def new_number():
                drawn = page_drawing()
                if drawn and not any(same_number(drawn, page) for page in pages):
                    return drawn
                return None
            pages.append(wait_for("atril on page %d" % to, new_number))

        desktop.start_agent_in_swaybar()
        shot("start", "atril shows page 1; the agent's book icon is in sway's bar, top right")

        def open_menu():
            desktop.click(WIDTH - 12, 10)
            menu = wait_for("the menu's window", lambda: desktop.window("lumart-yon"))
            x, y = menu["frame"]
            wait_for("the menu drawn", lambda: desktop.screenshot().dark_fraction(
                x + 20, y + 140, x + 300, y + 156) > 0.02)
            return x, y

        for which, label, page in (("next", "Sonraki", 2), ("prev", "Önceki", 1)):
            x, y = open_menu()
            shot("menu-" + which, "the menu, opened from the icon; next: \"%s sayfa düğmesini "
                 "öğret…\"" % label)
            desktop.click(x + 120, y + MENU_ROWS[which])
            wait_for("the menu closed", lambda: desktop.window("lumart-yon") is None)
            wait_for("the teaching message", lambda: panel_shown(desktop))
            shot("teach-" + which, "the message panel asks for a click on atril's %s-page "
                 "button" % ("next" if which == "next" else "previous"))
            bx, by = ATRIL_BUTTONS[which]
            desktop.click(bx + dx, by + dy)
            turned(page)
            shot("taught-" + which, "clicked it: learned, and the click still reached atril "
                 "(page %d)" % page)

        x, y = open_menu()
        shot("menu-learned", "the menu now reads: atril: ← hazır, → hazır")
        desktop.click(1000, 600)  # on the page, outside the menu: it closes
        wait_for("the menu closed", lambda: desktop.window("lumart-yon") is None)

        for key, page, name in (("Right", 2, "right"), ("Right", 3, "right-again"),
                                ("Left", 2, "left")):
            desktop.key(key)
            turned(page)
            shot(name, "%s: the agent clicked atril's %s-page button, page %d"
                 % (key.upper(), "next" if key == "Right" else "previous", page))
        print("Done: the agent learned both buttons and turned the pages. Screenshots in\n  %s"
              % output, flush=True)
        return 0
    except AssertionError as error:
        try:
            shot("failure", "what the screen showed when the demo stopped")
        except Exception:
            pass
        print("demo failed: %s\nscreenshots in %s" % (error, output), file=sys.stderr)
        try:
            print(desktop.agent_log(), file=sys.stderr)
        except OSError:
            pass
        return 1
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
