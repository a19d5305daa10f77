#!/usr/bin/env python3
"""Reference picture of the native-wide scene test_sw_wide_scene.cpp draws: the 15-bit
pixels of the wide surface, one row per line as hex words, made from the console's drawing
rules (reference.py's rasteriser on a canvas as wide as the surface) and the native-wide
adjustments (never from our C++).

Usage: wide_scene.py MARGIN WIDTH HEIGHT
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference import Gpu, rgb15, tdiv  # noqa: E402

CORNER_REACH = 24  # how far inside its box a backdrop corner may lie


def main():
    m, width, height = (int(a) for a in sys.argv[1:4])
    wide = width + 2 * m
    gpu = Gpu()
    gpu.area = [0, 0, wide - 1, height - 1]  # picture x 0 is surface x m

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
        gpu.flat_rect(x + m, y, w, h, rgb15(colour))

    def backdrop_stretch(xs, ys):
        # A quad reaching both edges whose four vertices are corners of its box spans the
        # wide picture instead, scaled about the centre.
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        if not (x0 <= CORNER_REACH and x1 >= width - CORNER_REACH and y1 - y0 > 63):
            return xs

        def near(v, a, b):
            return abs(v - a) <= CORNER_REACH or abs(v - b) <= CORNER_REACH

        if not all(near(x, x0, x1) and near(y, y0, y1) for x, y in zip(xs, ys)):
            return xs
        c, half = width // 2, width // 2
        return [c + tdiv((x - c) * wide + (1 if x >= c else -1) * half, width) for x in xs]

    def llround(v):
        return int(math.copysign(math.floor(abs(v) + 0.5), v))

    def quad(xs, ys, colour, radial):
        if radial is not None:
            # A tagged radial mask scales about the centre (within 1..64) and is otherwise
            # left as it is.
            if 1 <= radial <= 64:
                xs = [llround((x - width // 2) * radial + width // 2) for x in xs]
                ys = [llround((y - height // 2) * radial + height // 2) for y in ys]
        else:
            xs = backdrop_stretch(xs, ys)
            shift = hud_shift(min(xs), max(xs) - min(xs))
            xs = [x + shift for x in xs]
        v = [(x + m, y, []) for x, y in zip(xs, ys)]
        for a, b, c in ((0, 1, 2), (2, 1, 3)):
            gpu.triangle([v[a], v[b], v[c]], "flat", rgb15(colour))

    for item in scene(width, height):
        if item[0] == "rect":
            rect(*item[1:])
        else:
            quad(*item[1:])
    for y in range(height):
        print(" ".join("%04x" % gpu.vram[y * 1024 + x] for x in range(wide)))


def scene(width, height):
    def box(x0, y0, x1, y1):
        return [x0, x1, x0, x1], [y0, y0, y1, y1]

    return [
        ("rect", 0, 0, width, height, 0x0000F8),       # full screen: widened
        ("rect", 0, 1, width, height - 1, 0x00F8F8),   # from y = 1: left as it is
        # full-width backdrops, the top-left corner 24 pixels in (stretched), then 25 (not)
        ("quad", [24, width, 0, width], [20, 20, 100, 100], 0xF800F8, None),
        ("quad", [25, width, 0, width], [130, 130, 230, 230], 0x0080F8, None),
        ("rect", 105, 40, 2, 10, 0x00F800),            # a pixel left of the first third's boundary
        ("rect", 106, 60, 2, 10, 0xF80000),            # at the boundary
        ("rect", 210, 80, 7, 10, 0xF8F8F8),            # past the second third's boundary
        ("rect", 210, 100, 6, 10, 0x808080),           # at it
        # radial masks: scale 2 about the centre; 0.5 and 65 handled, unchanged (not shifted)
        ("quad", *box(150, 110, 170, 130), 0x40F840, 2.0),
        ("quad", *box(20, 150, 40, 170), 0xF8F800, 0.5),
        ("quad", *box(60, 150, 80, 170), 0x4040F8, 65.0),
        ("quad", *box(20, 180, 40, 200), 0xF84040, None),  # untagged beside them: shifted
    ]


if __name__ == "__main__":
    main()
