#!/usr/bin/env python3
# The turning mesh of the frame-generation end-to-end test: a 16 x 16 grid of quads (289
# vertices, 512 textured triangles) on a tilted square larger than the view, turned about one
# fixed axis through its centre in front of the camera, as a game hands it to the GTE: integer
# model vertices, a 4.12 rotation matrix and a translation per pose. View positions follow the
# GTE's integer transform (TR * 4096 + RT * V) >> 12; screen positions are rounded
# projections of them onto the 320 x 240 screen.
# Prints "tris N" and N lines "i0 i1 i2 u0 v0 u1 v1 u2 v2" (vertex indices, texel
# coordinates), "verts N" and N lines "vx vy vz" (model vertices), then for every angle given
# (degrees) "pose N", a line "r11 r12 r13 r21 r22 r23 r31 r32 r33 tx ty tz" and N lines
# "x y z sx sy": the view-space position and the screen position.
# Usage: fg_mesh_model.py ANGLE...
import math
import sys

GRID = 16           # quads per side
HALF = 2400         # half the side of the square, model units (it fills the screen)
TILT = math.radians(15)  # the square leans back about the x axis
AXIS = (0.25, 1.0, 0.15)  # the turning axis (normalised below)
DEPTH = 2400        # the centre's distance from the camera
PROJ = 320          # projection-plane distance (H)
CX, CY = 160, 120   # screen centre
TEXELS = 255        # texel coordinates run 0..255 across the square


def rnd(v):
    return int(math.floor(v + 0.5))


def rotation(axis, a):
    # Rodrigues' rotation matrix about the unit axis by a radians, rows first.
    x, y, z = axis
    c, s, t = math.cos(a), math.sin(a), 1 - math.cos(a)
    return ((c + x * x * t, x * y * t - z * s, x * z * t + y * s),
            (y * x * t + z * s, c + y * y * t, y * z * t - x * s),
            (z * x * t - y * s, z * y * t + x * s, c + z * z * t))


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
    verts = []
    for k in range(side * side):
        u = -HALF + 2 * HALF * (k % side) / GRID
        v = -HALF + 2 * HALF * (k // side) / GRID
        verts.append((rnd(u), rnd(v * math.cos(TILT)), rnd(v * math.sin(TILT))))
    out = ["tris %d" % len(tris)]
    for t in tris:
        out.append(" ".join(str(v) for v in (*t, *uv[t[0]], *uv[t[1]], *uv[t[2]])))
    out.append("verts %d" % len(verts))
    out += ["%d %d %d" % p for p in verts]
    tr = (0, 0, DEPTH)
    for arg in sys.argv[1:]:
        rt = [[rnd(4096 * e) for e in row] for row in rotation(axis, math.radians(float(arg)))]
        out.append("pose %d" % len(verts))
        out.append(" ".join(str(e) for e in (*rt[0], *rt[1], *rt[2], *tr)))
        for p in verts:
            x, y, z = ((tr[i] * 4096 + sum(rt[i][j] * p[j] for j in range(3))) >> 12 for i in range(3))
            # round(C + x * H / z) in integers (z > 0 everywhere)
            sx = ((2 * CX + 1) * z + 2 * PROJ * x) // (2 * z)
            sy = ((2 * CY + 1) * z + 2 * PROJ * y) // (2 * z)
            out.append("%d %d %d %d %d" % (x, y, z, sx, sy))
    print("\n".join(out))


if __name__ == "__main__":
    main()
