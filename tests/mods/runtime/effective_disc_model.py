#!/usr/bin/env python3
"""A model of the effective disc's sectors: the image's sectors with a plan's guarded disc
writes and overlays laid over them, stream by stream, written out as the sectors read.

The spec (JSON) names the raw image (2,352-byte sectors), the writes ({"target": "raw" or
"user", "address", "replacement" hex, or "fields": [[offset, hex], ...]}), the overlays
({"target", "offset", "payload" hex}) and the reads ([lba, raw] pairs). A raw read gets the
raw stream's items; when the sector is Mode 2 Form 1 its user data then gets the user
stream's. A user read is the sector's user data (offset 16 for Mode 1, 24 for Mode 2) with
the user stream's items. Writes are laid before overlays.

Usage: effective_disc_model.py <spec.json> <out.bin>
"""
import json
import sys


def lay(buf, off, items):
    n = len(buf)
    for w in items["writes"]:
        a = w["address"]
        size = len(bytes.fromhex(w.get("expected", w.get("replacement", ""))))
        if not (a >= off and a + size <= off + n):
            continue
        if "fields" in w:
            for fo, fb in w["fields"]:
                b = bytes.fromhex(fb)
                buf[a - off + fo:a - off + fo + len(b)] = b
        else:
            b = bytes.fromhex(w["replacement"])
            buf[a - off:a - off + len(b)] = b
    for o in items["overlays"]:
        p = bytes.fromhex(o["payload"])
        lo, hi = max(off, o["offset"]), min(off + n, o["offset"] + len(p))
        if lo < hi:
            buf[lo - off:hi - off] = p[lo - o["offset"]:hi - o["offset"]]


def main():
    spec = json.load(open(sys.argv[1]))
    image = open(spec["image"], "rb").read()
    streams = {t: {"writes": [w for w in spec["writes"] if w["target"] == t],
                   "overlays": [o for o in spec["overlays"] if o["target"] == t]} for t in ("raw", "user")}
    out = bytearray()
    for lba, raw in spec["reads"]:
        s = bytearray(image[lba * 2352:(lba + 1) * 2352])
        if raw:
            lay(s, lba * 2352, streams["raw"])
            if s[15] == 2 and not s[18] & 0x20:
                u = s[24:2072]
                lay(u, lba * 2048, streams["user"])
                s[24:2072] = u
            out += s
        else:
            u = s[16:2064] if s[15] == 1 else s[24:2072]
            lay(u, lba * 2048, streams["user"])
            out += u
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
