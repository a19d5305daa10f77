#!/usr/bin/env python3
# Decodes PNG files written by the host's PNG writer with Python's zlib (through the shared
# reader of tests/gpu/sw/png_check.py) and compares their pixels with raw RGB files.
# Usage: png_verify.py (FILE.png FILE.rgb WIDTH HEIGHT)...
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "gpu", "sw"))
from png_check import decode_png  # noqa: E402


def main():
    args = sys.argv[1:]
    failed = 0
    for i in range(0, len(args), 4):
        png, raw, w, h = args[i], args[i + 1], int(args[i + 2]), int(args[i + 3])
        dw, dh, rows = decode_png(png)
        want = open(raw, "rb").read()
        if (dw, dh) != (w, h) or b"".join(rows) != want:
            print(f"{png}: decoded {dw}x{dh} differs from {raw} ({w}x{h})")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
