#!/usr/bin/env python3
"""The HDT1 tracking state read and made by Python's struct, independently of the pack.
    hdt1.py read FILE          prints the state ("next", then "upload ID CRC W H" and its
                               "frag X Y W H SX SY" lines, then "end"); exit 1 on a state that
                               breaks the layout (magic, version, reserved word, sizes, end)
    hdt1.py craft KIND IN OUT  writes a variant of the valid state IN that the pack must refuse
                               (or, for the kinds ending in _ok, accept)"""
import struct
import sys

HEADER = struct.Struct("<4sIQII")
UPLOAD = struct.Struct("<QIHHI")
FRAG = struct.Struct("<6H")


def parse(data):
    magic, version, next_id, count, reserved = HEADER.unpack_from(data, 0)
    if magic != b"HDT1" or version != 1 or reserved != 0:
        raise ValueError("header")
    at = HEADER.size
    uploads = []
    for _ in range(count):
        uid, crc, w, h, n = UPLOAD.unpack_from(data, at)
        at += UPLOAD.size
        frags = [FRAG.unpack_from(data, at + FRAG.size * i) for i in range(n)]
        at += FRAG.size * n
        uploads.append((uid, crc, w, h, frags))
    if at != len(data):
        raise ValueError("length")
    return next_id, uploads


def build(next_id, uploads, reserved=0, version=1, magic=b"HDT1"):
    out = bytearray(HEADER.pack(magic, version, next_id, len(uploads), reserved))
    for uid, crc, w, h, frags in uploads:
        out += UPLOAD.pack(uid, crc, w, h, len(frags))
        for f in frags:
            out += FRAG.pack(*f)
    return bytes(out)


def craft(kind, data):
    next_id, uploads = parse(data)
    first = uploads[0]
    uid, crc, w, h, frags = first
    if kind == "extra_byte":
        return data + b"\0"
    if kind == "short_byte":
        return data[:-1]
    if kind == "reserved":
        return build(next_id, uploads, reserved=1)
    if kind == "version":
        return build(next_id, uploads, version=2)
    if kind == "magic":
        return build(next_id, uploads, magic=b"HDT2")
    if kind == "zero_next":
        return build(0, uploads)
    if kind == "id_is_next":
        return build(next_id, uploads[:-1] + [(next_id,) + uploads[-1][1:]])
    if kind == "zero_id":
        return build(next_id, [(0,) + first[1:]] + uploads[1:])
    if kind == "repeated_id":
        return build(next_id, uploads + [(uid, crc, w, h, frags)])
    if kind == "overlap":
        # A second fragment sharing one pixel with the first.
        f = frags[0]
        return build(next_id, [(uid, crc, w, h, frags + [(f[0] + f[2] - 1, f[1] + f[3] - 1, 1, 1, 0, 0)])] + uploads[1:])
    if kind == "no_fragments":
        return build(next_id, [(uid, crc, w, h, [])] + uploads[1:])
    if kind == "width_0":
        return build(next_id, [(uid, crc, 0, h, frags)] + uploads[1:])
    if kind == "height_513":
        return build(next_id, [(uid, crc, w, 513, frags)] + uploads[1:])
    if kind == "past_the_edge":
        return build(next_id, [(uid, crc, w, h, [(1020, 0, 5, 1, 0, 0)])] + uploads[1:])
    if kind == "source_outside":
        return build(next_id, [(uid, crc, w, h, [(0, 0, 1, 1, w, 0)])] + uploads[1:])
    if kind == "source_overhang":
        return build(next_id, [(uid, crc, w, h, [(0, 0, 2, 1, w - 1, 0)])] + uploads[1:])
    if kind == "empty_fragment":
        return build(next_id, [(uid, crc, w, h, [(0, 0, 0, 1, 0, 0)])] + uploads[1:])
    # 8,193 single-pixel uploads, and 8,192 that are fine.
    if kind in ("uploads_8193", "uploads_8192_ok"):
        n = 8193 if kind == "uploads_8193" else 8192
        many = [(i + 1, i, 1, 1, [(i % 1024, i // 1024, 1, 1, 0, 0)]) for i in range(n)]
        return build(n + 1, many)
    # Overlapping fragments of two different uploads are no fault of the state.
    if kind == "two_uploads_share_ok":
        return build(3, [(1, 5, 4, 4, [(0, 0, 4, 4, 0, 0)]), (2, 6, 4, 4, [(2, 2, 4, 4, 0, 0)])])
    raise SystemExit(f"unknown kind {kind}")


def main():
    if sys.argv[1] == "read":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        try:
            next_id, uploads = parse(data)
        except (ValueError, struct.error) as e:
            print(f"refused: {e}", file=sys.stderr)
            sys.exit(1)
        print(f"next {next_id}")
        for uid, crc, w, h, frags in uploads:
            print(f"upload {uid} {crc} {w} {h}")
            for fr in frags:
                print("frag %d %d %d %d %d %d" % fr)
        print("end")
    elif sys.argv[1] == "craft":
        with open(sys.argv[3], "rb") as f:
            data = f.read()
        with open(sys.argv[4], "wb") as f:
            f.write(craft(sys.argv[2], data))


if __name__ == "__main__":
    main()
