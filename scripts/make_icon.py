#!/usr/bin/env python3
# Draws the program's icon, assets/corvane.png: a 32 x 32 RGBA disc in two blues with a
# light ring and a cut-out wedge (a "C"), on a transparent background, edges smoothed by
# 4 x 4 supersampling. Standard library only; run it again after changing the drawing:
#   python3 scripts/make_icon.py [OUT.png]
import math
import os
import struct
import sys
import zlib

SIZE = 32
SUB = 4  # samples per pixel along each axis


def colour_at(x, y):
    """RGBA of one sample at (x, y) in pixel units, or None outside the shape."""
    cx = cy = SIZE / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    angle = math.degrees(math.atan2(-dy, dx))  # 0 to the right, counter-clockwise
    if r > 15 or r < 4:
        return None
    if -35 < angle < 35 and r > 7:  # the opening of the "C"
        return None
    if 11.5 < r < 13:
        return (0xE8, 0xF0, 0xFF, 255)  # the ring
    t = (r - 4) / 11
    return (int(0x1E + 0x30 * t), int(0x4A + 0x50 * t), int(0xA0 + 0x40 * t), 255)


def pixels():
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SUB):
                for sx in range(SUB):
                    c = colour_at(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                    if c:
                        for k in range(3):
                            acc[k] += c[k]
                        acc[3] += 1
            n = acc[3]
            row += bytes((acc[0] // n, acc[1] // n, acc[2] // n, n * 255 // (SUB * SUB)) if n else (0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "corvane.png")
    raw = b"".join(b"\0" + row for row in pixels())
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
           + chunk(b"tEXt", b"Comment\0Drawn by scripts/make_icon.py")
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
