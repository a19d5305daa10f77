#!/usr/bin/env python3
"""Reference for the HUD prepass: builds synthetic ordering-table frames and gives, by a
model of its own, which items the prepass keeps, their groups, anchors (thirds rule and
half-away squash) and anchor y, the reject counters, and pixels the software renderer must
show once the kept items are squashed.

Usage: hud_reference.py XNUM XDEN. Prints, per scene:
  scene NAME / slots N / packet SLOT WORDS... / item X W Y H ANCHOR ANCHOR_Y ROOT /
  reject INDEX VALUE / dense V / pixel X Y VALUE15 / end
Display 320 x 240, no local viewport, items in the lowest slot index drawn last."""
import sys

W, H = 320, 240
XNUM, XDEN = int(sys.argv[1]), int(sys.argv[2])
COUNTS = {0x20: 4, 0x30: 6, 0x28: 5, 0x38: 8, 0x24: 7, 0x2C: 9, 0x60: 3, 0x64: 4, 0x40: 3}
OPCODE, NOT_AXIS, DEGENERATE, TOO_BIG, CAP, RANK, STALE, BACKING, ENCLOSED = range(9)


def vert(x, y):
    return (y & 0xFFFF) << 16 | (x & 0xFFFF)


def rgb(r, g, b):
    return r | g << 8 | b << 16


def rgb15(c):
    return (c >> 3 & 0x1F) | (c >> 11 & 0x1F) << 5 | (c >> 19 & 0x1F) << 10


def rect(x, y, w, h, c):
    return [0x60 << 24 | c, vert(x, y), h << 16 | w]


def quad(x0, y0, x1, y1, c):
    return [0x28 << 24 | c, vert(x0, y0), vert(x1, y0), vert(x0, y1), vert(x1, y1)]


def tri(pts, c, shaded=False):
    if shaded:
        out = []
        for (x, y) in pts:
            out += [(0x30 << 24 if not out else 0) | c, vert(x, y)]
        return out
    return [0x20 << 24 | c] + [vert(x, y) for (x, y) in pts]


def textured_rect(x, y, w, h, clut):
    return [0x64 << 24 | 0x808080, vert(x, y), clut << 16, h << 16 | w]


def sext11(v):
    v &= 0x7FF
    return v - 0x800 if v & 0x400 else v


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def squash(a, x):
    d = x - a
    return a + trunc_div(XNUM * d + (-1 if d < 0 else 1) * trunc_div(XDEN, 2), XDEN)


def squash_w(w):
    return max(1, trunc_div(XNUM * w + trunc_div(XDEN, 2), XDEN))


def thirds(d, width):
    return 0 if d < 2 * width else width if d > 4 * width else width // 2


def fnv(words):
    h = 0x14650FB0739D0383
    for w in words:
        for b in range(4):
            h = ((h ^ (w >> (8 * b) & 0xFF)) * 0x100000001B3) & (2**64 - 1)
    return ((h ^ len(words)) * 0x100000001B3) & (2**64 - 1)


def box(words):
    """Candidate box, non-axis flag and kind, or a reject counter index."""
    op = words[0] >> 24
    if 0x20 <= op < 0x40:
        n = 4 if op & 8 else 3
        s = 1 + (op >> 2 & 1) + (op >> 4 & 1)
        xs = [sext11(words[1 + k * s]) for k in range(n)]
        ys = [sext11(words[1 + k * s] >> 16) for k in range(n)]
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        corners = {(x0, y0), (x1, y0), (x0, y1), (x1, y1)}
        axis = n == 4 and set(zip(xs, ys)) == corners and len(set(zip(xs, ys))) == 4
        return (x0, x1 - x0, y0, y1 - y0), (not axis), None
    if op >= 0x60:
        if op >> 3 & 3:
            size = {1: 1, 2: 8, 3: 16}[op >> 3 & 3]
            w = h = size
        elif op & 4:
            w, h = words[3] & 0x3FF, words[3] >> 16 & 0x1FF
            if w == 0:
                return None, None, DEGENERATE
        else:
            if words[2] & 0xFFFF == 0:
                return None, None, DEGENERATE
            w, h = min(words[2] & 0xFFFF, 1023), min(words[2] >> 16, 511)
        if h == 0:
            return None, None, DEGENERATE
        x, y = sext11(words[1]), sext11(words[1] >> 16)
        return (x, w, y, h), False, None
    return None, None, OPCODE


def style_key(words, top, height):
    op = words[0] >> 24
    k = 0
    if op >= 0x60 or op & 4:
        k = ((words[2] >> 16) * 0x9E3779B1) & 0xFFFFFFFF
    if op < 0x60 and op & 4:
        k ^= (words[5 if op & 0x10 else 4] >> 5) & 0xFF800
    cy = top + trunc_div(height if height < 0x8000 else height - 0x10000, 2)
    if cy >= 0:
        k ^= ((cy * 0xAAAB) & 0xFFFFFFFF) >> 17 & 0xF8
    k ^= 2 if op >= 0x60 else 1
    return k or 1


def gap(a0, a1, b0, b1):
    return max(0, max(a0, b0) - min(a1, b1))


def prepass(slots, packets):
    """packets: (slot, words) in linking order. Returns kept items, reject counters, dense."""
    by_slot = {s: [] for s in range(slots)}
    for s, w in packets:
        by_slot[s].insert(0, w)  # linked at the head: the last linked is sent first
    rejects = [0] * 9
    items = []
    top = None
    for rank, s in enumerate(range(slots - 1, -1, -1)):
        for w in by_slot[s]:
            op = w[0] >> 24
            if 0x20 <= op <= 0x7F:
                top = rank if top is None else max(top, rank)
            b, non_axis, rej = box(w)
            if rej is not None:
                rejects[rej] += 1
                continue
            x, bw, y, bh = b
            if op >> 3 & 1 and op < 0x40 and non_axis:
                rejects[NOT_AXIS] += 1
            if (x <= W // 64 and x + bw >= W - W // 64) or (bw > W // 2 and bh > H // 4):
                rejects[TOO_BIG] += 1
                continue
            items.append(dict(x=x, w=bw, y=y, h=bh, rank=rank, op=op, non_axis=non_axis,
                              key=style_key(w, y, bh), words=w))
    if not items:
        return [], rejects, 0
    below = max([i["rank"] for i in items if not i["non_axis"] and i["rank"] < top], default=None)
    keep = [not i["non_axis"] and i["rank"] == top for i in items]
    panel = lambda i: (i["op"] & 0xEC) == 0x28 or (i["op"] & 0xFC) == 0x60
    inside = lambda o, i: o["x"] <= i["x"] and i["x"] + i["w"] <= o["x"] + o["w"] and \
        o["y"] <= i["y"] and i["y"] + i["h"] <= o["y"] + o["h"]
    ovx = lambda a, b: a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"]
    ovy = lambda a, b: a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]
    grew = below is not None
    while grew:
        grew = False
        for j, it in enumerate(items):
            if keep[j] or it["non_axis"] or it["rank"] != below:
                continue
            small = it["w"] <= W // 4 and it["h"] <= H // 4
            for k, o in enumerate(items):
                if not keep[k] or keep[j]:
                    continue
                vgap = gap(it["y"], it["y"] + it["h"], o["y"], o["y"] + o["h"])
                if (panel(it) and inside(it, o)) or (small and ovx(it, o) and vgap < 5):
                    keep[j] = True
                    rejects[BACKING] += 1
                    grew = True
    for j, it in enumerate(items):
        if not it["non_axis"] or it["rank"] != top:
            continue
        hits = [o for k, o in enumerate(items) if keep[k] and not o["non_axis"] and ovx(it, o) and ovy(it, o)]
        if hits:
            u = dict(x=min(o["x"] for o in hits), y=min(o["y"] for o in hits))
            u["w"] = max(o["x"] + o["w"] for o in hits) - u["x"]
            u["h"] = max(o["y"] + o["h"] for o in hits) - u["y"]
            if inside(u, it):
                keep[j] = True
                rejects[ENCLOSED] += 1
    kept = [it for j, it in enumerate(items) if keep[j]]
    rejects[RANK] = len(items) - len(kept)
    dense = 1 if len(kept) >= 32 else 0
    group(kept, dense)
    return kept, rejects, dense


def group(items, dense):
    n = len(items)
    if dense:
        for j, it in enumerate(items):
            it["anchor"], it["root"] = W // 2, j
    else:
        root = list(range(n))

        def find(i):
            while root[i] != i:
                i = root[i]
            return i
        for j in range(n):
            for l in range(j + 1, n):
                a, b = items[j], items[l]
                gx = gap(a["x"], a["x"] + a["w"], b["x"], b["x"] + b["w"])
                gy = gap(a["y"], a["y"] + a["h"], b["y"], b["y"] + b["h"])
                ox = a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"]
                if (ox and gy <= 4) or (a["key"] == b["key"] and gx <= 24) or (l == j + 1 and gx <= 24 and gy <= 4):
                    ra, rb = find(j), find(l)
                    root[max(ra, rb)] = min(ra, rb)
        for j, it in enumerate(items):
            r = find(j)
            members = [o for k, o in enumerate(items) if find(k) == r]
            lo, hi = min(o["x"] for o in members), max(o["x"] + o["w"] for o in members)
            it["anchor"], it["root"] = thirds(3 * (lo + hi), W), r
    for it in items:
        members = [o for o in items if o["root"] == it["root"]]
        t, b = min(o["y"] for o in members), max(o["y"] + o["h"] for o in members)
        it["anchor_y"] = t if trunc_div(t + b, 2) < H // 2 else b


def final_box(words, item):
    """Where the primitive lands: its box squashed about its item's anchor, else unchanged."""
    b, _, rej = box(words)
    if rej is not None:
        return None
    x, w, y, h = b
    if item is None:
        return x, w, y, h
    a = item["anchor"]
    if words[0] >> 24 >= 0x60:
        return squash(a, x), squash_w(w), y, h
    nx0, nx1 = squash(a, x), squash(a, x + w)
    return nx0, nx1 - nx0, y, h


def pixels(slots, packets, kept):
    """Centre pixels of flat rectangles and quads, where no later primitive lands."""
    by_slot = {s: [] for s in range(slots)}
    for s, w in packets:
        by_slot[s].insert(0, w)
    order = [w for s in range(slots - 1, -1, -1) for w in by_slot[s]]
    ids = {id(it["words"]): it for it in kept}
    boxes = [final_box(w, ids.get(id(w))) for w in order]
    out = []
    for i, w in enumerate(order):
        op = w[0] >> 24
        if op not in (0x60, 0x28) or boxes[i] is None:
            continue
        x, bw, y, bh = boxes[i]
        px, py = x + bw // 2, y + bh // 2
        if any(b and b[0] <= px < b[0] + b[1] and b[2] <= py < b[2] + b[3] for b in boxes[i + 1:]):
            continue
        if 0 <= px < W and 0 <= py < H:
            out.append((px, py, rgb15(w[0] & 0xFFFFFF)))
    return out


def mixed():
    red, green, blue, white = rgb(248, 0, 0), rgb(0, 248, 0), rgb(0, 0, 248), rgb(248, 248, 248)
    p = []
    top, back = 2, 3
    # 3D polygons far down: gouraud triangles and a tilted quad, dropped by rank.
    p.append((6, tri([(120, 60), (170, 50), (140, 90)], rgb(0, 128, 128), shaded=True)))
    p.append((7, [0x38 << 24 | 0x404040, vert(60, 150), 0x404040, vert(90, 140), 0x404040, vert(70, 175),
                  0x404040, vert(95, 170)]))
    p.append((5, rect(100, 120, 30, 20, rgb(128, 128, 0))))
    # Backing panels one slot below the HUD.
    p.append((back, rect(10, 25, 30, 6, green)))          # 3 px under A: kept
    p.append((back, rect(52, 25, 10, 4, blue)))           # 5 px under B: dropped
    p.append((back, rect(276, 16, 38, 28, white)))        # frames D: kept
    p.append((back, rect(140, 180, 100, 50, rgb(64, 0, 64))))  # large panel around C: kept
    p.append((back, textured_rect(0, 100, 100, 40, 0x1234)))   # large, not a panel: dropped
    # The HUD in the top slot.
    p.append((top, rect(10, 10, 40, 12, red)))            # A
    p.append((top, rect(52, 12, 20, 8, blue)))            # B, next to A
    p.append((top, textured_rect(150, 200, 16, 16, 0x4321)))   # C
    p.append((top, quad(280, 20, 310, 40, green)))        # D
    p.append((top, rect(196, 96, 40, 30, rgb(0, 64, 128))))    # G, a panel
    p.append((top, tri([(200, 100), (230, 100), (200, 120)], red)))   # E, inside G
    p.append((top, tri([(230, 100), (200, 120), (230, 120)], red)))   # F, inside G
    p.append((top, tri([(100, 150), (120, 150), (100, 170)], red)))   # enclosed by nothing
    p.append((top, rect(0, 0, 320, 16, rgb(8, 8, 8))))    # covers the width: too big
    p.append((top, rect(60, 70, 200, 100, rgb(8, 8, 8)))) # 200 x 100: too big
    p.append((top, [0x60 << 24, vert(5, 5), 0]))          # no width: degenerate
    p.append((top, [0x60 << 24, vert(5, 5), 16]))         # no height: degenerate
    p.append((top, [0x40 << 24, vert(0, 0), vert(10, 10)]))  # a line: not an item
    return 8, p


def many(n):
    p = []
    for k in range(n):
        x, y = 8 + (k % 8) * 38, 8 + (k // 8) * 20
        p.append((1, rect(x, y, 12, 8, rgb(8 * (k % 31 + 1), 128, 0))))
    return 4, p


def main():
    for name, (slots, packets) in [("mixed", mixed()), ("dense31", many(31)), ("dense32", many(32))]:
        kept, rejects, dense = prepass(slots, packets)
        print("scene", name)
        print("slots", slots)
        for s, w in packets:
            print("packet", s, *w)
        for it in kept:
            print("item", it["x"], it["w"], it["y"], it["h"], it["anchor"], it["anchor_y"], it["root"])
        for i, v in enumerate(rejects):
            if i != STALE:
                print("reject", i, v)
        print("dense", dense)
        for px, py, v in pixels(slots, packets, kept):
            print("pixel", px, py, v)
        print("end")
    print("hash", fnv([]), fnv([0x60FF0000, 0x00100010, 0x00080008]))


if __name__ == "__main__":
    main()
