#!/usr/bin/env python3
"""Reference of the widened view angle and the widened cone test in double precision with
Python's math module. Reads lines "angle A M R" and "cone PX PY PZ FX FY FZ C M R" (R: the
program's result) and prints every line whose result differs; exits 1 when any does. A cone
case whose decision lies within rounding of its bound is not held against the program."""
import math
import sys


def widen(angle, margin):
    if margin < 1:
        return angle
    if angle == 0:
        return 0
    if not 1 <= angle <= 1023:
        return 1023
    t = math.tan(angle * 2 * math.pi / 4096) * (margin + 160) / 160
    a = math.atan(t) * 4096 / (2 * math.pi)
    a = math.floor(a + 0.5)  # half away from zero (a > 0)
    return min(max(a, 1), 1023)


def cone(px, py, pz, fx, fy, fz, c, margin):
    """(result, closeness): closeness is how near the deciding compare was to its bound."""
    if not 1 <= c <= 1023 or margin < 0:
        return 0, math.inf
    o = math.hypot(fx, fy)
    if o < 1:
        return 0, math.inf
    v = (px * fx + py * fy + pz * fz) / 4096
    if v <= 0:
        return 0, abs(v)
    cc = c / 1024
    k = math.sqrt((1 - cc * cc) / (cc * cc))
    q = ((px * fx + py * fy) * fz - pz * o * o) / (4096 * o)
    if abs(q) > v * k:
        return 0, abs(abs(q) - v * k)
    s = (px * fy - py * fx) / o
    bound = v * k * (margin + 160) / 160
    return (1 if abs(s) <= bound else 0), min(abs(abs(s) - bound), abs(abs(q) - v * k))


def main():
    bad = 0
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        args = [int(x) for x in f[1:-1]]
        got = int(f[-1])
        if f[0] == "angle":
            want = widen(*args)
            if want != got:
                print(line.strip(), "want", want)
                bad += 1
        else:
            want, near = cone(*args)
            if want != got and near > 1e-6:
                print(line.strip(), "want", want)
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
