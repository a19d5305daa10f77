#!/usr/bin/env python3
"""Which of two opaque depth-tested triangles each pixel shows, from the renderer's depth
formula: window depth 1 - 512 / (max(z (1 - b) - 48 [b > 0], 1) + 256) per vertex (b the
tolerance 0.02 while a triangle is tested, 0 when its depth is stored), interpolated linearly
over the screen; the second triangle wins where its tested depth is at most the first's stored
one. Prints "x y winner" (1 or 2) for pixels at least 1.5 pixels inside the triangles and away
from ties. usage: depth_model.py UNUSED "ax0 ay0 ax1 ay1 ax2 ay2 az0 az1 az2 bx0 ... bz2"
"""
import sys

TOL = 0.02


def depth(z, b):
    return 1.0 - 512.0 / (max(z * (1.0 - b) - (48.0 if b > 0 else 0.0), 1.0) + 256.0)


def bary(t, px, py):
    (x0, y0), (x1, y1), (x2, y2) = t
    a = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / a
    w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / a
    return w0, w1, 1.0 - w0 - w1


def inside(t, px, py, margin):
    import math
    for k in range(3):
        (ax, ay), (bx, by) = t[k], t[(k + 1) % 3]
        (cx, cy) = t[(k + 2) % 3]
        nx, ny = by - ay, ax - bx
        n = math.hypot(nx, ny)
        side = ((cx - ax) * nx + (cy - ay) * ny)
        d = ((px - ax) * nx + (py - ay) * ny) / n
        if side < 0:
            d = -d
        if d < margin:
            return False
    return True


def main():
    v = [float(s) for s in sys.argv[2].split()]
    ta, za, tb, zb = [(v[0], v[1]), (v[2], v[3]), (v[4], v[5])], v[6:9], [(v[9], v[10]), (v[11], v[12]), (v[13], v[14])], v[15:18]
    for y in range(0, 256):
        for x in range(0, 256):
            px, py = x + 1.0 / 64, y + 1.0 / 64  # the sample point relative to the geometry
            ina, inb = inside(ta, px, py, 1.5), inside(tb, px, py, 1.5)
            if not (ina or inb):
                continue
            if ina and not inb:
                if not inside(tb, px, py, -1.5):
                    print(x, y, 1)
                continue
            if inb and not ina:
                if not inside(ta, px, py, -1.5):
                    print(x, y, 2)
                continue
            wa, wb = bary(ta, px, py), bary(tb, px, py)
            da = sum(w * depth(z, 0) for w, z in zip(wa, za))
            db = sum(w * depth(z, TOL) for w, z in zip(wb, zb))
            if abs(da - db) < 2e-4:
                continue
            print(x, y, 2 if db <= da else 1)


if __name__ == "__main__":
    main()
