#!/usr/bin/env python3
"""Builds the resident-pack tests' disc: an ISO 9660 volume (xorriso) with two files of equal
content, a file of whole sectors, a small one in a folder and one a plan overlays, wrapped by
disc_mkraw into raw Mode 2 sectors with a cue sheet.

Usage: make_resident_disc.py <disc_mkraw> <output folder>
"""
import os
import random
import subprocess
import sys

FILES = [("A.BIN", 5000), ("DIR/C.DAT", 100), ("WHOLE.BIN", 2048 * 3), ("MOD.BIN", 4000)]


def main():
    mkraw, out = sys.argv[1], sys.argv[2]
    tree = os.path.join(out, "tree")
    rng = random.Random(89)
    for rel, size in FILES + [("TWIN1.BIN", 3000)]:
        os.makedirs(os.path.dirname(os.path.join(tree, rel)), exist_ok=True)
        with open(os.path.join(tree, rel), "wb") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(size)))
    with open(os.path.join(tree, "TWIN1.BIN"), "rb") as f:
        twin = f.read()
    with open(os.path.join(tree, "TWIN2.BIN"), "wb") as f:
        f.write(twin)
    iso = os.path.join(out, "res.iso")
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", "RESIDENT", "-o", iso, tree],
                   check=True)
    subprocess.run([mkraw, iso, os.path.join(out, "res.bin")], check=True)
    with open(os.path.join(out, "res.cue"), "w") as f:
        f.write('FILE "res.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')


if __name__ == "__main__":
    main()
