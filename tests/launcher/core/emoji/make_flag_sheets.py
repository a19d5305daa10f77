#!/usr/bin/env python3
"""Flag sheets for the emoji tests, drawn with Pillow, and a numpy model of the flag scaling:
each output pixel an alpha-weighted box filter over its source span (colours weighted by
alpha / 255 and divided by their sum, alpha the mean times 255, rounded half up).
usage: make_flag_sheets.py OUT_DIR
"""
import json
import os
import sys

import numpy as np
from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(26)

# 26 x 26 cells of 48 x 36: noise with alpha, a hard-edged band, JP fully transparent.
cw, ch = 48, 36
sheet = rng.integers(0, 256, size=(26 * ch, 26 * cw, 4), dtype=np.uint8)
sheet[..., 3] = np.where(rng.random((26 * ch, 26 * cw)) < 0.2, 0, sheet[..., 3])
sheet[::7, :, 3] = 255
jr, jc = ord("J") - 65, ord("P") - 65
sheet[jr * ch:(jr + 1) * ch, jc * cw:(jc + 1) * cw, 3] = 0
Image.fromarray(sheet, "RGBA").save(os.path.join(out, "flags_48x36.png"))
# A second good sheet, all US cells blue, to see a later load replace the first.
blue = np.zeros((26 * 4, 26 * 6, 4), dtype=np.uint8)
blue[..., 2] = 255
blue[..., 3] = 255
Image.fromarray(blue, "RGBA").save(os.path.join(out, "flags_blue.png"))
# Not multiples of 26: refused.
Image.fromarray(sheet[:395, :520], "RGBA").save(os.path.join(out, "flags_520x395.png"))
# No alpha channel: every cell holds a flag.
Image.fromarray(sheet[:52, :52, :3], "RGB").save(os.path.join(out, "flags_rgb.png"))
Image.fromarray(sheet[:26 * 2, :26 * 2], "RGBA").save(os.path.join(out, "flags.jpg.png"), "TGA")


def spans(n_out, step, n_src):
    res = []
    for i in range(n_out):
        a = int(np.float32(i) * step)
        b = int(np.float32(i + 1) * step)
        b = max(b, a + 1)
        a = min(a, n_src - 1)
        b = min(b, n_src)
        res.append((a, b))
    return res


def model(first, second, size):
    r, c = ord(first) - 65, ord(second) - 65
    cell = sheet[r * ch:(r + 1) * ch, c * cw:(c + 1) * cw].astype(np.float64)
    w = int(np.trunc(np.float32(size) * np.float32(cw) / np.float32(ch) + np.float32(0.5)))
    sx, sy = np.float32(cw) / np.float32(w), np.float32(ch) / np.float32(size)
    res = np.zeros((size, w, 4), dtype=np.uint8)
    for y, (y0, y1) in enumerate(spans(size, sy, ch)):
        for x, (x0, x1) in enumerate(spans(w, sx, cw)):
            px = cell[y0:y1, x0:x1].reshape(-1, 4)
            a = px[:, 3] / 255.0
            if a.sum() <= 0:
                continue
            rgb = (px[:, :3] * a[:, None]).sum(axis=0) / a.sum()
            alpha = 255.0 * a.sum() / len(a)
            res[y, x, :3] = np.clip(np.trunc(rgb + 0.5), 0, 255)
            res[y, x, 3] = np.clip(np.trunc(alpha + 0.5), 0, 255)
    return res


cases = []
for first, second, size in (("U", "S", 24), ("G", "B", 17), ("A", "A", 7), ("Z", "Z", 50)):
    img = model(first, second, size)
    name = f"model_{first}{second}_{size}.rgba"
    img.tofile(os.path.join(out, name))
    cases.append({"code": first + second, "size": size, "width": img.shape[1], "file": name})
with open(os.path.join(out, "cases.json"), "w") as f:
    json.dump(cases, f)
