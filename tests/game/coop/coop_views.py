#!/usr/bin/env python3
"""Model of the co-op view queries, written from their rules, for the tests' random cases.

  coop_views.py CASES.json WORLD.bin HUD.bin   prints one JSON list of results

Each case is {"kind": ..., arguments}; the arenas are the texture cache scan's memory (world
arena at 0x100000, HUD arena at 0x200000 in the cases' addresses).
"""
import json
import struct
import sys


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def regions(c):
    m = max(c["margin"], 0)
    out = []
    for i in range(2):
        if (c["seat"] >= 0 and c["seat"] != i) or not c["alive"][i]:
            continue
        x, y = c["ox"][i], c["oy"][i]
        out.append([s32(x - m - 48), s32(x + m + 368), s32(y - 48), s32(y + 288)])
    return out


def contains(rs, x, y):
    return int(any(l < x < r and t < y < b for l, r, t, b in rs))


def nearest(c):
    s = c["preferred"] if c["preferred"] in (0, 1) else 0
    o = 1 - s

    def d(i):
        if not c["alive"][i]:
            return 1 << 64
        return (c["px"][i] - c["x"]) ** 2 + (c["py"][i] - c["y"]) ** 2

    return o if c["alive"][o] and d(o) < d(s) else s


def follow(c):
    origin, target = c["origin"], c["target"]
    if target < (1 << 32):
        return origin
    x, y = s32(origin), s32(origin >> 32)
    tx, ty = s16(target), s16(target >> 16)
    l = c["limits"]
    if tx - x < l[4]:
        x = tx - l[4]
    elif tx - x > l[5]:
        x = tx - l[5]
    if ty - y < l[6]:
        y = ty - l[6]
    elif ty - y > l[7]:
        y = ty - l[7]
    x, y = s32(x), s32(y)
    x = min(max(x, l[0]), max(l[0], l[1]))
    y = min(max(y, l[2]), max(l[2], l[3]))
    return (x & 0xFFFFFFFF) | ((y & 0xFFFFFFFF) << 32)


def beam(c):
    ox, oy = s32(c["origin"]), s32(c["origin"] >> 32)
    px, py, x1, x2, y1, y2, m = c["px"], c["py"], c["x1"], c["x2"], c["y1"], c["y2"], c["margin"]
    dx, dy = abs(x1 - x2), abs(y1 - y2)
    w, h = (2 * (m + dx) + 320) & 0xFFFF, (2 * dy + 240) & 0xFFFF
    u = lambda v: v & 0xFFFF
    if u(px - ox + m + dx) < w and u(py - oy + dy) < h:
        return 1
    return int(u(px - ox + x1 + m + dx + dx // 2) < w and u(py - oy + y1 + dy + dy // 2) < h)


def cache_slot(c, world, hud):
    count = c["count"]
    if count < 4096:
        return count
    if count != 4096:
        return 0xFFFFFFFF
    used = set()

    def scan(mem, start, records):
        for r in range(records):
            w = struct.unpack_from("<10I", mem, start + 40 * r)
            if w[0] >> 24 == 9 and 0x34 <= (w[1] >> 24) <= 0x37:
                bank = ((w[7] >> 24) << 8) | (w[4] >> 24)
                if 0 <= bank - c["first"] < 4096:
                    used.add(bank - c["first"])

    for half in range(2):
        scan(world, half * 0x40000 + 40000, 2000)
        scan(hud, half * 0x8000 + 0x3000, 512)
    for i in range(4096):
        slot = (c["start"] + i) % 4096
        if slot not in used:
            return slot
    return 0xFFFFFFFF


def main():
    cases = json.load(open(sys.argv[1]))
    world = open(sys.argv[2], "rb").read()
    hud = open(sys.argv[3], "rb").read()
    out = []
    for c in cases:
        k = c["kind"]
        if k == "regions":
            rs = regions(c)
            out.append({"regions": rs, "contains": contains(rs, c["x"], c["y"])})
        elif k == "nearest":
            out.append(nearest(c))
        elif k == "follow":
            out.append(follow(c))
        elif k == "beam":
            out.append(beam(c))
        else:
            out.append(cache_slot(c, world, hud))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
