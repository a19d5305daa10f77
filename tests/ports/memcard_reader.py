#!/usr/bin/env python3
"""An independent reader of raw PlayStation memory-card images (131,072 bytes: 16 blocks of
8 KiB, each 64 frames of 128 bytes), written from the documented layout for the memory-card
tests. It prints one JSON object describing the card:

  size, header_ok ("MC" and its XOR checksum), directory (15 entries with their state byte,
  checksum verdict, size, next block and name), broken (the 20 broken-sector entries),
  frame63_is_header, tail_all_ff (frames 64-1023, i.e. blocks 1-15 of an empty card),
  files (each file's first block, name, size, block chain and the SHA-256 of its bytes),
  errors (every inconsistency found).

usage: memcard_reader.py CARD.mcd
"""
import hashlib
import json
import sys

FRAME = 128
BLOCK = 64 * FRAME
CARD = 16 * BLOCK
FREE = 0xA0
FIRST, MIDDLE, LAST = 0x51, 0x52, 0x53
NO_BLOCK = 0xFFFF


def frame(img, n):
    return img[n * FRAME:(n + 1) * FRAME]


def xor_ok(fr):
    x = 0
    for b in fr[:127]:
        x ^= b
    return x == fr[127]


def u16(b, off):
    return b[off] | b[off + 1] << 8


def u32(b, off):
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | b[off + 3] << 24


def read_card(img):
    out = {"size": len(img), "errors": []}
    err = out["errors"].append
    if len(img) != CARD:
        err("size %d is not %d" % (len(img), CARD))
        return out
    header = frame(img, 0)
    out["header_ok"] = header[:2] == b"MC" and xor_ok(header)
    if not out["header_ok"]:
        err("frame 0 is not a card header")
    entries = []
    for i in range(15):
        fr = frame(img, 1 + i)
        name = fr[10:31].split(b"\0", 1)[0]
        entries.append({
            "state": fr[0],
            "checksum_ok": xor_ok(fr),
            "size": u32(fr, 4),
            "next": u16(fr, 8),
            "name": name.decode("ascii", "replace"),
        })
        if not xor_ok(fr):
            err("directory frame %d: bad checksum" % (1 + i))
    out["directory"] = entries
    broken = []
    for i in range(20):
        fr = frame(img, 16 + i)
        broken.append(u32(fr, 0))
        if not xor_ok(fr):
            err("broken-sector frame %d: bad checksum" % (16 + i))
    out["broken"] = broken
    out["frame63_is_header"] = frame(img, 63) == header
    out["tail_all_ff"] = all(b == 0xFF for b in img[BLOCK:])

    files = []
    for first, e in enumerate(entries):
        if e["state"] != FIRST:
            continue
        chain, seen, block = [], set(), first
        while True:
            if block in seen or not 0 <= block < 15:
                err("file in block %d: broken chain" % (first + 1))
                break
            seen.add(block)
            chain.append(block + 1)
            nxt = entries[block]["next"]
            want = LAST if nxt == NO_BLOCK else MIDDLE
            if block != first and entries[block]["state"] != want:
                err("block %d: state 0x%02X, expected 0x%02X" % (block + 1, entries[block]["state"], want))
            if nxt == NO_BLOCK:
                break
            block = nxt
        data = b"".join(img[b * BLOCK:(b + 1) * BLOCK] for b in chain)
        if e["size"] != len(chain) * BLOCK:
            err("file in block %d: size %d for %d blocks" % (first + 1, e["size"], len(chain)))
        files.append({
            "first_block": first + 1,
            "name": e["name"],
            "size": e["size"],
            "blocks": chain,
            "sha256": hashlib.sha256(data[:e["size"]]).hexdigest(),
        })
    out["files"] = files
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        img = f.read()
    json.dump(read_card(img), sys.stdout)
    print()


if __name__ == "__main__":
    main()
