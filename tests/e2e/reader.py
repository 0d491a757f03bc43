"""xpdf as the reader on the desktop: its window, its toolbar's page buttons, its page area."""

from conditions import wait_until
from images import luminance


class Reader:
    """xpdf showing a generated PDF, with its page area and its toolbar's page buttons."""

    def __init__(self, desktop, pdf, geometry="620x720+80+50"):
        self.desktop = desktop
        self.proc = desktop.spawn("xpdf", ["xpdf", "-geometry", geometry, "-z", "page", pdf])
        self.window = desktop.find_client("Xpdf")
        wait_until(lambda: self._toolbar_buttons(), 10, "xpdf's toolbar")
        wait_until(lambda: self.page_area_drawn(), 10, "xpdf to draw the page")

    def _toolbar_buttons(self):
        """The buttons of the toolbar, left to right: back, first/prev-many, previous page, next
        page, next-many, forward, ..."""
        for top in self.desktop.subtree(self.window):
            for window in top.walk():
                kids = window.children
                if len(kids) >= 10 and all(k.height == kids[0].height for k in kids):
                    return sorted(kids, key=lambda k: k.x)
        return None

    def previous_button(self):
        return self._toolbar_buttons()[2]

    def next_button(self):
        return self._toolbar_buttons()[3]

    def page_region(self):
        """A rectangle in the middle of the page area: it changes with every page turn."""
        x, y, width, height = self.desktop.geometry(self.window)
        return x + width // 4, y + height // 5, width // 2, height // 2

    def page_image(self):
        return self.desktop.screenshot().crop(*self.page_region())

    def page_area_drawn(self):
        image = self.page_image()
        return any(luminance(image.pixel(x, y)) < 60
                   for y in range(0, image.height, 7) for x in range(0, image.width, 7))
