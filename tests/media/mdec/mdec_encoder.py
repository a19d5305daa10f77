#!/usr/bin/env python3
# An MDEC encoder of ours for the tests: images become macroblock streams the way a movie
# encoder would make them. Forward DCT (orthonormal, scaled to the decoder's matrix),
# quantisation with the given tables and quantiser scale, zig-zag order, run-length coding
# with an end marker (0xFE00) after each block, and 0xFE00 padding to whole DMA blocks.
import math

import numpy as np

from mdec_model import END_OF_BLOCK, ZIGZAG

# The orthonormal DCT-II matrix: A[k][n] = c(k) cos((2n + 1) k pi / 16).
A = np.array([[(math.sqrt(1 / 8) if k == 0 else 0.5) * math.cos((2 * n + 1) * k * math.pi / 16)
               for n in range(8)] for k in range(8)])

# The matrix uploaded with the set-scale command: A in 16.16 fixed point (row 0 is 0x5A82).
SCALE_TABLE = [int(round(v * 65536)) & 0xFFFF for v in A.reshape(-1)]

# Luminance table (zig-zag order): DC multiplier 2, then a JPEG-like ramp of our own.
QUANT_LUMA = [2] + [min(255, 10 + 2 * k + (k * k) // 40) for k in range(1, 64)]
QUANT_CHROMA = [2] + [min(255, 14 + 3 * k + (k * k) // 30) for k in range(1, 64)]


def clip10(v):
    return max(-512, min(511, v))


def encode_block(samples, quant, q):
    """samples: 8x8 values in [-128, 127] (float). The block's halfwords, end marker included.

    The decoder's two passes compute A^T X A / 16 from dequantised coefficients X, so the
    coefficients must be 16 F for the orthonormal DCT F = A x A^T. A DC value v gives about
    16 v Q[0]; an AC value v with multiplier m about 2 v m.
    """
    f = (A @ samples @ A.T).reshape(-1)
    coeffs = [0] * 64
    coeffs[0] = clip10(int(round(f[0] / quant[0])))
    for k in range(1, 64):
        m = quant[k] * q
        coeffs[k] = clip10(int(round(8 * f[ZIGZAG[k]] / m))) if m else 0
    out = [(q & 0x3F) << 10 | (coeffs[0] & 0x3FF)]
    run = 0
    for k in range(1, 64):
        if coeffs[k] == 0:
            run += 1
            continue
        out.append(run << 10 | (coeffs[k] & 0x3FF))
        run = 0
    out.append(END_OF_BLOCK)
    return out


def rgb_to_ycbcr(rgb):
    """BT.601 full range, centred on 0: Y, Cb and Cr in about [-128, 127]."""
    r, g, b = (rgb[..., i].astype(np.float64) for i in range(3))
    y = 0.299 * r + 0.587 * g + 0.114 * b - 128
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b
    return y, cb, cr


def macroblock_order(width, height, size):
    """Unit origins in stream order: columns of units from left to right, each top to bottom."""
    return [(x, y) for x in range(0, width, size) for y in range(0, height, size)]


def encode_color(rgb, q):
    """An RGB image (H x W x 3, both multiples of 16) to the halfwords of its macroblocks."""
    y, cb, cr = rgb_to_ycbcr(rgb)
    h, w = y.shape
    sub = lambda c: c.reshape(h // 2, 2, w // 2, 2).mean(axis=(1, 3))  # noqa: E731
    cb, cr = sub(cb), sub(cr)
    out = []
    for x, yy in macroblock_order(w, h, 16):
        cx, cy = x // 2, yy // 2
        out += encode_block(cr[cy:cy + 8, cx:cx + 8], QUANT_CHROMA, q)
        out += encode_block(cb[cy:cy + 8, cx:cx + 8], QUANT_CHROMA, q)
        for dy, dx in ((0, 0), (0, 8), (8, 0), (8, 8)):
            out += encode_block(y[yy + dy:yy + dy + 8, x + dx:x + dx + 8], QUANT_LUMA, q)
    return out


def encode_mono(gray, q):
    """A grey image (H x W, both multiples of 8, values 0-255) to the halfwords of its blocks."""
    h, w = gray.shape
    samples = gray.astype(np.float64) - 128
    out = []
    for x, y in macroblock_order(w, h, 8):
        out += encode_block(samples[y:y + 8, x:x + 8], QUANT_LUMA, q)
    return out


def pad_words(halfwords, block_words=32):
    """Pads with end markers to whole words, then to whole DMA blocks of block_words."""
    out = list(halfwords)
    while len(out) % (2 * block_words):
        out.append(END_OF_BLOCK)
    return out
