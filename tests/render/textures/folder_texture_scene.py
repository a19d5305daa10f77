#!/usr/bin/env python3
"""The folder-layout scene of tests/guest/folder_texture_draw.c, from Python's side:
    folder_texture_scene.py pack DIR           a pack: DIR/replacements holds a texupload image
                                               for the left half of texture A and a texpage image
                                               for its right half (Pillow, twice the texel size),
                                               named by python3-xxhash's XXH3-64 of the words
    folder_texture_scene.py picture OUT        the 320 x 240 window (RGB bytes) a numpy model of
                                               the two parts placed over sprite A gives
    folder_texture_scene.py dumps DIR [force]  checks DIR's dumps (pngcheck, Pillow): exactly the
                                               names and RGBA images the dump rules give for the
                                               two draws; "force" when DumpTextureForceAlphaChannel
                                               is on. Prints what differs and fails."""
import os
import struct
import sys

import numpy as np
import xxhash
from PIL import Image

from dump_check import read_dumps

SPRITE_X, SPRITE_Y, SIZE = 32, 32, 64
BACKGROUND = (0x10, 0x20, 0x40)


def a_words():
    return [(i * 0x1357 + (i >> 4) * 0x0F0F) & 0xFFFF for i in range(16 * 64)]


def a_clut():
    return [(0x0421 * (i + 1) + 0x1000 * (i & 3)) & 0x7FFF for i in range(16)]


def b_words():
    out = []
    for i in range(8 * 16):
        w = 0
        for t in range(4):
            w |= (3 + (i * 4 + t + i // 8) % 7) << (4 * t)
        out.append(w)
    return out


def b_clut():
    return [0 if i == 3 else 0x8000 if i == 4 else 0x801F if i == 5 else (0x0C63 * i) & 0x7FFF for i in range(16)]


def h(words):
    return xxhash.xxh3_64(struct.pack("<%dH" % len(words), *words)).intdigest()


def name(kind, semi, texture, palette, sw, sh, ox, oy, w, hh, pmin, pmax):
    return "%s-%sP4-%016X-%016X-%dx%d-%d-%d-%dx%d-P%d-%d" % (kind, "ST" if semi else "", texture, palette, sw, sh,
                                                            ox, oy, w, hh, pmin, pmax)


def part_images():
    y, x = np.mgrid[0:128, 0:64]
    left = np.stack([(x * 4) & 255, (y * 2) & 255, np.full_like(x, 0x40), np.full_like(x, 255)], -1)
    right = np.stack([np.full_like(x, 0xC0), (y * 2) & 255, (x * 4) & 255, np.full_like(x, 255)], -1)
    return left.astype(np.uint8), right.astype(np.uint8)


def pack(root):
    os.makedirs(os.path.join(root, "replacements"), exist_ok=True)
    words, palette = a_words(), h(a_clut())
    # The right half of the page: texels 32..63 of each of the 64 rows, VRAM columns 648..655.
    right_words = [words[row * 16 + col] for row in range(64) for col in range(8, 16)]
    names = [name("texupload", 0, h(words), palette, 16, 64, 0, 0, 32, 64, 0, 15),
             name("texpage", 0, h(right_words), palette, 64, 256, 32, 0, 32, 64, 0, 15)]
    for n, image in zip(names, part_images()):
        Image.fromarray(image, "RGBA").save(os.path.join(root, "replacements", n + ".png"))
        print(n)


def shown(c15):
    return ((c15 & 31) << 3, ((c15 >> 5) & 31) << 3, ((c15 >> 10) & 31) << 3)


def picture():
    bg = shown((BACKGROUND[0] >> 3) | (BACKGROUND[1] >> 3) << 5 | (BACKGROUND[2] >> 3) << 10)
    out = np.zeros((240, 320, 3), dtype=np.uint8)
    out[:, :] = bg
    left, right = part_images()
    for v in range(SIZE):
        for u in range(SIZE):
            image, at = (left, u) if u < 32 else (right, u - 32)
            out[SPRITE_Y + v, SPRITE_X + u] = image[2 * v + 1, 2 * at + 1, :3]
    return out


def expected_dump(words, clut, width, height, semi, force):
    """The name and RGBA of the dump of a whole 4-bit upload drawn with clut."""
    stride = width // 4
    indexes = [(words[v * stride + u // 4] >> (4 * (u % 4))) & 15 for v in range(height) for u in range(width)]
    pmin, pmax = min(indexes), max(indexes)
    semi = semi and not force
    rgba = bytearray()
    for i in indexes:
        c = clut[i]
        rgba += bytes(((((c >> s) & 31) * 255 + 15) // 31) for s in (0, 5, 10))
        rgba.append(255 if force else 0 if c == 0 else 143 if (c & 0x8000) and semi else 255)
    n = name("texupload", semi, h(words), h(clut[:pmax - pmin + 1]), stride, height, 0, 0, width, height, pmin, pmax)
    return n, bytes(rgba)


def check_dumps(folder, force):
    want = dict([expected_dump(a_words(), a_clut(), 64, 64, False, force),
                 expected_dump(b_words(), b_clut(), 32, 16, True, force)])
    got = {n: (w, hh, mode, rgba) for n, w, hh, mode, idat, rgba in read_dumps(folder)}
    bad = []
    for n in sorted(set(want) | set(got)):
        if n not in got:
            bad.append("missing " + n)
        elif n not in want:
            bad.append("unexpected " + n)
        elif got[n][2] != "RGBA" or got[n][3] != want[n]:
            bad.append("wrong image " + n)
    if bad:
        sys.exit("\n".join(bad))
    print("\n".join(sorted(got)))


def main():
    if sys.argv[1] == "pack":
        pack(sys.argv[2])
    elif sys.argv[1] == "picture":
        picture().tofile(sys.argv[2])
    elif sys.argv[1] == "dumps":
        check_dumps(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "force")
    else:
        raise SystemExit("unknown op")


if __name__ == "__main__":
    main()
