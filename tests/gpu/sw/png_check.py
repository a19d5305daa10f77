#!/usr/bin/env python3
# Decodes a PNG written by the runtime (zlib and the five row filters, 8-bit RGB or RGBA) and
# compares it with the pixels the reference VRAM image says it must hold. Other tests import
# decode_png (tests/host: the PNG writer, the window icon).
# Usage: png_check.py FILE.png REF.vram vram
#        png_check.py FILE.png REF.vram display X Y W H DEPTH24
import struct
import sys
import zlib


def decode_png(path, channels=3):
    """(width, height, rows of bytes) of an 8-bit PNG with channels 3 (RGB) or 4 (RGBA)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == {3: 2, 4: 6}[channels], f"expected 8-bit, {channels} channels"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride, rows, prev = w * channels, [], bytearray(w * channels)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, rows


def widen(p):
    return bytes(((p >> s & 31) << 3) | ((p >> s & 31) >> 2) for s in (0, 5, 10))


def main():
    w, h, rows = decode_png(sys.argv[1])
    vram = struct.unpack("<524288H", open(sys.argv[2], "rb").read())
    if sys.argv[3] == "vram":
        expect = [b"".join(widen(vram[y * 1024 + x]) for x in range(1024)) for y in range(512)]
    else:
        x0, y0, dw, dh, d24 = (int(a) for a in sys.argv[4:9])
        raw = struct.pack("<524288H", *vram)
        expect = []
        for y in range(dh):
            row = (y0 + y) & 511
            if d24:
                line = raw[row * 2048:(row + 1) * 2048]
                b = (x0 * 2) & 0x7FE
                # A pixel whose three bytes run past the row's end shows black.
                expect.append(b"".join(line[b + 3 * i:b + 3 * i + 3] if b + 3 * i + 2 < 2048
                                       else b"\0\0\0" for i in range(dw)))
            else:
                expect.append(b"".join(widen(vram[row * 1024 + ((x0 + x) & 1023)]) for x in range(dw)))
    if (w, h) != (len(expect[0]) // 3, len(expect)):
        sys.exit("size %dx%d, expected %dx%d" % (w, h, len(expect[0]) // 3, len(expect)))
    for y in range(h):
        if rows[y] != expect[y]:
            x = next(i for i in range(len(rows[y])) if rows[y][i] != expect[y][i]) // 3
            sys.exit("pixel (%d, %d) differs" % (x, y))


if __name__ == "__main__":
    main()
