"""The window tree as `xwininfo -tree` prints it."""

import re


class Window:
    """One line of `xwininfo -tree`: a window with its geometry in root coordinates."""

    def __init__(self, wid, name, res_name, res_class, width, height, x, y, depth):
        self.id = wid
        self.name = name
        self.res_name = res_name
        self.res_class = res_class
        self.width = width
        self.height = height
        self.x = x
        self.y = y
        self.depth = depth
        self.children = []

    def center(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def __repr__(self):
        return "Window(0x%x %r %r/%r %dx%d+%d+%d)" % (self.id, self.name, self.res_name,
                                                      self.res_class, self.width, self.height,
                                                      self.x, self.y)


_TREE_LINE = re.compile(
    r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"(.*?)" "(.*?)")?\)\s+'
    r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


def parse_tree(text):
    """The windows of `xwininfo -tree` output as a forest (children nested by indentation)."""
    roots, stack = [], []
    for line in text.splitlines():
        m = _TREE_LINE.match(line)
        if not m:
            continue
        indent = len(m.group(1))
        window = Window(int(m.group(2), 16), m.group(3), m.group(4), m.group(5),
                        int(m.group(6)), int(m.group(7)), int(m.group(10)), int(m.group(11)),
                        indent)
        while stack and stack[-1].depth >= indent:
            stack.pop()
        (stack[-1].children if stack else roots).append(window)
        stack.append(window)
    return roots
