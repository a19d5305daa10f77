#!/usr/bin/env python3
"""The save-state tests' Python side, with struct and zlib only:

  thumb FILE DISPLAY|off    a ".thumb" file (header "PSTH", 128, 96, then 0xAARRGGBB pixels)
                            against the display read-out DISPLAY (u32 width, u32 height, then
                            width x height pixels) sampled at (x * W // 128, y * H // 96) with
                            alpha forced to 0xFF, or against all opaque black for "off"
  whole FILE...             every file parses as one whole snapshot on the independent reader
                            (every section inside the file, every stream complete, nothing
                            after the last section); prints the distinct CRC-32s, one a line
  mash SEED RATE N          the first N mash pad words of the self-check's xorshift32 rule,
                            one hex word a line

Each prints what it found wrong and exits 1, or exits 0.
"""
import struct
import sys
import zlib

from snapshot_reader import Snapshot


def fail(msg):
    print(msg)
    sys.exit(1)


def cmd_thumb(path, display):
    data = open(path, "rb").read()
    if len(data) != 12 + 128 * 96 * 4:
        fail("thumbnail of %d bytes" % len(data))
    magic, w, h = struct.unpack_from("<3I", data, 0)
    if (magic, w, h) != (0x48545350, 128, 96):
        fail("header %08x %d %d" % (magic, w, h))
    px = struct.unpack_from("<%dI" % (128 * 96), data, 12)
    if display == "off":
        want = [0xFF000000] * (128 * 96)
    else:
        d = open(display, "rb").read()
        dw, dh = struct.unpack_from("<2I", d, 0)
        shown = struct.unpack_from("<%dI" % (dw * dh), d, 8)
        want = [shown[(y * dh // 96) * dw + x * dw // 128] | 0xFF000000 for y in range(96) for x in range(128)]
    bad = [i for i in range(128 * 96) if px[i] != want[i]]
    if bad:
        i = bad[0]
        fail("%d pixels differ; first (%d, %d): %08x, want %08x" % (len(bad), i % 128, i // 128, px[i], want[i]))


def cmd_whole(paths):
    crcs = set()
    for p in paths:
        data = open(p, "rb").read()
        try:
            snap = Snapshot(data)
        except Exception as e:  # noqa: BLE001 - any reader failure is the finding
            fail("%s: %s" % (p, e))
        if snap.end != len(data):
            fail("%s: %d bytes after the last section" % (p, len(data) - snap.end))
        for s in snap.sections:
            if s["flag"] == 1 and (not s["stream_whole"] or s["inflated"] != s["announced"]):
                fail("%s: section %d stream cut" % (p, s["id"]))
        crcs.add(zlib.crc32(data) & 0xFFFFFFFF)
    for c in sorted(crcs):
        print("%08x" % c)


def xorshift(x):
    x ^= (x << 13) & 0xFFFFFFFF
    x ^= x >> 17
    x ^= (x << 5) & 0xFFFFFFFF
    return x or 0xA5A5A5A5


def cmd_mash(seed, rate, n):
    table = [4, 6, 7, 5, 12, 13, 14, 15, 10, 11, 8, 9]
    state, word, hold = seed, 0xFFFF, 0
    for _ in range(n):
        if hold > 0:
            hold -= 1
        else:
            f = xorshift(state)
            h = xorshift(f)
            if f % 100 < rate:
                word = 0xFFFF
                x = h
                for _ in range(1 + h % 3):
                    x = xorshift(x)
                    word &= ~(1 << table[x % 12])
                u = xorshift(x)
                if u % 100 <= 7:
                    word &= ~(1 << 3)
                h = xorshift(u)
                hold = 1 + h % 3
            else:
                word = 0xFFFF
                hold = h % 3
            state = h
        print("%04x" % (word & 0xFFFF))


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "thumb":
        cmd_thumb(args[0], args[1])
    elif cmd == "whole":
        cmd_whole(args)
    elif cmd == "mash":
        cmd_mash(int(args[0]), int(args[1]), int(args[2]))
    else:
        fail("unknown command " + cmd)


if __name__ == "__main__":
    main()
