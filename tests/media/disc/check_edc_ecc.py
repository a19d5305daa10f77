#!/usr/bin/env python3
"""Checks every sector of a raw data track on its own terms, independently of the C++
sector builder: sync pattern, BCD header for LBA + 150, mode byte, and by the kind of
track:
- form1 (the default): Mode 2 Form 1 throughout: duplicated subheader, the EDC (CRC with
  polynomial 0xD8018001 over subheader and user data, bit by bit) and both parity
  equations of every P column and Q diagonal in GF(2^8) / 0x11D, with the header counted
  as zero as the XA rule asks;
- mode2: Mode 2 sectors of either form, by each subheader's form bit; a Form 2 sector has
  the EDC over subheader and 2,324 data bytes, and no parity;
- mode1: Mode 1 throughout: the EDC over sync, header and user data, eight zero bytes, and
  the parity with the header counted as it stands.

Usage: check_edc_ecc.py <track.bin> [form1|mode2|mode1]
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


def check_sector(lba, s, kind):
    errors = []
    if s[0:12] != b"\x00" + b"\xff" * 10 + b"\x00":
        errors.append("sync")
    n = lba + 150
    if list(s[12:15]) != [bcd(n // 4500), bcd((n // 75) % 60), bcd(n % 75)]:
        errors.append("header time")
    if s[15] != (1 if kind == "mode1" else 2):
        errors.append("mode")
        return errors
    d = bytearray(s[12:])
    if kind == "mode1":
        if edc(s[0:2064]) != int.from_bytes(s[2064:2068], "little"):
            errors.append("EDC")
        if any(s[2068:2076]):
            errors.append("zero bytes")
    else:
        form2 = s[18] & 0x20
        if s[16:20] != s[20:24] or (form2 and kind == "form1"):
            errors.append("subheader")
        if form2:
            if edc(s[16:2348]) != int.from_bytes(s[2348:2352], "little"):
                errors.append("EDC")
            return errors
        if edc(s[16:2072]) != int.from_bytes(s[2072:2076], "little"):
            errors.append("EDC")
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
    kind = sys.argv[2] if len(sys.argv) > 2 else "form1"
    if kind not in ("form1", "mode2", "mode1"):
        print("unknown track kind " + kind)
        return 2
    if len(data) == 0 or len(data) % 2352:
        print("not a whole number of raw sectors")
        return 1
    bad = 0
    for lba in range(len(data) // 2352):
        errors = check_sector(lba, data[lba * 2352:(lba + 1) * 2352], kind)
        if errors:
            bad += 1
            if bad <= 5:
                print("sector %d: %s" % (lba, ", ".join(sorted(set(errors)))))
    print("%d sectors, %d bad" % (len(data) // 2352, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
