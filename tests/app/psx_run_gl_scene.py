#!/usr/bin/env python3
"""Compares two --vram pictures of the gpu_gl_scene program, the software renderer's and the
OpenGL renderer's: every pixel must be equal, except inside the boxes of the scene's two
triangles, where a pixel may show its own or a neighbour's colour within two 5-bit steps
(interpolation, the next texel), and at most 5 % of the pixels neither (edges).
usage: psx_run_gl_scene.py PNG_CHECK.py SOFTWARE.png OPENGL.png"""
import importlib.util
import sys

BOXES = [(200, 20, 279, 99), (300, 20, 379, 99)]


def near(a, b):
    return all(abs((p >> 3) - (q >> 3)) <= 2 for p, q in zip(a, b))


def main():
    spec = importlib.util.spec_from_file_location("png_check", sys.argv[1])
    png = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(png)
    _, _, want = png.decode_png(sys.argv[2])
    _, _, got = png.decode_png(sys.argv[3])
    outside, inside = [], {b: 0 for b in BOXES}
    for y in range(512):
        if want[y] == got[y]:
            continue
        for x in range(1024):
            a, b = want[y][3 * x:3 * x + 3], got[y][3 * x:3 * x + 3]
            if a == b:
                continue
            box = next((r for r in BOXES if r[0] <= x <= r[2] and r[1] <= y <= r[3]), None)
            if box:
                inside[box] += not any(near(want[y + dy][3 * (x + dx):3 * (x + dx) + 3], b)
                                       for dy in (-1, 0, 1) for dx in (-1, 0, 1))
            else:
                outside.append((x, y))
    if outside:
        sys.exit("%d pixels differ outside the triangles, first %s" % (len(outside), outside[0]))
    for b, n in inside.items():
        area = (b[2] - b[0] + 1) * (b[3] - b[1] + 1)
        print("box %s: %d of %d pixels differ" % (b, n, area))
        if n * 20 > area:
            sys.exit("too many")


if __name__ == "__main__":
    main()
