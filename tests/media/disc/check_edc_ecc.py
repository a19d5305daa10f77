#!/usr/bin/env python3
"""Checks every sector of a raw Mode 2 Form 1 track on its own terms, independently of
the C++ sector builder: sync pattern, BCD header for LBA + 150, mode byte, duplicated
subheader, the EDC (CRC with polynomial 0xD8018001 over subheader and user data, bit by
bit) and both parity equations of every P column and Q diagonal in GF(2^8) / 0x11D,
with the header counted as zero as the XA rule asks.

Usage: check_edc_ecc.py <track.bin>
"""
import sys

POLY = 0x11D
EXP = [0] * 512
LOG = [0] * 256
x = 1
for i in range(255):
    EXP[i] = x
    LOG[x] = i
    x <<= 1
    if x & 0x100:
        x ^= POLY
for i in range(255, 512):
    EXP[i] = EXP[i - 255]


def gmul(a, b):
    if a == 0 or b == 0:
        return 0
    return EXP[LOG[a] + LOG[b]]


def alpha_pow(n):
    return EXP[n % 255]


def edc(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0xD8018001 if crc & 1 else 0)
    return crc


def bcd(v):
    return (v // 10) * 16 + v % 10


def check_sector(lba, s):
    errors = []
    if s[0:12] != b"\x00" + b"\xff" * 10 + b"\x00":
        errors.append("sync")
    n = lba + 150
    if list(s[12:15]) != [bcd(n // 4500), bcd((n // 75) % 60), bcd(n % 75)]:
        errors.append("header time")
    if s[15] != 2:
        errors.append("mode")
    if s[16:20] != s[20:24] or s[18] & 0x20:
        errors.append("subheader")
    if edc(s[16:2072]) != int.from_bytes(s[2072:2076], "little"):
        errors.append("EDC")
    d = bytearray(s[12:])
    d[0:4] = b"\0\0\0\0"

    def sym(plane, word):
        return d[2 * word + plane]

    for plane in (0, 1):
        for c in range(43):
            a = b = 0
            for r in range(24):
                v = sym(plane, 43 * r + c)
                a ^= v
                b ^= gmul(alpha_pow(25 - r), v)
            p0, p1 = sym(plane, 1032 + c), sym(plane, 1075 + c)
            if a ^ p0 ^ p1 or b ^ gmul(2, p0) ^ p1:
                errors.append("P parity")
                break
        for dg in range(26):
            a = b = 0
            for m in range(43):
                v = sym(plane, (44 * m + 43 * dg) % 1118)
                a ^= v
                b ^= gmul(alpha_pow(44 - m), v)
            q0, q1 = sym(plane, 1118 + dg), sym(plane, 1144 + dg)
            if a ^ q0 ^ q1 or b ^ gmul(2, q0) ^ q1:
                errors.append("Q parity")
                break
    return errors


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) == 0 or len(data) % 2352:
        print("not a whole number of raw sectors")
        return 1
    bad = 0
    for lba in range(len(data) // 2352):
        errors = check_sector(lba, data[lba * 2352:(lba + 1) * 2352])
        if errors:
            bad += 1
            if bad <= 5:
                print("sector %d: %s" % (lba, ", ".join(sorted(set(errors)))))
    print("%d sectors, %d bad" % (len(data) // 2352, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
