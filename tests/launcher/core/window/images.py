#!/usr/bin/env python3
"""Writes the launcher's texture fixtures with Pillow and, beside each, Pillow's own decoding
of the file as raw RGBA (NAME.rgba): a PNG with alpha, a 24-bit TGA, a run-length 24-bit TGA
and a 32-bit TGA, each 7 x 5 with distinct pixels.

Usage: images.py FOLDER"""
import os
import sys

from PIL import Image


def picture(mode):
    img = Image.new(mode, (7, 5))
    px = img.load()
    for y in range(5):
        for x in range(7):
            c = (x * 37 + 11, y * 51 + 3, (x * y * 29) % 256, 40 + x * 30)
            px[x, y] = c[:len(mode)]
    return img


def main():
    out = sys.argv[1]
    files = [
        ("rgba.png", picture("RGBA"), {}),
        ("rgb24.tga", picture("RGB"), {}),
        ("rgb24_rle.tga", picture("RGB"), {"compression": "tga_rle"}),
        ("rgba32.tga", picture("RGBA"), {}),
    ]
    for name, img, opts in files:
        path = os.path.join(out, name)
        img.save(path, **opts)
        with Image.open(path) as back:
            with open(path + ".rgba", "wb") as f:
                f.write(back.convert("RGBA").tobytes())


main()
