#!/usr/bin/env python3
"""Decodes an 8-bit RGB PNG of filter-0 rows with Python's zlib and struct, checking each
chunk's CRC: writes the raw rows (top to bottom) to OUT and prints WxH.
usage: png_rows.py FILE.png OUT.raw"""
import struct
import sys
import zlib


def main():
    data = open(sys.argv[1], "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, size = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, "CRC of %s" % kind
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0), "8-bit RGB, no interlace"
            size = (w, h)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h = size
    raw = zlib.decompress(idat)
    stride = w * 3 + 1
    assert len(raw) == stride * h, "row data size"
    rows = bytearray()
    for y in range(h):
        assert raw[y * stride] == 0, "filter byte 0"
        rows += raw[y * stride + 1:(y + 1) * stride]
    open(sys.argv[2], "wb").write(rows)
    print("%dx%d" % (w, h))


if __name__ == "__main__":
    main()
