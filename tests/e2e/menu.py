"""The agent's tray menu read off the screen (rows, separators, grey items), and a plain Qt menu
with the expected texts to compare it with, pixel for pixel."""

from conditions import E2EError, wait_until
from images import luminance


class Menu:
    """An open tray menu, read from the screen: its rows, separators and which rows are grey."""

    def __init__(self, desktop, window):
        self.desktop = desktop
        self.window = window
        self.image = self._settled_image()
        self.rows = self._find_rows()

    def _settled_image(self):
        """The menu's pixels once two screenshots in a row agree (it is drawn after mapping)."""
        # Qt maps a new popup at a default place and size, then moves it under the icon: the
        # geometry counts only once it stays put, as do the pixels.
        previous = None

        def settled():
            nonlocal previous
            x, y, width, height = self.desktop.geometry(self.window.id)
            shot = self.desktop.screenshot().crop(x, y, width, height)
            now = ((x, y, width, height), shot)
            same = (previous is not None and now[0] == previous[0] and
                    shot.rgb == previous[1].rgb and self._has_text(shot))
            previous = now
            if not same:
                return None
            self.window.x, self.window.y, self.window.width, self.window.height = now[0]
            return shot
        return wait_until(settled, 10, "the menu to be drawn", interval=0.1)

    @staticmethod
    def _has_text(image):
        return any(luminance(image.pixel(x, y)) < 80
                   for y in range(image.height) for x in range(0, image.width, 3))

    def _find_rows(self):
        """Bands of rows holding text, top to bottom, as (top, bottom, darkest luminance).

        The background is the colour most common in the menu's middle column; separators are
        one or two rows that differ from it nearly all the way across; text rows differ only here
        and there."""
        image = self.image
        counts = {}
        for y in range(image.height):
            p = image.pixel(image.width // 2, y)
            counts[p] = counts.get(p, 0) + 1
        background = max(counts, key=counts.get)
        margin = 4  # the frame
        bands, current = [], None
        for y in range(margin, image.height - margin):
            inked = [luminance(image.pixel(x, y)) for x in range(margin, image.width - margin)
                     if sum(abs(a - b) for a, b in zip(image.pixel(x, y), background)) > 60]
            span = image.width - 2 * margin
            is_text = 0 < len(inked) < span * 0.8
            if is_text:
                if current is None:
                    current = [y, y, min(inked)]
                else:
                    current[1] = y
                    current[2] = min(current[2], min(inked))
            elif current is not None:
                bands.append(tuple(current))
                current = None
        if current is not None:
            bands.append(tuple(current))
        # Glyph parts separated by a blank row (the dots of "ö", "İ") belong to one item.
        merged = []
        for band in bands:
            if merged and band[0] - merged[-1][1] <= 3:
                top, _, dark = merged[-1]
                merged[-1] = (top, band[1], min(dark, band[2]))
            else:
                merged.append(band)
        return merged

    def row_center(self, index):
        if index >= len(self.rows):
            raise E2EError("the menu shows %d text rows, wanted row %d" % (len(self.rows), index))
        top, bottom, _ = self.rows[index]
        return self.window.x + self.window.width // 3, self.window.y + (top + bottom) // 2

    def is_grey(self, index):
        """Enabled items are drawn in near-black text; disabled ones in grey."""
        return self.rows[index][2] > 90

    def choose(self, index):
        self.desktop.click(*self.row_center(index))
        self.wait_closed()

    def close(self):
        self.desktop.key("Escape")
        self.wait_closed()

    def wait_closed(self):
        wait_until(lambda: self.desktop.map_state(self.window.id) != "IsViewable", 5,
                   "the menu to close")


def reference_menu(desktop, binary, items, at=(60, 60)):
    """The pixels of a plain Qt menu showing `items` (see menu_reference.cpp), as a Menu."""
    before = {w.id for w in desktop.top_level()}
    proc = desktop.spawn("menu-reference", [binary, str(at[0]), str(at[1])] + list(items))
    try:
        window = desktop.wait_new_window(before, "the reference menu to open")
        return Menu(desktop, window)
    finally:
        proc.stop()
        desktop.processes.remove(proc)


def expected_menu_items(status, remove_enabled, toggle="Yön tuşlarını kapat"):
    """The agent's tray menu as menu_reference.cpp takes it: ten entries, top to bottom."""
    return ["~" + status, "-", "Sonraki sayfa düğmesini öğret…", "Önceki sayfa düğmesini öğret…",
            "-", toggle, ("" if remove_enabled else "~") + "Bu uygulamanın ayarını sil", "-",
            "Erişilebilirlik iznini kontrol et", "Lumart Yön'den çık\tCtrl+Q"]


def compare_menus(seen, expected):
    """A list of what differs between two menus read from the screen; empty when they match."""
    problems = []
    if (seen.window.width, seen.window.height) != (expected.window.width,
                                                   expected.window.height):
        problems.append("menu size %dx%d, expected %dx%d" % (
            seen.window.width, seen.window.height, expected.window.width,
            expected.window.height))
    if len(seen.rows) != len(expected.rows):
        problems.append("%d text rows, expected %d" % (len(seen.rows), len(expected.rows)))
    width = min(seen.image.width, expected.image.width)
    for index, (a, b) in enumerate(zip(seen.rows, expected.rows)):
        top, bottom = min(a[0], b[0]), max(a[1], b[1])
        if (a[0], a[1]) != (b[0], b[1]):
            problems.append("row %d at %d..%d, expected %d..%d" % (index, a[0], a[1], b[0], b[1]))
            continue
        mine = seen.image.crop(0, top, width, bottom - top + 1)
        theirs = expected.image.crop(0, top, width, bottom - top + 1)
        diff = mine.differing_pixels(theirs)
        if diff:
            problems.append("row %d: %d pixels differ" % (index, diff))
    return problems
