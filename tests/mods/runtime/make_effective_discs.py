#!/usr/bin/env python3
"""Builds the images of the effective-disc tests: an ISO 9660 volume (xorriso) with nested
folders (one of them two sectors of records), wrapped by disc_mkraw into raw Mode 2 Form 1 sectors whose last eight are Form 2
(a cue sheet beside it), into Mode 1 sectors, and into a CHD (chdman); and a second volume
to derive by delta. refs.json gives the sector count.

Usage: make_effective_discs.py <disc_mkraw> <output folder>
"""
import json
import os
import random
import sys

from make_donors import run, volume, write


def cue(path, image, mode):
    with open(path, "w") as f:
        f.write('FILE "%s" BINARY\n  TRACK 01 %s\n    INDEX 01 00:00:00\n' % (image, mode))


def main():
    mkraw, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(85)
    files = [("A.TXT", 5000), ("DIR/B.BIN", 3000), ("DIR/SUB/C.DAT", 100), ("PAD.BIN", 2048 * 24)]
    # A folder whose records fill more than one sector.
    files += [("MANY/F%02d.BIN" % i, 10 + i) for i in range(60)]
    files.append(("Q/IN.BIN", 33))  # a one-letter folder name, like the records of "." and ".."
    iso = volume(out, "eff", files, rng)
    sectors = os.path.getsize(iso) // 2048
    xa = os.path.join(out, "xa.raw")
    record = b"".join(bytes([1, 0, 0x24, 0]) + bytes(rng.getrandbits(8) for _ in range(2324)) for _ in range(8))
    write(xa, record)
    run([mkraw, iso, os.path.join(out, "eff.bin"), "--form2", str(sectors - 8), xa])
    cue(os.path.join(out, "eff.cue"), "eff.bin", "MODE2/2352")
    run([mkraw, "--mode1", iso, os.path.join(out, "eff_mode1.bin")])
    cue(os.path.join(out, "eff_mode1.cue"), "eff_mode1.bin", "MODE1/2352")
    run(["chdman", "createcd", "-f", "-i", os.path.join(out, "eff.cue"), "-o", os.path.join(out, "eff.chd")])
    volume(out, "eff_target", files[:2] + [("NEW.BIN", 7000)], rng)
    with open(os.path.join(out, "refs.json"), "w") as f:
        json.dump({"sectors": sectors, "form2_first": sectors - 8}, f)


if __name__ == "__main__":
    main()
