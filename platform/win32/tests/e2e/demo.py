#!/usr/bin/env python3
"""The Windows agent's main job under Wine on a private X desktop, with a screenshot of every
step.

`scripts/run --windows` starts this when there is no X display: Xvfb with openbox, a Wine prefix
of its own (booted here, about 6 s, unless --prefix names a booted one), our test reader, then
lumart-yon.exe, whose icon sits in Wine's own tray window. It teaches the reader's two page
buttons through the tray menu, turns pages with RIGHT and LEFT, checks each step on the screen,
keeps a screenshot of each in OUTPUT, and stops everything it started.

    demo.py --agent lumart-yon.exe --reader lumart-test-reader.exe [--prefix PREFIX] OUTPUT

It exits with 0 when every step showed on the screen as it should, else with 1.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wine_desktop as wd  # noqa: E402

WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine-run")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--agent", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--prefix", help="a booted Wine prefix to copy (else one is booted)")
    parser.add_argument("--replace", action="store_true", help="empty OUTPUT first")
    parser.add_argument("output")
    args = parser.parse_args()
    missing = wd.missing_tools()
    if missing:
        print("missing: %s (scripts/install-deps installs them)" % ", ".join(missing),
              file=sys.stderr)
        return 1
    output = os.path.abspath(args.output)
    if args.replace:
        shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="lumart-windows-demo-")
    prefix = args.prefix
    if not prefix:
        prefix = os.path.join(scratch, "template")
        print("Booting a Wine prefix of the demo's own (a few seconds)...")
        subprocess.run([WINE_RUN, "boot", prefix], check=True)

    step = [0]
    desktop = None

    def shot(what):
        step[0] += 1
        path = os.path.join(output, "%02d-%s.png" % (step[0], what))
        desktop.screenshot().save_png(path)
        print("  %s" % path)

    try:
        desktop = wd.WineDesktop(prefix, args.reader, workdir=os.path.join(scratch, "desktop"))
        print("Desktop :%d with Wine; the reader, then the agent." % desktop.display)
        reader = wd.Reader(desktop, args.reader)
        agent = wd.Agent(desktop, args.agent)
        reader.activate()
        shot("started")

        print("Teaching the next-page button through the tray menu...")
        menu = agent.open_menu()
        shot("tray-menu")
        menu.choose(wd.MENU_TEACH_NEXT)
        agent.wait_panel_text("Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın")
        shot("asks-for-next")
        desktop.click(*reader.button("next"))
        agent.wait_panel_text("%s için → kaydedildi" % wd.READER_NAME)
        reader.wait_page(2)
        shot("next-learned")

        print("Teaching the previous-page button...")
        agent.teach(wd.MENU_TEACH_PREVIOUS, reader, "prev")
        reader.wait_page(1)
        shot("previous-learned")

        print("Turning pages with RIGHT and LEFT...")
        reader.activate()
        for key, page in (("Right", 2), ("Right", 3), ("Left", 2)):
            desktop.key(key)
            reader.wait_page(page)
            reader.wait_page_on_screen(page)
            shot("%s-page-%d" % (key.lower(), page))
        print("Done: every step showed on the screen. Screenshots are in %s" % output)
        return 0
    except Exception:
        traceback.print_exc()
        if desktop is not None:
            try:
                shot("failure")
            except Exception:
                pass
        print("The demo failed; its logs are in %s" % scratch, file=sys.stderr)
        scratch = None
        return 1
    finally:
        if desktop is not None:
            desktop.close()
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
