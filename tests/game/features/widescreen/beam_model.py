"""The co-op beam test (the searchlight beam against a view), on random inputs: prints JSON
cases of the layer position, the beam's six halves, the margin and whether it is seen.

usage: beam_model.py SEED COUNT"""
import json
import random
import sys


def u16(v):
    return v & 0xFFFF


def contains(ox, oy, px, py, x1, x2, y1, y2, margin):
    dx, dy = abs(x1 - x2), abs(y1 - y2)
    w, h = u16(2 * (margin + dx) + 320), u16(2 * dy + 240)
    if u16(px - ox + margin + dx) < w and u16(py - oy + dy) < h:
        return 1
    return int(u16(px - ox + x1 + margin + dx + int(dx / 2)) < w and u16(py - oy + y1 + dy + int(dy / 2)) < h)


def main():
    rng = random.Random(int(sys.argv[1]))
    cases = []
    for _ in range(int(sys.argv[2])):
        ox, oy = rng.randrange(-2000, 4000), rng.randrange(-500, 1500)
        near = rng.random() < 0.7
        px = ox + rng.randrange(-300, 600) if near else rng.randrange(-32768, 32768)
        py = oy + rng.randrange(-200, 400) if near else rng.randrange(-32768, 32768)
        halves = [rng.randrange(-200, 200) for _ in range(4)]
        margin = rng.choice([1, 24, 54, 120, 267, rng.randrange(1, 400)])
        x1, x2, y1, y2 = halves
        cases.append({"origin": [ox, oy], "p": [px, py], "x1": x1, "x2": x2, "y1": y1, "y2": y2, "margin": margin,
                      "layer": rng.randrange(3), "seen": contains(ox, oy, px, py, x1, x2, y1, y2, margin)})
    print(json.dumps(cases))


main()
