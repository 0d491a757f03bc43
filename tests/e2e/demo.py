#!/usr/bin/env python3
"""The agent's main job on a private X desktop, with a screenshot of every step.

scripts/run starts this when there is no X display: Xvfb with openbox, trayer at the top and xpdf
showing a generated nine-page PDF; then the agent. It teaches the two page buttons through the
tray menu, turns pages with RIGHT and LEFT, checks each step on the screen, keeps a screenshot of
each in OUTPUT, and stops everything it started.

    demo.py --agent build/default/platform/x11/lumart-yon OUTPUT

It exits with 0 when every step showed on the screen as it should, else with 1.
"""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_pdf  # noqa: E402
from agent import MENU_TEACH_NEXT, MENU_TEACH_PREVIOUS, Agent  # noqa: E402
from conditions import E2EError, wait_until  # noqa: E402
from desktop import Desktop, missing_tools  # noqa: E402
from reader import Reader  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--agent", required=True)
    parser.add_argument("--replace", action="store_true",
                        help="empty OUTPUT first (the e2e test of the demo reuses one folder)")
    parser.add_argument("output")
    args = parser.parse_args()
    if missing_tools() and not getattr(args, "list", False):
        print("missing: %s (scripts/install-deps installs them)"
              % ", ".join(missing_tools()), file=sys.stderr)
        return 1
    output = os.path.abspath(args.output)
    if args.replace:
        shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output, exist_ok=True)
    desktop = Desktop(workdir=os.path.join(output, "session"))
    step = 0

    def shot(name, text):
        nonlocal step
        step += 1
        path = os.path.join(output, "%02d-%s.png" % (step, name))
        desktop.screenshot().save_png(path)
        print("  %2d. %s\n      %s" % (step, text, path), flush=True)

    def page_changes_from(*pages):
        def changed():
            image = reader.page_image()
            return image if all(image.rgb != p.rgb for p in pages) else None
        return changed

    try:
        pdf = os.path.join(output, "session", "pages.pdf")
        with open(pdf, "wb") as f:
            f.write(make_pdf.make_pdf(9))
        print("Private X display :%d (Xvfb, openbox, trayer); xpdf on a nine-page PDF."
              % desktop.display, flush=True)
        reader = Reader(desktop, pdf)
        desktop.activate(reader.window)
        agent = Agent(desktop, args.agent)
        page1 = reader.page_image()
        shot("start", "xpdf shows page 1; the agent's book icon is in the tray, top right")

        menu = agent.open_menu()
        shot("menu", "the tray menu: nothing is learned for xpdf yet")
        menu.close()

        nx, ny = reader.next_button().center()
        agent.teach(MENU_TEACH_NEXT, nx, ny, "Xpdf",
                    on_prompt=lambda: shot("teach-next", '"Sonraki sayfa düğmesini öğret…" '
                                           "asks for a click on the next-page button"))
        page2 = wait_until(page_changes_from(page1), 10, "xpdf to show page 2")
        wait_until(agent.panel, 10, "the confirmation in the message panel")
        shot("taught-next", "clicked xpdf's next-page button: learned (the click also turned "
             "the page)")

        def menu_over_prompt():
            shot("teach-previous", '"Önceki sayfa düğmesini öğret…" asks for a click on the '
                 "previous-page button")
            # The prompt stays until the click, so the menu can be opened over it: the picture
            # README shows, both at once (a right click is no teaching click).
            menu = agent.open_menu()
            shot("menu-and-prompt", "the menu opened while the prompt waits: xpdf's next-page "
                 "button is learned, the previous one not yet")
            menu.close()

        px, py = reader.previous_button().center()
        agent.teach(MENU_TEACH_PREVIOUS, px, py, "Xpdf", on_prompt=menu_over_prompt)
        wait_until(lambda: reader.page_image().rgb == page1.rgb, 10, "xpdf to show page 1")
        wait_until(agent.panel, 10, "the confirmation in the message panel")
        shot("taught-previous", "clicked the previous-page button: learned, back on page 1")

        menu = agent.open_menu()
        shot("menu-learned", "the tray menu now reads: xpdf: ← hazır, → hazır")
        menu.close()

        desktop.move_pointer(900, 500)
        desktop.key("Right")
        wait_until(lambda: reader.page_image().rgb == page2.rgb, 10, "RIGHT to show page 2")
        shot("right", "RIGHT: the agent clicked the next-page button, page 2")
        desktop.key("Right")
        page3 = wait_until(page_changes_from(page1, page2), 10, "RIGHT to show page 3")
        shot("right-again", "RIGHT again: page 3")
        desktop.key("Left")
        wait_until(lambda: reader.page_image().rgb == page2.rgb, 10, "LEFT to show page 2")
        shot("left", "LEFT: the previous-page button, page 2")
        del page3
        print("Done: the agent learned both buttons and turned the pages. Screenshots in\n  %s"
              % output, flush=True)
        return 0
    except E2EError as error:
        try:
            shot("failure", "what the screen showed when the demo stopped")
        except Exception:
            pass
        print("demo failed: %s\nlogs and screenshots in %s" % (error, output), file=sys.stderr)
        return 1
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
