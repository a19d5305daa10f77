#!/usr/bin/env python3
"""The save-slot texture residency (".hdres") read and made by Python's struct and zlib,
independently of the session.
    residency.py read BLOB VRAM KEYS   checks "PHDR", version 2, the CRC-32 of the VRAM image
                                       (zlib.crc32 of its bytes, words low byte first) and the
                                       pack identity (FNV-1a 32 of the sorted 64-bit keys listed
                                       in KEYS, one hex key a line), then prints the HDT1 state
                                       as hdt1.py does; exit 1 when any of it disagrees
    residency.py craft KIND IN OUT     writes a variant of the valid blob IN the session must
                                       refuse"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hdt1  # noqa: E402

HEAD = struct.Struct("<4sIII")


def fnv(keys):
    h = 0x811C9DC5
    for k in sorted(keys):
        for b in struct.pack("<Q", k):
            h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h or 1


def read(blob, vram, keys):
    magic, version, crc, identity = HEAD.unpack_from(blob, 0)
    if magic != b"PHDR" or version != 2:
        raise ValueError("header")
    if crc != zlib.crc32(vram):
        raise ValueError(f"vram crc {crc:08x} != {zlib.crc32(vram):08x}")
    if identity != fnv(keys):
        raise ValueError(f"identity {identity:08x} != {fnv(keys):08x}")
    next_id, uploads = hdt1.parse(blob[HEAD.size:])
    print("next", next_id)
    for uid, crc, w, h, frags in uploads:
        print("upload", uid, crc, w, h)
        for f in frags:
            print("frag", *f)
    print("end")


def craft(kind, blob):
    magic, version, crc, identity = HEAD.unpack_from(blob, 0)
    state = blob[HEAD.size:]
    if kind == "magic":
        return HEAD.pack(b"PHDX", version, crc, identity) + state
    if kind == "version":
        return HEAD.pack(magic, 1, crc, identity) + state
    if kind == "vram_crc":
        return HEAD.pack(magic, version, crc ^ 1, identity) + state
    if kind == "identity":
        return HEAD.pack(magic, version, crc, identity ^ 0x80000000) + state
    if kind == "header_only_15":
        return blob[:15]
    if kind == "state_short":
        return blob[:-1]
    if kind == "state_extra":
        return blob + b"\0"
    if kind == "state_magic":
        return blob[:HEAD.size] + b"HDT2" + state[4:]
    if kind == "no_state":
        return blob[:HEAD.size]
    raise SystemExit("unknown kind " + kind)


def main():
    op = sys.argv[1]
    if op == "read":
        blob = open(sys.argv[2], "rb").read()
        vram = open(sys.argv[3], "rb").read()
        keys = [int(line, 16) for line in open(sys.argv[4]) if line.strip()]
        try:
            read(blob, vram, keys)
        except (ValueError, struct.error) as e:
            print(e, file=sys.stderr)
            sys.exit(1)
    elif op == "craft":
        open(sys.argv[4], "wb").write(craft(sys.argv[2], open(sys.argv[3], "rb").read()))
    else:
        raise SystemExit("unknown op " + op)


if __name__ == "__main__":
    main()
