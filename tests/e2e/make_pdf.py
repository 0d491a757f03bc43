#!/usr/bin/env python3
"""Writes a small multi-page PDF whose pages each show their number in huge digits.

The end-to-end tests and the demo open it in a real reader, so that a page turn changes most of
what is on the screen and a screenshot before and after tells the pages apart.
"""
import sys


def make_pdf(pages=9, width=420, height=560):
    """Returns the bytes of a PDF with `pages` pages numbered 1..pages."""
    objects = []  # objects[i] is the body of object i + 1

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)  # filled in once the page tree's number is known
    tree = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
    kids = []
    for number in range(1, pages + 1):
        text = str(number).encode()
        size = 300 if number < 10 else 200
        # A frame around the page and a bar whose length grows with the number, so neighbouring
        # pages differ even where the digits overlap.
        stream = (
            b"4 w 20 20 %d %d re S\n" % (width - 40, height - 40)
            + b"0 0 0 rg 40 60 %d 30 re f\n" % (20 + (width - 100) * number // pages)
            + b"BT /F1 %d Tf %d %d Td (%s) Tj ET\n" % (size, 60, height // 2 - 60, text)
        )
        contents = add(b"<< /Length %d >>\nstream\n%sendstream" % (len(stream), stream))
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] "
                        b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>"
                        % (tree, width, height, font, contents)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for index, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (index, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, xref)
    return bytes(out)


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: make_pdf.py OUTPUT.pdf [PAGES]", file=sys.stderr)
        return 2
    pages = int(argv[2]) if len(argv) == 3 else 9
    with open(argv[1], "wb") as f:
        f.write(make_pdf(pages))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
