#!/usr/bin/env python3
"""A model of a Hashes.ini pack's upload tracking, written from its cutting rules alone: no
cell index (every upload is examined, in ascending id order), plain lists.
    tracking_model.py OPS_FILE
Each line of OPS_FILE is one step:
    U X Y W H CRC   an upload of W x H pixels at (X, Y) with that CRC (decimal)
    I X Y W H       a write: the rectangle is cut out of every upload
    R               every upload forgotten (the next id goes on)
    D               print the state
A state is printed as "next ID", "bounds X Y W H", then per upload, oldest first,
"upload ID CRC W H BX BY BW BH" and its fragments "frag X Y W H SX SY", then "end"."""
import sys


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def union(a, b):
    if a[2] == 0 or a[3] == 0:
        return b
    if b[2] == 0 or b[3] == 0:
        return a
    x0, y0 = min(a[0], b[0]), min(a[1], b[1])
    x1, y1 = max(a[0] + a[2], b[0] + b[2]), max(a[1] + a[3], b[1] + b[3])
    return (x0, y0, x1 - x0, y1 - y0)


def box(frags):
    b = (0, 0, 0, 0)
    for f in frags:
        b = union(b, f[:4])
    return b


def split(x, y, w, h):
    """Pieces (x, y, w, h, sx, sy) of a rectangle split at the right and bottom VRAM edges."""
    if not (1 <= w <= 1024 and 1 <= h <= 512):
        return []
    x0, y0 = x % 1024, y % 512
    w0, h0 = min(w, 1024 - x0), min(h, 512 - y0)
    out = [(x0, y0, w0, h0, 0, 0)]
    if w > w0:
        out.append((0, y0, w - w0, h0, w0, 0))
    if h > h0:
        out.append((x0, 0, w0, h - h0, 0, h0))
    if w > w0 and h > h0:
        out.append((0, 0, w - w0, h - h0, w0, h0))
    return out


def cut(f, r):
    """What is left of fragment f outside rectangle r: above, below, left, right."""
    if not overlap(f, r):
        return [f]
    fx, fy, fw, fh, sx, sy = f
    top, bottom = max(fy, r[1]), min(fy + fh, r[1] + r[3])
    out = []
    if fy < r[1]:
        out.append((fx, fy, fw, r[1] - fy, sx, sy))
    if fy + fh > bottom:
        out.append((fx, bottom, fw, fy + fh - bottom, sx, sy + bottom - fy))
    left = max(r[0], fx) - fx
    if left > 0:
        out.append((fx, top, left, bottom - top, sx, sy + top - fy))
    e = min(r[0] + r[2], fx + fw)
    if fx + fw - e > 0:
        out.append((e, top, fx + fw - e, bottom - top, sx + e - fx, sy + top - fy))
    return out


class Tracking:
    def __init__(self):
        self.next_id = 1
        self.uploads = []  # dicts: id, crc, w, h, bbox, frags
        self.bounds = (0, 0, 0, 0)

    def invalidate(self, x, y, w, h):
        if not (1 <= w <= 1024 and 1 <= h <= 512):
            return
        pieces = [p[:4] for p in split(x & 0xFFFF, y & 0xFFFF, w, h)]
        for u in sorted(self.uploads, key=lambda u: u["id"]):
            for r in pieces:
                if not overlap(u["bbox"], r):
                    continue
                frags = []
                for f in u["frags"]:
                    frags += cut(f, r) if overlap(f, r) else [f]
                u["frags"] = frags
                u["bbox"] = box(frags)
                if not frags:
                    break
        if any(not u["frags"] for u in self.uploads):
            self.uploads = [u for u in self.uploads if u["frags"]]
            self.rebuild()

    def rebuild(self):
        self.bounds = (0, 0, 0, 0)
        for u in self.uploads:
            self.bounds = union(self.bounds, u["bbox"])

    def upload(self, x, y, w, h, crc):
        if not (1 <= w <= 1024 and 1 <= h <= 512):
            return
        self.invalidate(x, y, w, h)
        frags = split(x, y, w, h)
        u = {"id": self.next_id, "crc": crc, "w": w, "h": h, "frags": frags, "bbox": box(frags)}
        self.next_id += 1
        self.uploads.append(u)
        self.rebuild()

    def reset(self):
        self.uploads = []
        self.bounds = (0, 0, 0, 0)

    def dump(self):
        lines = [f"next {self.next_id}", "bounds %d %d %d %d" % self.bounds]
        for u in self.uploads:
            lines.append("upload %d %d %d %d %d %d %d %d" % ((u["id"], u["crc"], u["w"], u["h"]) + u["bbox"]))
            lines += ["frag %d %d %d %d %d %d" % f for f in u["frags"]]
        lines.append("end")
        return lines


def main():
    t = Tracking()
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            p = line.split()
            if not p:
                continue
            if p[0] == "U":
                t.upload(*map(int, p[1:6]))
            elif p[0] == "I":
                t.invalidate(*map(int, p[1:5]))
            elif p[0] == "R":
                t.reset()
            elif p[0] == "D":
                out += t.dump()
    print("\n".join(out))


if __name__ == "__main__":
    main()
