#!/usr/bin/env python3
"""Reads texture dumps back with outside tools: pngcheck must accept every file, Pillow
decodes it, struct walks its chunks.
    dump_check.py FOLDER
prints one line per .png file (sorted by name): NAME WIDTH HEIGHT MODE IDAT_LENGTH RGBA_HEX,
and fails when pngcheck refuses a file or a file other than a .png is there."""
import os
import struct
import subprocess
import sys

from PIL import Image


def idat_length(path):
    with open(path, "rb") as f:
        data = f.read()
    at, total = 8, 0
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        if data[at + 4:at + 8] == b"IDAT":
            total += length
        at += 12 + length
    return total


def read_dumps(folder):
    """(stem, width, height, mode, IDAT length, RGBA bytes) of every .png file, by name."""
    out = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not name.endswith(".png"):
            sys.exit("not a dump: " + name)
        check = subprocess.run(["pngcheck", "-q", path], capture_output=True, text=True)
        if check.returncode != 0:
            sys.exit("pngcheck refused " + name + ": " + check.stdout + check.stderr)
        with Image.open(path) as image:
            image.load()
            out.append((name[:-4], image.width, image.height, image.mode, idat_length(path), image.tobytes()))
    return out


def main():
    for name, width, height, mode, idat, rgba in read_dumps(sys.argv[1]):
        print(name, width, height, mode, idat, rgba.hex())


if __name__ == "__main__":
    main()
