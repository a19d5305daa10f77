#!/usr/bin/env python3
"""The bilinear (1) and stable (2) texture filters on the filter test's quad, as numpy: a
4 x 4 15-bit texture (one transparent texel, two with STP) drawn over x, y 100..131 from
texels 0..4, each pixel sampled at its centre; checks the picture the renderer drew (32 x 32
BGRA words, first row first) within 2/255, pixels whose nearest texel is transparent showing
the background. usage: filter_model.py MODE SHIFT GOT.bin"""
import sys

import numpy as np

TEX = [0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x0421, 0x0000, 0x2D6B, 0x8210,
       0x1234, 0x4321, 0x7BDE, 0x0C63, 0x8C63, 0x6318, 0x18C6, 0x3DEF]
LO, HI = 0, 3  # the sampling limits of the quad's triangles (u and v grow with x and y)
BACKGROUND = np.array([16.0, 16.0, 16.0])  # the fill 0x0842 at 8k/255


def colour(w):
    return np.array([(w & 31) * 8.0, (w >> 5 & 31) * 8.0, (w >> 10 & 31) * 8.0])


def fetch(u, v):
    """Wrap to the page, then clamp to the limits."""
    return TEX[min(max(v & 255, LO), HI) * 4 + min(max(u & 255, LO), HI)]


def fetch_stable(u, v):
    return fetch(min(max(u, LO), HI), min(max(v, LO), HI))


def bilinear(u, v):
    iu, iv = int(np.floor(u)), int(np.floor(v))
    fx, fy = u - iu - 0.5, v - iv - 0.5
    sx, sy = (-1 if fx < 0 else 1), (-1 if fy < 0 else 1)
    fx, fy = abs(fx), abs(fy)
    base = fetch(iu, iv)
    if base == 0:
        return None
    taps = [(fetch(iu, iv), (1 - fx) * (1 - fy)), (fetch(iu + sx, iv), fx * (1 - fy)),
            (fetch(iu, iv + sy), (1 - fx) * fy), (fetch(iu + sx, iv + sy), fx * fy)]
    total = sum(w for t, w in taps if t)
    return sum(colour(t) * w for t, w in taps if t) / total


def stable(u, v):
    base = fetch_stable(int(np.floor(u)), int(np.floor(v)))
    if base == 0:
        return None
    qu, qv = u - 0.5, v - 0.5
    bu, bv = int(np.floor(qu)), int(np.floor(qv))
    fu, fv = qu - bu, qv - bv
    acc, total = np.zeros(3), 0.0
    for ou in (0, 1):
        for ov in (0, 1):
            t = fetch_stable(bu + ou, bv + ov)
            if t == 0 or (t & 0x8000) != (base & 0x8000):
                continue
            w = (fu if ou else 1 - fu) * (fv if ov else 1 - fv)
            acc += colour(t) * w
            total += w
    return acc / total if total > 0.00001 else colour(base)


def main():
    mode, shift = int(sys.argv[1]), float(sys.argv[2])
    got = np.fromfile(sys.argv[3], dtype="<u4").reshape(32, 32)
    worst = 0.0
    for row in range(32):
        for col in range(32):
            # The pixel centre relative to the geometry, in texels, then the filters' shift.
            u = (col + 0.5 - shift) / 8.0 + shift
            v = (row + 0.5 - shift) / 8.0 + shift
            c = (bilinear if mode == 1 else stable)(u, v)
            want = BACKGROUND if c is None else np.floor(c + 0.5)
            g = got[row, col]
            have = np.array([g >> 16 & 255, g >> 8 & 255, g & 255], dtype=float)
            d = np.max(np.abs(have - want))
            worst = max(worst, d)
            if d > 2:
                sys.exit("pixel (%d, %d): got %s, model %s" % (col, row, have, want))
    print("largest difference %.0f/255" % worst)


if __name__ == "__main__":
    main()
