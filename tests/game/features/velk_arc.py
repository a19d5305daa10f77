#!/usr/bin/env python3
"""Reference ARC packer and unpacker for the localisation tests, written from the container's
layout alone: a 2048-byte header {count, total length, (id, size) per member}, members on
sector boundaries padded with zeros. Errors carry the same texts as the runtime's.

Usage:
  velk_arc.py cases OUTDIR   writes the unpack cases (case_N.arc) and cases.json with what
                             unpacking each gives: members [{id, size, sha256}] or an error
  velk_arc.py pack OUT [--header FILE] ID:FILE ...   packs the members (files of bytes)
"""
import hashlib
import json
import os
import random
import struct
import sys

SECTOR = 2048


class ArcError(Exception):
    pass


def pad(n):
    return (n + SECTOR - 1) // SECTOR * SECTOR


def unpack(data):
    if len(data) < SECTOR or len(data) % SECTOR or struct.unpack_from("<I", data, 4)[0] != len(data):
        raise ArcError("Unexpected Velk ARC layout")
    count = struct.unpack_from("<I", data, 0)[0]
    if count == 0 or count > 255:
        raise ArcError("Invalid Velk ARC member count")
    members, cursor = [], SECTOR
    for i in range(count):
        mid, size = struct.unpack_from("<II", data, 8 + 8 * i)
        if size == 0 or cursor > len(data) or size > len(data) - cursor:
            raise ArcError("Velk ARC member outside file")
        members.append((mid, data[cursor:cursor + size]))
        cursor = pad(cursor + size)
    if cursor != len(data):
        raise ArcError("Velk ARC has unclaimed data")
    return members


def pack(members, header=b""):
    if not members or len(members) > 255:
        raise ArcError("Invalid derived ARC")
    if header and len(header) != SECTOR:
        raise ArcError("Invalid original ARC header")
    out = bytearray(header if header else bytes(SECTOR))
    struct.pack_into("<I", out, 0, len(members))
    for j, (mid, data) in enumerate(members):
        if not data or len(data) > 1 << 20 or len(out) > 4 << 20:
            raise ArcError("Derived Velk ARC exceeds bounds")
        struct.pack_into("<II", out, 8 + 8 * j, mid, len(data))
        out += data
        out += bytes(pad(len(out)) - len(out))
    struct.pack_into("<I", out, 4, len(out))
    return bytes(out)


def cases():
    rng = random.Random(116)
    blob = lambda n: bytes(rng.getrandbits(8) for _ in range(n))
    good3 = pack([(0x15, blob(100)), (0x10001, blob(2048)), (7, blob(1))])
    out = [("three members of 100, 2048 and 1 bytes", good3),
           ("exact multiples need no padding", pack([(1, blob(4096)), (2, blob(2048)), (3, blob(5))])),
           ("255 members", pack([(i, blob(1 + i)) for i in range(255)]))]
    extra = bytearray(good3 + bytes(SECTOR))
    struct.pack_into("<I", extra, 4, len(extra))
    out.append(("one unclaimed sector", bytes(extra)))
    short_field = bytearray(good3)
    struct.pack_into("<I", short_field, 4, len(good3) - SECTOR)
    out.append(("length field 2048 short", bytes(short_field)))
    c256 = bytearray(pack([(i, blob(1)) for i in range(255)]))
    struct.pack_into("<I", c256, 0, 256)
    out.append(("256 members", bytes(c256)))
    zero = bytearray(good3)
    struct.pack_into("<I", zero, 0, 0)
    out.append(("no members", bytes(zero)))
    empty_member = bytearray(good3)
    struct.pack_into("<I", empty_member, 12 + 8, 0)
    out.append(("a member of 0 bytes", bytes(empty_member)))
    past = bytearray(good3)
    struct.pack_into("<I", past, 12 + 16, 2049)
    out.append(("a member past the end", bytes(past)))
    out.append(("shorter than a sector", good3[:100]))
    out.append(("not whole sectors", good3 + b"\0"))
    cursor_beyond = bytearray(pack([(1, blob(1)), (2, blob(1))]))
    struct.pack_into("<II", cursor_beyond, 0, 3, len(cursor_beyond))
    struct.pack_into("<II", cursor_beyond, 24, 3, 1)
    out.append(("the cursor at the end before a member", bytes(cursor_beyond)))
    alone = bytearray(SECTOR)
    struct.pack_into("<IIII", alone, 0, 1, SECTOR, 9, 1)
    out.append(("a header sector alone", bytes(alone)))
    return out


def main():
    if sys.argv[1] == "cases":
        folder = sys.argv[2]
        os.makedirs(folder, exist_ok=True)
        table = []
        for n, (name, data) in enumerate(cases()):
            path = os.path.join(folder, "case_%d.arc" % n)
            with open(path, "wb") as f:
                f.write(data)
            row = {"name": name, "file": path}
            try:
                row["members"] = [{"id": i, "size": len(d), "sha256": hashlib.sha256(d).hexdigest()}
                                  for i, d in unpack(data)]
            except ArcError as e:
                row["error"] = str(e)
            table.append(row)
        with open(os.path.join(folder, "cases.json"), "w") as f:
            json.dump(table, f, indent=1)
    elif sys.argv[1] == "pack":
        args, header = sys.argv[3:], b""
        if args and args[0] == "--header":
            with open(args[1], "rb") as f:
                header = f.read()
            args = args[2:]
        members = []
        for a in args:
            mid, path = a.split(":", 1)
            with open(path, "rb") as f:
                members.append((int(mid, 0), f.read()))
        try:
            data = pack(members, header)
        except ArcError as e:
            print(e)
            sys.exit(1)
        with open(sys.argv[2], "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
