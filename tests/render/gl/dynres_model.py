"""Reference of one dynamic-resolution step on the scaled surface (numpy).

Usage: dynres_model.py [--width=N] [--rects-only] BEFORE CUR AFTER NEW [X,Y,W,H ...]

BEFORE and AFTER are raw RGBA8 dumps of the scaled surface (row 0 = VRAM row 0) at scales
CUR and NEW. The expected surface after the step is the nearest up-scale of a 1x copy made of
the first sub-pixel of every scaled pixel, except inside the listed VRAM rectangles, which are
resampled from the old surface by nearest neighbour (sub-pixel r of a VRAM pixel at the new
scale comes from sub-pixel r * CUR // NEW at the old one). Exits 0 when AFTER equals it.
"""
import sys

import numpy as np


def load(path, scale, width):
    data = np.fromfile(path, dtype=np.uint8)
    return data.reshape(512 * scale, width * scale, 4)


def main():
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    width = next((int(f.split("=")[1]) for f in flags if f.startswith("--width=")), 1024)
    before_path, cur, after_path, new = args[0], int(args[1]), args[2], int(args[3])
    before, after = load(before_path, cur, width), load(after_path, new, width)
    one = before[::cur, ::cur]
    expected = np.repeat(np.repeat(one, new, axis=0), new, axis=1)
    compared = np.zeros(after.shape[:2], dtype=bool)
    compared[:, :] = "--rects-only" not in flags
    for rect in args[4:]:
        x, y, w, h = (int(v) for v in rect.split(","))
        X = np.arange(x * new, (x + w) * new)
        Y = np.arange(y * new, (y + h) * new)
        sx = x * cur + (X - x * new) // new * cur + ((X - x * new) % new) * cur // new
        sy = y * cur + (Y - y * new) // new * cur + ((Y - y * new) % new) * cur // new
        expected[np.ix_(Y, X)] = before[np.ix_(sy, sx)]
        compared[np.ix_(Y, X)] = True
    bad = np.argwhere(np.any(after != expected, axis=2) & compared)
    if len(bad):
        y, x = bad[0]
        print(f"{len(bad)} pixels differ; first at surface ({x}, {y}): {after[y, x]} expected {expected[y, x]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
