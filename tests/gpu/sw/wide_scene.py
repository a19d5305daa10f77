#!/usr/bin/env python3
"""Reference picture of the native-wide scene test_sw_wide_scene.cpp draws: the 15-bit
pixels of the wide surface, one row per line as hex words, made from the console's drawing
rules and the native-wide adjustments (never from our C++).

Usage: wide_scene.py MARGIN WIDTH HEIGHT
"""
import sys


def rgb15(c):
    r, g, b = c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF
    return (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10


def main():
    m, width, height = (int(a) for a in sys.argv[1:4])
    wide = width + 2 * m
    pic = [[0] * wide for _ in range(height)]

    def fill(x, y, w, h, colour):
        for yy in range(max(0, y), min(height, y + h)):
            for xx in range(max(0, x + m), min(wide, x + m + w)):
                pic[yy][xx] = rgb15(colour)

    def hud_shift(x, w):
        # Thirds of the picture: the left third moves out by the margin, the right third
        # moves out the other way, the middle stays.
        if 3 * (2 * x + w) < 2 * width:
            return -m
        if 3 * (2 * x + w) > 4 * width:
            return m
        return 0

    def rect(x, y, w, h, colour):
        if x <= 0 and y <= 0 and x + w >= width and y + h >= height:
            x, w = -m, width + 2 * m  # a full-screen rectangle covers the margins too
        x += hud_shift(x, w)
        if x <= 0 and x + w >= width:
            x, w = -m, wide  # the renderer fills both margins beside a fill of the whole picture
        fill(x, y, w, h, colour)

    for x, y, w, h, colour in scene(width, height):
        rect(x, y, w, h, colour)
    for row in pic:
        print(" ".join("%04x" % p for p in row))


def scene(width, height):
    return [
        (0, 0, width, height, 0x0000F8),       # full screen: widened
        (0, 1, width, height - 1, 0x00F8F8),   # from y = 1: left as it is
        (105, 40, 2, 10, 0x00F800),            # a pixel left of the first third's boundary
        (106, 60, 2, 10, 0xF80000),            # at the boundary
        (210, 80, 7, 10, 0xF8F8F8),            # past the second third's boundary
        (210, 100, 6, 10, 0x808080),           # at it
    ]


if __name__ == "__main__":
    main()
