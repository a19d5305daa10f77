#!/usr/bin/env python3
"""Independent reader and writer of the plugin-state blob for the snapshot-state tests.

parse FILE            prints the records as JSON (names, versions, payload lengths and bytes
                      in hex); fails on any padding, order or length fault
snapshot FILE         the same for section 22 of a machine snapshot file, read by the
                      snapshot tests' own reader (tests/snapshot/snapshot_reader.py), after
                      the header's version and the section ids
fnv TEXT              prints FNV-1a 32 of the text's bytes
cookie NAME:VER ...   prints the layout cookie (FNV-1a 32 over each name, its NUL and its
                      version, little-endian; 0 becomes 1, none gives 0)
craft DIR NAME:VER:HEX ...  writes the good blob of those records and the faulty variants
"""
import json
import struct
import sys
from pathlib import Path

MAGIC = 0x504E534D


def fnv1a(data, h=0x811C9DC5):
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def parse(blob):
    magic, version, count, reserved = struct.unpack_from("<4I", blob, 0)
    assert blob[:4] == b"MSNP" and magic == MAGIC and version == 1 and reserved == 0
    pos, records, previous = 16, [], None
    for _ in range(count):
        ver, nlen, plen = struct.unpack_from("<3I", blob, pos)
        pos += 12
        name = blob[pos:pos + nlen]
        pos += nlen
        payload = blob[pos:pos + plen]
        assert len(payload) == plen
        pos += plen
        assert previous is None or name > previous, "names not ascending"
        previous = name
        records.append({"name": name.decode(), "version": ver, "payload": payload.hex()})
    assert pos == len(blob), "trailing bytes"
    return records


def build(records, count=None, magic=MAGIC, version=1, reserved=0):
    out = struct.pack("<4I", magic, version, len(records) if count is None else count, reserved)
    for name, ver, payload in records:
        out += struct.pack("<3I", ver, len(name), len(payload)) + name + payload
    return out


def main():
    if sys.argv[1] == "parse":
        print(json.dumps(parse(Path(sys.argv[2]).read_bytes())))
    elif sys.argv[1] == "snapshot":
        sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "snapshot"))
        import snapshot_reader
        snap = snapshot_reader.load(sys.argv[2])
        print(snap.header["version"], snap.ids())
        print(json.dumps(parse(snap.payload(22))))
    elif sys.argv[1] == "fnv":
        print(fnv1a(sys.argv[2].encode()))
    elif sys.argv[1] == "cookie":
        h, any_ = 0x811C9DC5, False
        for item in sys.argv[2:]:
            name, ver = item.split(":")
            h = fnv1a(name.encode() + b"\0" + struct.pack("<I", int(ver)), h)
            any_ = True
        print(((h or 1) if any_ else 0))
    elif sys.argv[1] == "craft":
        out = Path(sys.argv[2])
        recs = []
        for item in sys.argv[3:]:
            name, ver, hexbytes = item.split(":")
            recs.append((name.encode(), int(ver), bytes.fromhex(hexbytes)))
        first, rest = recs[0], recs[1:]
        cases = {
            "good": build(recs),
            "missing": build(rest),
            "inactive": build(recs + [(b"zz.inactive", 1, b"\0")]),
            "repeated": build([first, first] + rest),
            "unordered": build(list(reversed(recs))),
            "wrong_version": build([(first[0], first[1] + 1, first[2])] + rest),
            "blob_version": build(recs, version=2),
            "magic": build(recs, magic=MAGIC ^ 1),
            "reserved": build(recs, reserved=1),
            "reserved_high": build(recs, reserved=0x80000000),
            "unknown": build(recs + [(b"zz.unknown", 1, b"")]),
            "count_high": build(recs, count=len(recs) + 1),
            "count_zero": build(recs, count=0),
            "name_long": build(recs)[:16] + struct.pack("<3I", first[1], 97, 0),
            "name_zero": build([(b"", first[1], first[2])] + rest),
            "payload_long": build(recs)[:-1],
            "trailing": build(recs) + b"\0",
            "short": build(recs)[:15],
        }
        for name, data in cases.items():
            (out / (name + ".bin")).write_bytes(data)
        print(json.dumps(sorted(cases)))


if __name__ == "__main__":
    main()
