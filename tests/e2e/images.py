"""Screen images: decoding what xwd writes, cropping and comparing, and writing PNG files (the
standard library only)."""

import struct
import zlib

from conditions import E2EError


class Image:
    """An RGB image, 3 bytes a pixel, rows top to bottom."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    @classmethod
    def from_xwd(cls, data):
        # XWD: a header of big-endian 32-bit fields, the window name, the colour map, the pixels.
        fields = struct.unpack(">25I", data[:100])
        header_size, _version, pixmap_format, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
        ncolors = fields[19]
        if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth not in (24, 32):
            raise E2EError("unexpected xwd format %d, %d bits a pixel, depth %d"
                           % (pixmap_format, bits_per_pixel, depth))
        if (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
            raise E2EError("unexpected xwd colour masks")
        # With windows of several visuals on screen (Qt's menus use an ARGB one) xwd composes
        # the picture itself and writes 24 bits a pixel; otherwise it is the server's 32.
        size = bits_per_pixel // 8
        start = header_size + ncolors * 12
        pixels = data[start:start + bytes_per_line * height]
        if bytes_per_line != width * size:
            pixels = b"".join(pixels[row * bytes_per_line:row * bytes_per_line + width * size]
                              for row in range(height))
        rgb = bytearray(width * height * 3)
        if byte_order == 0:  # LSBFirst: B G R (X)
            rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::size], pixels[1::size], pixels[0::size]
        else:  # MSBFirst: (X) R G B
            o = size - 3
            rgb[0::3], rgb[1::3], rgb[2::3] = (pixels[o::size], pixels[o + 1::size],
                                               pixels[o + 2::size])
        return cls(width, height, bytes(rgb))

    def crop(self, x, y, width, height):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            raise E2EError("crop %dx%d+%d+%d lies outside the %dx%d image"
                           % (width, height, x, y, self.width, self.height))
        rows = [self.rgb[(row * self.width + x0) * 3:(row * self.width + x1) * 3]
                for row in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def row(self, y):
        return self.rgb[y * self.width * 3:(y + 1) * self.width * 3]

    def differing_pixels(self, other):
        """How many pixels differ; images of different sizes differ everywhere."""
        if (self.width, self.height) != (other.width, other.height):
            return max(self.width * self.height, other.width * other.height)
        count = 0
        for y in range(self.height):
            a, b = self.row(y), other.row(y)
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if a[i:i + 3] != b[i:i + 3]:
                    count += 1
        return count

    def save_png(self, path):
        def chunk(kind, body):
            crc = zlib.crc32(kind + body) & 0xFFFFFFFF
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


def luminance(rgb):
    r, g, b = rgb
    return (299 * r + 587 * g + 114 * b) // 1000
