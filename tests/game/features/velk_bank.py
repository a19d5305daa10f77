#!/usr/bin/env python3
"""Dialogue bank reference, written from the layout alone: a u16 offset table (its first
offset is its length) and bodies of u16 units, each ending with the first unit whose bit 15
is set. `cases DIR` writes generated banks with their split and join (or error) to DIR."""
import json
import os
import random
import struct
import sys


def split(bank):
    if len(bank) < 2:
        raise ValueError("Missing Velk message table")
    table = struct.unpack_from("<H", bank, 0)[0]
    if table == 0 or table % 2 or table > len(bank):
        raise ValueError("Invalid Velk message table")
    out = []
    for i in range(table // 2):
        d = struct.unpack_from("<H", bank, 2 * i)[0]
        if d % 2 or d < table or d >= len(bank):
            raise ValueError("Invalid Velk message offset")
        end = d
        while True:
            if end + 1 >= len(bank):
                raise ValueError("Unterminated Velk message")
            end += 2
            if bank[end - 1] & 0x80:
                break
        out.append(bank[d:end])
    return out


def join(messages):
    bank = bytearray(2 * len(messages))
    for i, m in enumerate(messages):
        if len(bank) > 0xFFFF:
            raise ValueError("Velk message offset overflow")
        struct.pack_into("<H", bank, 2 * i, len(bank))
        bank += m
    bank += bytes(-len(bank) % 4)
    if len(bank) > 40960:
        raise ValueError("Translated Velk message bank exceeds reserved capacity")
    return bytes(bank)


def body(rng, units):
    # Low bytes with bit 7 set and high bytes without: only bit 15 ends a body.
    out = bytearray()
    for _ in range(units - 1):
        out += struct.pack("<H", rng.randrange(0x8000) | (0x80 if rng.random() < 0.3 else 0))
    out += struct.pack("<H", 0x8000 | rng.randrange(0x8000))
    return bytes(out)


def generated(rng):
    n = rng.randrange(1, 40)
    bodies = [body(rng, rng.randrange(1, 12)) for _ in range(rng.randrange(1, n + 1))]
    table = 2 * n
    starts, at = [], table
    for b in bodies:
        starts.append(at)
        at += len(b)
    # Shared bodies and any order; the first offset is the table's length.
    offsets = [table] + [rng.choice(starts) for _ in range(n - 1)]
    bank = bytearray(table)
    for i, d in enumerate(offsets):
        struct.pack_into("<H", bank, 2 * i, d)
    for b in bodies:
        bank += b
    return bytes(bank)


def main():
    if sys.argv[1] != "cases":
        sys.exit("usage: velk_bank.py cases DIR")
    d = sys.argv[2]
    os.makedirs(d, exist_ok=True)
    rng = random.Random(135)
    banks = [generated(rng) for _ in range(40)]
    # Damaged ones: an unterminated body, an offset into the table, an odd offset.
    banks += [b"\x02\x00\xff\x7f", b"\x04\x00\x02\x00\x00\x80", b"\x04\x00\x05\x00\x00\x80"]
    cases = []
    for i, bank in enumerate(banks):
        path = os.path.join(d, "bank%d.bin" % i)
        with open(path, "wb") as f:
            f.write(bank)
        case = {"file": path}
        try:
            msgs = split(bank)
            case["messages"] = [m.hex() for m in msgs]
            case["joined"] = join(msgs).hex()
        except ValueError as e:
            case["error"] = str(e)
        cases.append(case)
    with open(os.path.join(d, "cases.json"), "w") as f:
        json.dump(cases, f)


if __name__ == "__main__":
    main()
