#!/usr/bin/env python3
"""A numpy model of composing replacement parts over a draw's own texels, written from the
rules (not from the C++):
    compose_model.py JOB OUT
JOB is a text file:
    vram FILE                     1024 x 512 words, little-endian
    query PX PY DEPTH U0 U1 V0 V1 CX CY
    linear 0|1
    size OUT_W OUT_H              the composition's size
    part OU OV W H CU CV CW CH MARK IW IH FILE    one decoded part (RGBA file), in order
OUT receives OUT_W x OUT_H x 4 bytes."""
import math
import sys

import numpy as np


def expand(c5):
    return (c5 * 255 + 15) // 31


def main():
    lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
    parts = []
    for l in lines:
        if l[0] == "vram":
            vram = np.fromfile(l[1], dtype="<u2").reshape(512, 1024).astype(np.int64)
        elif l[0] == "query":
            px, py, depth, u0, u1, v0, v1, cx, cy = map(int, l[1:])
        elif l[0] == "linear":
            linear = int(l[1])
        elif l[0] == "size":
            ow, oh = int(l[1]), int(l[2])
        elif l[0] == "part":
            vals = list(map(int, l[1:12]))
            img = np.fromfile(l[12], dtype=np.uint8).reshape(vals[10], vals[9], 4).astype(np.int64)
            parts.append((vals, img))
    shift = {0: 2, 1: 1, 2: 0}[depth]
    n = {0: 16, 1: 256, 2: 0}[depth]
    pal = np.array([vram[cy % 512, (cx + i) % 1024] for i in range(n)], dtype=np.int64)
    W, H = u1 - u0 + 1, v1 - v0 + 1
    out = np.zeros((oh, ow, 4), dtype=np.int64)

    xs = np.arange(ow)
    ys = np.arange(oh)
    us = u0 + ((2 * xs + 1) * W) // (2 * ow)
    vs = v0 + ((2 * ys + 1) * H) // (2 * oh)
    U, V = np.meshgrid(us, vs)
    word = vram[py + V, px + (U >> shift)]
    if depth == 0:
        word = pal[(word >> ((U & 3) * 4)) & 15]
    elif depth == 1:
        word = pal[(word >> ((U & 1) * 8)) & 255]
    out[..., 0] = expand(word & 31)
    out[..., 1] = expand((word >> 5) & 31)
    out[..., 2] = expand((word >> 10) & 31)
    out[..., 3] = np.where(word == 0, 0, np.where(word & 0x8000, 128, 255))

    def cls(t, marked):
        # 0 transparent, 1 half, 2 opaque
        if not marked:
            return 2 if t[3] >= 128 else 0
        if t[0] == 0 and t[1] == 0 and t[2] == 0 and t[3] == 0:
            return 0
        if t[3] < 243:
            return 1
        return 2 if (t[0] or t[1] or t[2]) else 0

    for (ou, ov, w, h, cu, cv, cw, ch, mark, iw, ih), img in parts:
        def clamp(v, hi):
            return max(0, min(v, hi))
        x0 = clamp(math.floor((cu - u0) * ow / W), ow)
        x1 = clamp(math.ceil((cu - u0 + cw) * ow / W), ow)
        y0 = clamp(math.floor((cv - v0) * oh / H), oh)
        y1 = clamp(math.ceil((cv - v0 + ch) * oh / H), oh)

        def tex(c, r):
            return img[min(max(r, 0), ih - 1), min(max(c, 0), iw - 1)]
        for y in range(y0, y1):
            sv = v0 + (y + 0.5) * H / oh
            if not (cv <= sv < cv + ch):
                continue
            fy = ih * (sv - ov) / h
            for x in range(x0, x1):
                su = u0 + (x + 0.5) * W / ow
                if not (cu <= su < cu + cw):
                    continue
                fx = iw * (su - ou) / w
                near = tex(math.floor(fx), math.floor(fy))
                k = cls(near, mark)
                if k == 0:
                    out[y, x] = 0
                    continue
                out[y, x, 3] = 128 if k == 1 else 255
                if not linear:
                    out[y, x, :3] = near[:3]
                    continue
                bx, by = math.floor(fx - 0.5), math.floor(fy - 0.5)
                ax, ay = fx - 0.5 - bx, fy - 0.5 - by
                acc = np.zeros(3)
                total = 0.0
                for j in (0, 1):
                    for i in (0, 1):
                        t = tex(bx + i, by + j)
                        same = cls(t, mark) == k if mark else t[3] >= 128
                        if not same:
                            continue
                        wgt = (ax if i else 1 - ax) * (ay if j else 1 - ay)
                        acc += wgt * t[:3]
                        total += wgt
                if total > 0:
                    out[y, x, :3] = np.clip(np.floor(acc / total + 0.5), 0, 255)
                else:
                    out[y, x, :3] = near[:3]
    out.astype(np.uint8).tofile(sys.argv[2])


if __name__ == "__main__":
    main()
