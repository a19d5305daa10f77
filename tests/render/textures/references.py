#!/usr/bin/env python3
"""Reference hashes for the texture-replacement tests, from python3-xxhash and zlib.
    references.py VRAM_FILE REQUESTS_FILE
VRAM_FILE holds 16-bit words, little-endian (a whole 1024 x 512 VRAM image for "rect" and
"clut"). Each request line gives one answer line, in hexadecimal:
    rect X Y W H      XXH3-64 of rows Y..Y+H-1, each the W words from column X
    words AT COUNT    XXH3-64 of COUNT words from word AT
    crc AT COUNT      zlib CRC-32 of COUNT words from word AT
    clut X Y DEPTH    zlib CRC-32 of 16 (depth 0) or 256 (depth 1) words of row Y mod 512 from
                      column X on, wrapping at column 1024
    fnv KEY...        FNV-1a 32 (basis 0x811C9DC5, prime 16777619) over the 64-bit keys in
                      ascending order, 8 bytes each least significant first; 0 becomes 1"""
import struct
import sys
import zlib

import xxhash


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = []
    with open(sys.argv[2]) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            op, args = parts[0], parts[1:]
            if op == "rect":
                x, y, w, h = map(int, args)
                b = b"".join(data[(row * 1024 + x) * 2:(row * 1024 + x + w) * 2] for row in range(y, y + h))
                out.append(f"{xxhash.xxh3_64(b).intdigest():016x}")
            elif op == "words":
                at, count = map(int, args)
                out.append(f"{xxhash.xxh3_64(data[at * 2:(at + count) * 2]).intdigest():016x}")
            elif op == "crc":
                at, count = map(int, args)
                out.append(f"{zlib.crc32(data[at * 2:(at + count) * 2]):08x}")
            elif op == "clut":
                x, y, depth = map(int, args)
                row = y % 512
                n = 16 if depth == 0 else 256
                b = b"".join(data[(row * 1024 + (x + i) % 1024) * 2:(row * 1024 + (x + i) % 1024) * 2 + 2]
                             for i in range(n))
                out.append(f"{zlib.crc32(b):08x}")
            elif op == "fnv":
                h = 0x811C9DC5
                for key in sorted(int(k, 16) for k in args):
                    for byte in struct.pack("<Q", key):
                        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
                out.append(f"{h or 1:08x}")
            else:
                sys.exit(f"unknown request {op}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
