#!/usr/bin/env python3
"""A plugin's texture-bank triangle as numpy: the bank's texels (bank_texel below, W x H)
mapped over the triangle by its texture coordinates, each pixel covered when its sample
point (x + 1/64, y + 1/64) lies inside and showing the texel at the coordinates interpolated
there; every other pixel keeps the background. Where the sample lies within 1/256 of an edge
either is allowed, and so is either texel where a coordinate lies within 1/256 of a texel
boundary. Checks the picture (R x R 16-bit VRAM words from 0, 0, first row first).
usage: bank_triangle_model.py GOT.bin R W H BACKGROUND X0 Y0 U0 V0 X1 Y1 U1 V1 X2 Y2 U2 V2"""
import sys

import numpy as np

EPS = 1.0 / 256


def bank_texel(u, v):
    return ((u * 3 + 1) & 31) | ((v * 5 + 2) & 31) << 5 | (((u + v) & 31) | 1) << 10


def main():
    got_path = sys.argv[1]
    r, w, h, background = (int(a, 0) for a in sys.argv[2:6])
    t = [float(a) for a in sys.argv[6:18]]
    xs, ys, us, vs = np.array(t[0::4]), np.array(t[1::4]), np.array(t[2::4]), np.array(t[3::4])
    got = np.fromfile(got_path, dtype="<u2").reshape(r, r)
    py, px = np.mgrid[0:r, 0:r].astype(np.float64)
    sx, sy = px + 1.0 / 64, py + 1.0 / 64
    area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0])
    lam = []
    for i in range(3):
        a, b = (i + 1) % 3, (i + 2) % 3
        e = (xs[b] - xs[a]) * (sy - ys[a]) - (ys[b] - ys[a]) * (sx - xs[a])
        lam.append(e / area)
    lam = np.array(lam)
    # Distance of the sample from each edge in pixels, for the coverage tolerance.
    dist = np.min(np.abs(lam) * abs(area) / np.array(
        [np.hypot(xs[(i + 2) % 3] - xs[(i + 1) % 3], ys[(i + 2) % 3] - ys[(i + 1) % 3]) for i in range(3)])[:, None, None],
        axis=0)
    inside = np.all(lam >= 0, axis=0)
    near_edge = dist < EPS
    u = np.tensordot(us, lam, 1)
    v = np.tensordot(vs, lam, 1)

    def texels(uu, vv):
        ui = np.clip(np.floor(uu).astype(int), 0, w - 1)
        vi = np.clip(np.floor(vv).astype(int), 0, h - 1)
        return bank_texel(ui, vi)

    options = [texels(u + du, v + dv) for du in (-EPS, 0, EPS) for dv in (-EPS, 0, EPS)]
    ok = np.zeros((r, r), dtype=bool)
    for o in options:
        ok |= (got == o) & (inside | near_edge)
    ok |= (got == background) & (~inside | near_edge)
    covered = int(np.count_nonzero(inside & ~near_edge))
    bad = np.argwhere(~ok)
    if covered < 200:
        print("only %d pixels covered: the triangle is too small for the check" % covered)
        return 1
    if len(bad):
        y, x = bad[0]
        print("%d pixels differ; first at %d,%d: got 0x%04X, model 0x%04X (inside %s)" % (
            len(bad), x, y, got[y, x], options[4][y, x] if inside[y, x] else background, bool(inside[y, x])))
        return 1
    print("%d covered pixels as the model puts them" % covered)
    return 0


if __name__ == "__main__":
    sys.exit(main())
