#!/usr/bin/env python3
# Compares a window's _NET_WM_ICON, as xprop printed it ("_NET_WM_ICON=W, H, ARGB, ..."),
# with the pixels of the PNG icon decoded by Python's zlib (tests/gpu/sw/png_check.py's reader).
# Usage: icon_check.py ICON.png XPROP.txt
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "gpu", "sw"))
from png_check import decode_png  # noqa: E402


def main():
    w, h, rows = decode_png(sys.argv[1], channels=4)
    want = [w, h]
    for row in rows:
        for x in range(w):
            r, g, b, a = row[4 * x:4 * x + 4]
            want.append(a << 24 | r << 16 | g << 8 | b)
    text = open(sys.argv[2]).read().strip()
    if "=" not in text:
        print(f"no icon on the window: {text}")
        return 1
    got = [int(v) for v in text.split("=", 1)[1].split(",")]
    if got[:2] != want[:2]:
        print(f"icon of {got[0]}x{got[1]}, the file is {w}x{h}")
        return 1
    for i, (g, e) in enumerate(zip(got[2:], want[2:])):
        if g != e:
            print(f"pixel ({i % w}, {i // w}) is {g:08X}, the file holds {e:08X}")
            return 1
    if len(got) != len(want):
        print(f"{len(got) - 2} pixels, the file has {w * h}")
        return 1
    print(f"{w}x{h} icon matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
