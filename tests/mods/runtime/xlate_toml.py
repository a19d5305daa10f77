#!/usr/bin/env python3
# Reference for the translation-table tests: reads every file named on the command line with
# tomllib and prints, as JSON, whether each parsed, and the 64-bit FNV-1a source hash (offset
# basis 0x14650fb0739d0383) of every string entry's bytes and of the text "abc".
import json
import sys
import tomllib

BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3


def fnv(data):
    h = BASIS
    for b in data:
        h = ((h ^ b) * PRIME) % (1 << 64)
    return h


out = {"files": {}, "hash": {}, "abc": fnv(b"abc")}
for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            doc = tomllib.load(f)
    except (tomllib.TOMLDecodeError, UnicodeDecodeError):
        out["files"][path] = False
        continue
    out["files"][path] = True
    for item in doc.get("entry", []):
        if isinstance(item, dict) and isinstance(item.get("src_hex"), str):
            text = item["src_hex"]
            try:
                data = bytes.fromhex(text[: len(text) // 2 * 2])
            except ValueError:
                continue
            out["hash"][text] = fnv(data)
print(json.dumps(out))
