#!/usr/bin/env python3
"""The partner HUD's packets as the co-op layer should leave them in one half of its HUD arena.

Reads a JSON case {"x0", "dx", "dy", "first_bank", "sprites": [[tag, command, xy, uv_clut]],
"records": [[word0, page]], "quads": [[tag, command, xy0, xy1, xy2, xy3]]} and prints
{"words": {address: word}, "banks": [[page, clut, uv]] in id order}: every sprite's tag pointing at its two triangles, the
triangles (16 x 16 at the sprite's place moved by dx, dy, sampling the UI bank of the sprite's
page, CLUT and UV, numbered from first_bank in order of first use), and the moved flat quads."""
import json
import sys

M16, M24, M32 = 0xFFFF, 0xFFFFFF, 0xFFFFFFFF


def move(xy, dx, dy):
    return ((xy + dx) & M16) | ((((xy >> 16) + dy) & M16) << 16)


def triangle(next_, vertices, page, bank, i, j):
    colour = 0x808080
    (xi, ui), (x1, u1), (xj, uj) = vertices[i], vertices[1], vertices[j]
    return [0x09000000 | (next_ & M24), 0x34000000 | colour, xi, ui, (bank & 0xFF) << 24 | colour, x1,
            u1 | (((page & 0x60) | 0x100) << 16), (bank >> 8 & 0xFF) << 24 | colour, xj, uj]


def model(case):
    x0, dx, dy = case["x0"], case["dx"], case["dy"]
    words, banks = {}, {}
    for k, (sprite, record) in enumerate(zip(case["sprites"], case["records"])):
        tag, _, xy, uv_clut = sprite
        page = record[1] & M16
        key = (page, uv_clut >> 16, uv_clut & M16)
        bank = banks.setdefault(key, case["first_bank"] + len(banks))
        out = x0 + 0x3000 + 80 * k
        at = move(xy, dx, dy)
        vertices = [(at, 0), (move(at, 16, 0), 16), (move(at, 0, 16), 16 << 8), (move(at, 16, 16), 0x1010)]
        first = triangle(out + 40, vertices, page, bank, 0, 2)
        second = triangle(tag, vertices, page, bank, 2, 3)
        for n, w in enumerate(first + second):
            words[out + 4 * n] = w & M32
        words[x0 + 16 * k] = out & M24
    for k, quad in enumerate(case["quads"]):
        q = x0 + 0x2000 + 24 * k
        for v in range(4):
            words[q + 8 + 4 * v] = move(quad[2 + v], dx, dy)
    keys = sorted(banks, key=banks.get)
    return {"words": {str(a): w for a, w in words.items()}, "banks": [list(k) for k in keys]}


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        print(json.dumps(model(json.load(f))))
