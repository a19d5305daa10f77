#!/usr/bin/env python3
"""The texture-replacement scene of tests/guest/hd_texture_draw.c, from Python's side:
    hd_texture_scene.py pack DIR          the Hashes.ini pack: one PNG (Pillow, 128 x 128 RGBA)
                                          named by zlib.crc32 of the upload's words and of the
                                          palette's, each word low byte first
    hd_texture_scene.py picture KIND OUT  the 320 x 240 window (RGB bytes, rows top first) a
                                          numpy model of the placement gives: KIND "game" shows
                                          the palette colours of the texels, "replaced" the
                                          image, sampled at each texel's centre"""
import os
import struct
import sys
import zlib

import numpy as np
from PIL import Image

SPRITE_X, SPRITE_Y, SIZE = 32, 32, 64
BACKGROUND = (0x10, 0x20, 0x40)  # the fill's 24-bit colour, red first


def texel_words():
    return [(i * 0x1357 + (i >> 4) * 0x0F0F) & 0xFFFF for i in range(16 * 64)]


def clut_words():
    return [(0x0421 * (i + 1) + 0x1000 * (i & 3)) & 0x7FFF for i in range(16)]


def crc(words):
    return zlib.crc32(struct.pack("<%dH" % len(words), *words))


def image():
    y, x = np.mgrid[0:128, 0:128]
    rgba = np.stack([(x * 2) & 255, (y * 2) & 255, ((x ^ y) * 3) & 255, np.full_like(x, 255)], -1)
    return rgba.astype(np.uint8)


def shown(c15):
    """A 15-bit colour as the window shows it: each 5-bit channel times 8."""
    return ((c15 & 31) << 3, ((c15 >> 5) & 31) << 3, ((c15 >> 10) & 31) << 3)


def picture(kind):
    bg = shown((BACKGROUND[0] >> 3) | (BACKGROUND[1] >> 3) << 5 | (BACKGROUND[2] >> 3) << 10)
    out = np.zeros((240, 320, 3), dtype=np.uint8)
    out[:, :] = bg
    words, clut, img = texel_words(), clut_words(), image()
    for v in range(SIZE):
        for u in range(SIZE):
            if kind == "game":
                index = (words[v * 16 + (u >> 2)] >> ((u & 3) * 4)) & 15
                colour = shown(clut[index])
            else:
                # The image spans the upload's 64 x 64 texels from (0, 0): the texel's centre
                # lands on pixel 2u + 1 of 128.
                colour = tuple(img[2 * v + 1, 2 * u + 1, :3])
            out[SPRITE_Y + v, SPRITE_X + u] = colour
    return out


def main():
    if sys.argv[1] == "pack":
        os.makedirs(sys.argv[2], exist_ok=True)
        name = "%08X-%08X.png" % (crc(texel_words()), crc(clut_words()))
        Image.fromarray(image(), "RGBA").save(os.path.join(sys.argv[2], name))
        print(name)
    elif sys.argv[1] == "picture":
        picture(sys.argv[2]).tofile(sys.argv[3])
    else:
        raise SystemExit("unknown op")


if __name__ == "__main__":
    main()
