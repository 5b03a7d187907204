#!/usr/bin/env python3
"""Draws Velmora's icon, a photo with a shrink badge, into assets/velmora.ico
(one 32 x 32 image of 24 bits per pixel, with a 1-bit mask for the rounded
corners) and the same image into assets/velmora.png for desktop menus. Run
it again after changing the drawing; both files are committed."""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32


def inside_rounded(x, y, radius=5):
    cx = min(max(x, radius), SIZE - 1 - radius)
    cy = min(max(y, radius), SIZE - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 + 1


def pixel(x, y):
    """(r, g, b) of the pixel at x, y (y from the top)."""
    navy, white = (0x1F, 0x4E, 0x79), (0xFF, 0xFF, 0xFF)
    sky, hill, sun = (0x8C, 0xC8, 0xF0), (0x3C, 0x9A, 0x46), (0xFF, 0xD2, 0x3C)
    badge, line = (0xE8, 0x6A, 0x1C), (0xFF, 0xFF, 0xFF)
    # The badge in the lower right: an orange disc with a white minus.
    if (x - 24) ** 2 + (y - 24) ** 2 <= 36:
        return line if 21 <= x <= 27 and 23 <= y <= 25 else badge
    # The photo: a white frame around sky, sun and a hill.
    if 4 <= x <= 25 and 6 <= y <= 23:
        if x <= 5 or x >= 24 or y <= 7 or y >= 22:
            return white
        if (x - 10) ** 2 + (y - 12) ** 2 <= 6:
            return sun
        if y >= 21 - 5 * math.exp(-((x - 17) / 5.0) ** 2):
            return hill
        return sky
    return navy


def icon_bytes():
    rows, mask_rows = [], []
    for y in range(SIZE - 1, -1, -1):  # bottom-up, as bitmaps are stored
        row = bytearray()
        bits = 0
        for x in range(SIZE):
            if inside_rounded(x, y):
                r, g, b = pixel(x, y)
                row += bytes((b, g, r))
            else:
                row += b"\0\0\0"
                bits |= 1 << (31 - x)
        rows.append(bytes(row))
        mask_rows.append(struct.pack(">I", bits))
    image = b"".join(rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, len(image), 0, 0, 0, 0)
    body = header + image
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(body), 6 + 16)
    return directory + entry + body


def png_bytes():
    raw = bytearray()
    for y in range(SIZE):
        raw.append(0)  # no filter
        for x in range(SIZE):
            raw += bytes(pixel(x, y)) + (b"\xff" if inside_rounded(x, y) else b"\0")

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw)))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    assets = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent.parent / "assets"
    (assets / "velmora.ico").write_bytes(icon_bytes())
    (assets / "velmora.png").write_bytes(png_bytes())
    print(f"wrote {assets / 'velmora.ico'} and {assets / 'velmora.png'}")
