#!/usr/bin/env python3
"""Model of the co-op background fixes and the placement visit bitmap, written from their
rules, for the tests' scripted cases.

  coop_backdrop_model.py backgrounds CASES.json   prints one JSON list: per case the game
      camera record and both seat records after the hook, as hex
  coop_backdrop_model.py placements WALK.json     prints one JSON list: per step the bitmap
      (hex of the bytes covering the table) and the spawns of the stand-in game

A background case holds the hook ("train", "galesk", "fortress", "spaceport", "snow"), the game
camera record before the call and both seat records (hex, 252 bytes each), the projected seat
(0 none, seat + 1), the background actor's bytes +4 and +7 and word +20, the foreground hold
byte, the panorama limit byte and the stand-in's camera move (per layer dx, dy; byte writes).
The train cases run inside the train scene with the first player as its owner.
"""
import json
import struct
import sys

from coop_views import s16, s32

LAYER = 84


def word(b, off):
    return struct.unpack_from("<i", b, off)[0]


def put_word(b, off, v):
    struct.pack_into("<I", b, off, v & 0xFFFFFFFF)


def trunc_half(v, n):
    for _ in range(n):
        v = int(v / 2)
    return v


def stand_in_move(before, move):
    """What the stand-in background routine does to the game camera record."""
    a = bytearray(before)
    for i in range(3):
        put_word(a, LAYER * i + 8, word(a, LAYER * i + 8) + move["dx"][i])
        put_word(a, LAYER * i + 12, word(a, LAYER * i + 12) + move["dy"][i])
    for off, val in move["writes"]:
        a[off] = val & 0xFF
    return a


def propagate(seat, base, before, after):
    for i in range(LAYER):
        if 8 <= i < 16 or 20 <= i < 28 or before[base + i] == after[base + i]:
            continue
        seat[base + i] = after[base + i]


def panorama_wrap(rec, base, limit):
    lo, hi = rec[base + 77], rec[base + 78]
    if rec[base + 4] != 5 or not (lo <= hi < limit):
        return
    x = s16(struct.unpack_from("<H", rec, base + 10)[0])
    if x >= (hi + 1) * 256:
        struct.pack_into("<H", rec, base + 10, (lo * 256) & 0xFFFF)
    elif lo != 0 and x <= (lo - 1) * 256:
        struct.pack_into("<H", rec, base + 10, (hi * 256) & 0xFFFF)


def background(c):
    before = bytes.fromhex(c["before"])
    after = stand_in_move(before, c["move"])
    seats = [bytearray(bytes.fromhex(h)) for h in c["seats"]]
    hook = c["hook"]
    if hook in ("train", "galesk"):
        train = hook == "train"
        used = c["projected"] - 1 if c["projected"] else 0
        parallax = train and c["actor4_7"][1] != 0 and c["hold"] == 0
        # The train routines call their foreground before they move the camera.
        dg = s32(word(before, 8) - word(before, 20))
        galesk = hook == "galesk" and c["actor4_7"][0] < 2
        for s, rec in enumerate(seats):
            ds = s32(word(rec, 8) - word(rec, 20))
            for i in range(3):
                base = LAYER * i
                propagate(rec, base, before, after)
                if i == 0:
                    continue
                dx = s32(word(after, base + 8) - word(before, base + 8))
                if parallax and used != s:
                    dx += ds - dg if i == 1 else (ds >> 1) - (dg >> 1)
                if galesk and used != s:
                    dx += trunc_half(ds, i) - trunc_half(dg, i)
                put_word(rec, base + 8, word(rec, base + 8) + dx)
                put_word(rec, base + 12, word(rec, base + 12) + word(after, base + 12) - word(before, base + 12))
                if train:
                    panorama_wrap(rec, base, c["limit"])
        if train:
            # The train routines run inside the train scene (for the first player here): the game
            # camera's planes wrap too, then take the projected seat's planes.
            after = bytearray(after)
            panorama_wrap(after, LAYER, c["limit"])
            panorama_wrap(after, 2 * LAYER, c["limit"])
            if c["projected"]:
                after[LAYER:3 * LAYER] = seats[c["projected"] - 1][LAYER:3 * LAYER]
    elif hook == "snow":
        for rec in seats:
            propagate(rec, 2 * LAYER, before, after)
            rec[2 * LAYER + 8:2 * LAYER + 16] = after[2 * LAYER + 8:2 * LAYER + 16]
    else:
        for rec in seats:
            propagate(rec, LAYER, before, after)
            if hook == "spaceport":
                if c["actor4_7"][0] < 2:
                    ds = s32(word(rec, 8) - word(rec, 20))
                    put_word(rec, LAYER + 8, word(rec, LAYER + 8) + int(ds / 2) + c["drift"])
                    put_word(rec, LAYER + 12, word(rec, 12))
            elif after[LAYER + 10:LAYER + 12] != before[LAYER + 10:LAYER + 12]:
                rec[LAYER + 10:LAYER + 12] = after[LAYER + 10:LAYER + 12]
    return {"camera": after.hex(), "seats": [r.hex() for r in seats]}


def inside(region, x, y):
    return region[0] < x < region[1] and region[2] < y < region[3]


def placements(walk):
    """The bitmap and the stand-in's spawns over a walk of both seats' cameras."""
    recs = walk["records"]  # [flags, sub_kind, kind, x, y]
    stage, section, margin = walk["stage"], walk["section"], walk["margin"]
    bits = [0] * len(recs)
    out = []
    for step in walk["steps"]:
        cams, alive = step["cameras"], step["alive"]
        regions = [(cams[s][0] - margin - 48, cams[s][0] + margin + 368, cams[s][1] - 48, cams[s][1] + 288)
                   for s in range(2) if alive[s]]
        for i, (flags, sub, kind, x, y) in enumerate(recs):
            if not any(inside(r, x, y) for r in regions):
                bits[i] = 0
            elif flags & 1:
                bits[i] = 1
        spawns = []

        def offer(i, extra):
            flags, sub, kind, x, y = recs[i]
            if extra and stage == 5 and section == 1 and kind == 0 and sub == 0x38 and step["limit"] <= 17023:
                return
            if bits[i]:
                return
            if extra and not (flags & 0x70 == 0 and (kind <= 2 or (kind == 3 and sub == 33 and stage == 4) or
                                                    (kind == 4 and sub in (4, 8)) or
                                                    (kind == 4 and sub == 27 and stage == 12 and section == 0))):
                return
            spawns.append(i)
            bits[i] = 1

        for s in range(2):
            if not alive[s]:
                continue
            view = (cams[s][0] - 32, cams[s][0] + 352, cams[s][1] - 32, cams[s][1] + 272)
            for i, r in enumerate(recs):
                if inside(view, r[3], r[4]):
                    offer(i, False)
        for region in regions:
            for i, r in enumerate(recs):
                if inside(region, r[3], r[4]):
                    offer(i, True)
        packed = bytearray((len(recs) + 7) // 8)
        for i, b in enumerate(bits):
            packed[i // 8] |= b << (i % 8)
        out.append({"bitmap": packed.hex(), "spawns": spawns})
    return out


def main():
    with open(sys.argv[2]) as f:
        data = json.load(f)
    if sys.argv[1] == "backgrounds":
        print(json.dumps([background(c) for c in data]))
    else:
        print(json.dumps(placements(data)))


if __name__ == "__main__":
    main()
