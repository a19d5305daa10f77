#!/usr/bin/env python3
"""Builds the localisation tests' disc: the game's 138 data file paths holding synthetic
files (ARC containers made by velk_arc.py for the archive rows, plain bytes for the others),
an ISO 9660 volume by xorriso wrapped by disc_mkraw into raw Mode 2 sectors with a cue sheet,
and refs.json with each file's size, first word and SHA-256 (of its bytes, and of its whole
sectors as the disc holds them).

Usage: make_velk_disc.py <disc_mkraw> <output folder>
"""
import hashlib
import json
import os
import random
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_arc  # noqa: E402


def paths():
    p = ["TOLVAN"]
    for c in range(9):
        p += ["COL0%d_%s" % (c, s) for s in ("0X", "0Z", "1X", "1Z")]
    p += ["COL09_0X", "COL09_0Z", "COL0A_0X", "COL0A_0Z"]
    for c in "BC":
        p += ["COL0%s_%s" % (c, s) for s in ("0X", "0Z", "1X", "1Z")]
    p += ["COL0D_0X", "COL0D_0Z", "COL0E_U0", "COL0E_U1", "COL0F_U0", "COL0F_U1"]
    p += ["COLD_1U%d" % i for i in range(1, 9)]
    p += ["FONT8X8", "LOAD_U", "MOJIPAT"] + ["ONPARE%d" % i for i in range(1, 9)]
    p += ["PL00SEP", "PL00_U", "PL01SEP", "PL01_U", "PL02_U", "PLDEMO"] + ["PLDEMO0%d" % i for i in range(4)]
    for s in range(9):
        p += ["ST0%d_00" % s, "ST0%d_01" % s]
    p += ["ST09_00", "ST0A_00", "ST0B_00", "ST0B_01", "ST0B_0X", "ST0B_0Z", "ST0C_00", "ST0C_01", "ST0C_U1",
          "ST0D_0X", "ST0D_0Z", "ST0E_U0", "ST0E_U1", "ST0F_U1", "ST0F_UX", "ST0F_UZ"]
    p += ["ST%d_1_1" % i for i in range(9)] + ["STA_0_1", "STB_1_1", "STC_1_1"]
    p += ["STD_1_%dU" % i for i in range(1, 9)]
    assert len(p) == 138
    return ["ARC/%s.ARC" % x for x in p]


NON_ARCHIVE = {65, 74, 76, 79, 80, 81, 82, 83}
# Larger files for the loads the tests time and serve whole.
BIG = {64: [(0x10001, 3 * 2048 + 5), (0x15, 700), (3, 2048)], 75: [(0x15, 1 << 20), (2, 1 << 20), (3, 1 << 20), (4, (1 << 20) - 4096)]}


def main():
    mkraw, out = sys.argv[1], sys.argv[2]
    tree = os.path.join(out, "tree")
    os.makedirs(os.path.join(tree, "ARC"), exist_ok=True)
    rng = random.Random(131)
    refs = []
    for i, path in enumerate(paths()):
        if i in NON_ARCHIVE:
            data = rng.randbytes(100 + 997 * (i % 5))
        else:
            layout = BIG.get(i) or [(0x15, 1 + rng.randrange(3000)), (0x100 + i, 1 + rng.randrange(2048))]
            data = velk_arc.pack([(mid, rng.randbytes(n)) for mid, n in layout])
        with open(os.path.join(tree, path), "wb") as f:
            f.write(data)
        refs.append({"path": path, "size": len(data), "first_word": struct.unpack_from("<I", data, 0)[0],
                     "sha256": hashlib.sha256(data).hexdigest(),
                     "sectors_sha256": hashlib.sha256(data + bytes(-len(data) % 2048)).hexdigest()})
    iso = os.path.join(out, "velk.iso")
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", "VELK", "-o", iso, tree],
                   check=True)
    subprocess.run([mkraw, iso, os.path.join(out, "velk.bin")], check=True)
    with open(os.path.join(out, "velk.cue"), "w") as f:
        f.write('FILE "velk.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
    with open(os.path.join(out, "refs.json"), "w") as f:
        json.dump(refs, f, indent=1)


if __name__ == "__main__":
    main()
