#!/usr/bin/env python3
# The turning mesh of the frame-generation end-to-end test: a 16 x 16 grid of quads (289
# vertices, 512 textured triangles) on a tilted square larger than the view, turned about one
# fixed axis through its centre, in view space in front of the camera and projected onto the
# 320 x 240 screen.
# Prints "tris N" and N lines "i0 i1 i2 u0 v0 u1 v1 u2 v2" (vertex indices, texel
# coordinates), then for every angle given (degrees) "pose 289" and one line per vertex
# "x y z sx sy": the view-space position and the screen position, rounded to integers.
# Usage: fg_mesh_model.py ANGLE...
import math
import sys

GRID = 16           # quads per side
HALF = 2400         # half the side of the square, view-space units (it fills the screen)
TILT = math.radians(15)  # the square leans back about the x axis
AXIS = (0.25, 1.0, 0.15)  # the turning axis (normalised below)
DEPTH = 2400        # the centre's distance from the camera
PROJ = 320          # projection-plane distance
CX, CY = 160, 120   # screen centre
TEXELS = 255        # texel coordinates run 0..255 across the square


def rnd(v):
    return int(math.floor(v + 0.5))


def rotate(p, axis, a):
    # Rodrigues' rotation of p about the unit axis by a radians.
    x, y, z = axis
    c, s = math.cos(a), math.sin(a)
    dot = x * p[0] + y * p[1] + z * p[2]
    cross = (y * p[2] - z * p[1], z * p[0] - x * p[2], x * p[1] - y * p[0])
    return tuple(p[i] * c + cross[i] * s + axis[i] * dot * (1 - c) for i in range(3))


def main():
    n = math.sqrt(sum(c * c for c in AXIS))
    axis = tuple(c / n for c in AXIS)
    side = GRID + 1
    tris = []
    for j in range(GRID):
        for i in range(GRID):
            a, b, c, d = j * side + i, j * side + i + 1, (j + 1) * side + i, (j + 1) * side + i + 1
            tris.append((a, b, c))
            tris.append((b, d, c))
    uv = [(rnd(TEXELS * (k % side) / GRID), rnd(TEXELS * (k // side) / GRID)) for k in range(side * side)]
    out = ["tris %d" % len(tris)]
    for t in tris:
        out.append(" ".join(str(v) for v in (*t, *uv[t[0]], *uv[t[1]], *uv[t[2]])))
    for arg in sys.argv[1:]:
        a = math.radians(float(arg))
        out.append("pose %d" % (side * side))
        for k in range(side * side):
            u = -HALF + 2 * HALF * (k % side) / GRID
            v = -HALF + 2 * HALF * (k // side) / GRID
            p = (u, v * math.cos(TILT), v * math.sin(TILT))
            x, y, z = rotate(p, axis, a)
            x, y, z = rnd(x), rnd(y), rnd(z + DEPTH)
            out.append("%d %d %d %d %d" % (x, y, z, rnd(CX + x * PROJ / z), rnd(CY + y * PROJ / z)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
