#!/usr/bin/env python3
"""Fan movie pack packer, written from the layout alone: "VELKFMV1", count, sector size, ten
16-byte directory entries {index, sectors, u64 offset} in a 2336-byte header sector, then the
movies' 2336-byte Mode 2 bodies (each subheader stored twice).

Usage: velk_fmv.py OUT S1,...,S10 [--extra N] [--gap] [--count C] [--sector-size B] [--sparse]
--sparse writes only each movie's first sector (the rest is a hole of zeros)."""
import argparse
import struct

BODY = 2336


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("sectors")
    ap.add_argument("--extra", type=int, default=0)
    ap.add_argument("--gap", action="store_true")
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("--sector-size", type=int, default=BODY)
    ap.add_argument("--sparse", action="store_true")
    a = ap.parse_args()
    sectors = [int(x) for x in a.sectors.split(",")]
    header = bytearray(b"VELKFMV1" + struct.pack("<II", a.count, a.sector_size))
    offsets, at = [], BODY
    for i, n in enumerate(sectors):
        if a.gap and i == 1:
            at += BODY
        offsets.append(at)
        header += struct.pack("<IIQ", i + 1, n, at)
        at += n * BODY
    header += bytes(BODY - len(header))
    with open(a.out, "wb") as f:
        f.write(header)
        for i, n in enumerate(sectors):
            f.seek(offsets[i])
            count = 1 if a.sparse else n
            for k in range(count):
                sub = struct.pack("<I", 0x00480100 | (i + 1) << 24 | (k & 0xFF) << 16)
                f.write(sub + sub + bytes([(i * 31 + k) & 0xFF]) * (BODY - 8))
        f.truncate(at + a.extra)
        if a.extra:
            f.seek(at)
            f.write(b"\x01" * a.extra)


if __name__ == "__main__":
    main()
