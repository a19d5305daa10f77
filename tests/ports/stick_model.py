#!/usr/bin/env python3
"""The radial stick conversion written from its rule, for comparison with the runtime's: for
each line "x y deadzone anti" of the file named first, prints "X Y" (the two output bytes).
The anti-deadzone is clamped to 0..32767; a deadzone of 32767 or more centres; otherwise the
radius is remapped from (deadzone, 32767] onto (anti, 32767] with the direction kept, rounded
half away from zero, clamped to 16 bits, and a byte is (value + 32768) >> 8.
"""
import math
import sys


def to_s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def round_half_away(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def convert(x, y, dz, anti):
    anti = min(max(anti, 0), 32767)
    if dz >= 32767:
        return 0x80, 0x80
    x, y = float(to_s16(x)), float(to_s16(y))
    m = math.sqrt(x * x + y * y)
    d = float(max(dz, 0))
    if m <= d or m == 0:
        return 0x80, 0x80
    t = min(max((min(m, 32767.0) - d) / (32767.0 - d), 0.0), 1.0)
    scale = ((32767.0 - anti) * t + anti) / m
    out = []
    for v in (x, y):
        r = min(max(round_half_away(v * scale), -32768), 32767)
        out.append((r + 32768) >> 8)
    return tuple(out)


with open(sys.argv[1]) as cases:
    lines = cases.read().splitlines()
for line in lines:
    if line.strip():
        print("%d %d" % convert(*map(int, line.split())))
