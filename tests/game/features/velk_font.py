#!/usr/bin/env python3
"""A synthetic 256x256 4-bit game font (32,768 bytes; the even pixel in the low nibble):
cells 0x40..0x8B inked with a lopsided pattern in rows 4..12, the i (0x6C) with its dot in
rows 1..2, every other cell empty. `velk_font.py OUT` writes it."""
import sys

I_CELL = 0x6C


def font():
    px = bytearray(256 * 256)
    for c in range(0x40, 0x8C):
        cx, cy = (c % 16) * 16, (c // 16) * 16
        ink = c % 15 + 1
        for y in range(4, 13):
            for x in range(3, 13):
                if (x * 7 + y * 3 + c) % 3 and not (x > 9 and y < 7):
                    px[(cy + y) * 256 + cx + x] = ink if (x + y) % 5 else (ink % 15) + 1
        if c == I_CELL:
            for y in (1, 2):
                for x in (7, 8):
                    px[(cy + y) * 256 + cx + x] = ink
    return bytes(px[k] | px[k + 1] << 4 for k in range(0, len(px), 2))


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(font())
